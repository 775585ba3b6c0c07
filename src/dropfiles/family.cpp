#include "dropfiles/family.h"

#include <string>

#include "core/doorstate.h"
#include "core/errors.h"
#include "dropfiles/callinfo.h"
#include "dropfiles/door32.h"
#include "dropfiles/doorsys.h"
#include "dropfiles/dorinfo.h"
#include "dropfiles/gtuser.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/sfdoors.h"
#include "dropfiles/tribbs.h"
#include "dropfiles/userinfo.h"
#include "dropfiles/userssys.h"

namespace gatehouse {

namespace {

bool EndsWith(std::string_view path, std::string_view ending) { return path.ends_with(ending); }

}  // namespace

int16_t DropFileTypeForPath(std::string_view path) {
  if (EndsWith(path, "PCBOARD.SYS")) return DROP_PCBOARD_SYS;
  if (EndsWith(path, "USERS.SYS")) return DROP_USERS_SYS;
  if (EndsWith(path, "DOOR.SYS")) return DROP_DOOR_SYS;
  if (EndsWith(path, "DOOR32.SYS")) return DROP_DOOR32_SYS;
  if (EndsWith(path, "CALLINFO.BBS")) return DROP_CALLINFO_BBS;
  std::string_view last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
  if (last12.find("DORINFO") != std::string_view::npos) return DROP_DORINFO_DEF;
  if (EndsWith(path, "SFDOORS.DAT")) return DROP_SFDOORS_DAT;
  if (EndsWith(path, "USERINFO.DAT")) return DROP_USERINFO_DAT;
  if (EndsWith(path, "GTUSER.BBS")) return DROP_GTUSER_BBS;
  if (EndsWith(path, "TRIBBS.SYS")) return DROP_TRIBBS_SYS;
  return DROP_NONE;
}

void ReadDropFile(int16_t type) {
  switch (type) {
    case DROP_DOOR_SYS:
      ReadDoorSys();
      return;
    case DROP_PCBOARD_SYS:
      ReadPcboardSys();
      return;
    case DROP_USERS_SYS:
      ReadUsersSys();
      return;
    case DROP_CALLINFO_BBS:
      ReadCallinfo();
      return;
    case DROP_DORINFO_DEF:
      ReadDorinfo();
      return;
    case DROP_SFDOORS_DAT:
      ReadSfdoors();
      return;
    case DROP_USERINFO_DAT: {
      // The port, node and security level come from the DOOR.SYS beside it.
      std::string path = doorState.dropFilePath;
      doorState.dropFilePath = DoorSysBesideUserinfo(path);
      ReadDoorSys();
      doorState.dropFilePath = path;
      ReadUserinfo();
      return;
    }
    case DROP_GTUSER_BBS:
      ReadGtuser();
      return;
    case DROP_TRIBBS_SYS:
      ReadTribbs();
      return;
    case DROP_DOOR32_SYS:
      ReadDoor32Sys();
      return;
    default:
      // Start-up turns away every path that names no family before it gets here.
      throw RuntimeError(ERR_ILLEGAL_FUNCTION, "no drop-file family " + std::to_string(type));
  }
}

bool WriteDropFile(int16_t type) {
  switch (type) {
    case DROP_DOOR_SYS:
      WriteDoorSys();
      return true;
    case DROP_PCBOARD_SYS:
      WritePcboardSys();
      return true;
    case DROP_USERS_SYS:
      WriteUsersSys();
      return true;
    case DROP_CALLINFO_BBS:
      WriteCallinfo();
      return true;
    case DROP_DORINFO_DEF:
      WriteDorinfo();
      return true;
    case DROP_SFDOORS_DAT:
      WriteSfdoors();
      return true;
    case DROP_USERINFO_DAT:
      WriteUserinfo();
      return true;
    case DROP_TRIBBS_SYS:
      WriteTribbs();
      return true;
    case 5:
    case DROP_GTUSER_BBS:
    case DROP_DOOR32_SYS:  // read only: the BBS keeps its own record of the call
      return true;
    default:
      return false;
  }
}

}  // namespace gatehouse
