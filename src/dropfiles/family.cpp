#include "dropfiles/family.h"

#include <algorithm>
#include <vector>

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

// The port, node and security level come from the DOOR.SYS beside it.
void ReadUserinfoAndDoorSys() {
  std::string path = doorState.dropFilePath;
  doorState.dropFilePath = DoorSysBesideUserinfo(path);
  ReadDoorSys();
  doorState.dropFilePath = path;
  ReadUserinfo();
}

constexpr size_t NAMES_PER_REFUSAL_LINE = 5;

using enum FamilyMatch;

constexpr DropFamily FAMILIES[] = {
    {DROP_PCBOARD_SYS, "PCBOARD.SYS", ENDING, "PCBOARD.SYS", 2, ReadPcboardSys, WritePcboardSys, true,
     "128-byte PCBOARD.SYS, PCBOARD.DAT naming the users file, and the caller's 400-byte record in it"},
    {DROP_USERS_SYS, "USERS.SYS", ENDING, "USERS.SYS", 1, ReadUsersSys, WriteUsersSys, true,
     "the 258- or 285-byte USERS.SYS, with the PCBOARD.SYS, PCBOARD.DAT and users file beside it"},
    {DROP_DOOR_SYS, "DOOR.SYS", ENDING, "DOOR.SYS", 3, ReadDoorSys, WriteDoorSys, false,
     "up to 52 lines: port and speeds, the caller, time left, directories, logon time"},
    {DROP_CALLINFO_BBS, "CALLINFO.BBS", ENDING, "CALLINFO.BBS", 4, ReadCallinfo, WriteCallinfo, false,
     "36 lines, the connect speed as a one-digit code"},
    {DROP_DORINFO_DEF, "DORINFO", IN_LAST_TWELVE, "DORINFOx.DEF", 6, ReadDorinfo, WriteDorinfo, false,
     "12 or 13 lines; the character after DORINFO in the name is the node"},
    {DROP_SFDOORS_DAT, "SFDOORS.DAT", ENDING, "SFDOORS.DAT", 7, ReadSfdoors, WriteSfdoors, false,
     "32 or 33 lines, TRUE/FALSE switches, the logon time in seconds"},
    {DROP_USERINFO_DAT, "USERINFO.DAT", ENDING, "USERINFO.DAT", 5, ReadUserinfoAndDoorSys, WriteUserinfo, false,
     "19 lines; port, node and security level from the DOOR.SYS beside it"},
    {DROP_GTUSER_BBS, "GTUSER.BBS", ENDING, "GTUSER.BBS", 8, ReadGtuser, nullptr, false,
     "one line of blank-separated fields; port and node from the configuration file"},
    {DROP_TRIBBS_SYS, "TRIBBS.SYS", ENDING, "TRIBBS.SYS", 9, ReadTribbs, WriteTribbs, false,
     "18 lines, only some of them trimmed"},
    {DROP_DOOR32_SYS, "DOOR32.SYS", ENDING, "DOOR32.SYS", 0, ReadDoor32Sys, nullptr, false,
     "11 lines naming the connection the BBS opened"},
};

constexpr bool SortedByType() {
  for (size_t n = 1; n < std::size(FAMILIES); ++n)
    if (FAMILIES[n - 1].type >= FAMILIES[n].type) return false;
  return true;
}
static_assert(SortedByType());

bool Names(const DropFamily& family, std::string_view path) {
  if (family.match == ENDING) return path.ends_with(family.name);
  std::string_view last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
  return last12.find(family.name) != std::string_view::npos;
}

}  // namespace

std::span<const DropFamily> DropFamilies() { return FAMILIES; }

const DropFamily* FamilyOfType(int16_t type) {
  for (const DropFamily& family : FAMILIES)
    if (family.type == type) return &family;
  return nullptr;
}

int16_t DropFileTypeForPath(std::string_view path) {
  for (const DropFamily& family : FAMILIES)
    if (Names(family, path)) return family.type;
  return DROP_NONE;
}

void ReadDropFile(int16_t type) {
  const DropFamily* family = FamilyOfType(type);
  // Start-up turns away every path that names no family before it gets here.
  if (family == nullptr) throw RuntimeError(ERR_ILLEGAL_FUNCTION, "no drop-file family " + std::to_string(type));
  family->read();
}

bool WriteDropFile(int16_t type) {
  constexpr int16_t UNUSED_CODE = 5;  // no family has it; shutdown takes it as written
  if (type == UNUSED_CODE) return true;
  const DropFamily* family = FamilyOfType(type);
  if (family == nullptr) return false;
  if (family->write != nullptr) family->write();  // the read-only ones: the BBS keeps its own record
  return true;
}

bool HasPcboardRecords(int16_t type) {
  const DropFamily* family = FamilyOfType(type);
  return family != nullptr && family->pcboardRecords;
}

std::string FamilyNamesForRefusal() {
  std::vector<const DropFamily*> named;
  for (const DropFamily& family : FAMILIES)
    if (family.refusalPlace > 0) named.push_back(&family);
  std::ranges::sort(named, {}, &DropFamily::refusalPlace);
  std::string text;
  for (size_t n = 0; n < named.size(); ++n) {
    if (n > 0) text += n % NAMES_PER_REFUSAL_LINE == 0 ? "\r\n" : " ";
    if (n + 1 == named.size() && n > 0) text += "or ";
    text += named[n]->shown;
    text += n + 1 == named.size() ? "." : ",";
  }
  return text;
}

}  // namespace gatehouse
