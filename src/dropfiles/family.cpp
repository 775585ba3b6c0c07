#include "dropfiles/family.h"

#include <string>

#include "door/banner.h"
#include "door/doorstate.h"
#include "door/errors.h"
#include "dropfiles/doorsys.h"
#include "platform/textscreen.h"

namespace gatehouse {

namespace {

bool EndsWith(std::string_view path, std::string_view ending) { return path.ends_with(ending); }

// A family whose reader this build lacks: say so on the local screen and end, before
// anything is opened or written.
[[noreturn]] void FamilyNotAvailable(std::string_view family) {
  ClearLocalScreen();
  LocalBell();
  LocalWrite("\r\n", platform::MakeAttribute(7, 0));
  LocalWrite(std::string(family) + " drop files are not read by this version.\r\n", platform::MakeAttribute(7, 0));
  WaitSeconds(3);
  throw ProgramEnd{0};
}

}  // namespace

int16_t DropFileTypeForPath(std::string_view path) {
  if (EndsWith(path, "PCBOARD.SYS")) return DROP_PCBOARD_SYS;
  if (EndsWith(path, "USERS.SYS")) return DROP_USERS_SYS;
  if (EndsWith(path, "DOOR.SYS")) return DROP_DOOR_SYS;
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
      FamilyNotAvailable("PCBOARD.SYS");
    case DROP_USERS_SYS:
      FamilyNotAvailable("USERS.SYS");
    case DROP_CALLINFO_BBS:
      FamilyNotAvailable("CALLINFO.BBS");
    case DROP_DORINFO_DEF:
      FamilyNotAvailable("DORINFOx.DEF");
    case DROP_SFDOORS_DAT:
      FamilyNotAvailable("SFDOORS.DAT");
    case DROP_USERINFO_DAT:
      FamilyNotAvailable("USERINFO.DAT");
    case DROP_GTUSER_BBS:
      FamilyNotAvailable("GTUSER.BBS");
    case DROP_TRIBBS_SYS:
      FamilyNotAvailable("TRIBBS.SYS");
    default:
      FamilyNotAvailable("These");
  }
}

bool WriteDropFile(int16_t type) {
  switch (type) {
    case DROP_DOOR_SYS:
      WriteDoorSys();
      return true;
    case 5:
    case DROP_GTUSER_BBS:
      return true;
    default:
      return false;
  }
}

}  // namespace gatehouse
