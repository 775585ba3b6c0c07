/*
 * Keeps one constant row for each drop-file family and answers from the rows which family a path
 * names, how its file is read and how it is put back. DropFileTypeForPath turns a path into a type
 * code, ReadDropFile finds the row of that code and calls its reader, and WriteDropFile later
 * calls the writer with the record the reader filled. The table never changes at run time; the
 * state of a call lives in the DoorState and DropFileRecord handed in.
 */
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

constexpr size_t NAMES_PER_REFUSAL_LINE = 5;

using enum FamilyMatch;

// Each row by name, so that a family read with another can name that one's row.
constexpr DropFamily PCBOARD_SYS{.type = DROP_PCBOARD_SYS, .name = "PCBOARD.SYS", .shown = "PCBOARD.SYS", .refusalPlace = 2,
     .read = ReadPcboardSys, .write = WritePcboardSys, .fileLocation = 50, .parseLocation = 51,
     .writeLocation = 9918, .pcboardRecords = true,
     .carries = "128-byte PCBOARD.SYS, PCBOARD.DAT naming the users file, the caller's 400-byte record in it"};
// Stands after PCBOARD_SYS because beside takes the address of that row. It points to the named
// constant, not to the copy in FAMILIES, so tell families apart by type and not by address.
constexpr DropFamily USERS_SYS{.type = DROP_USERS_SYS, .name = "USERS.SYS", .shown = "USERS.SYS", .refusalPlace = 1,
     .read = ReadUsersSys, .write = WriteUsersSys, .fileLocation = 63, .parseLocation = 63,
     .writeLocation = 9919, .pcboardRecords = true, .beside = &PCBOARD_SYS,
     .carries = "the 258- or 285-byte USERS.SYS; PCBOARD.SYS, PCBOARD.DAT and the users file beside it"};
constexpr DropFamily DOOR_SYS{.type = DROP_DOOR_SYS, .name = "DOOR.SYS", .shown = "DOOR.SYS", .refusalPlace = 3,
     .read = ReadDoorSys, .write = WriteDoorSys, .fileLocation = 30, .parseLocation = 31,
     .writeLocation = 9920, .maxLines = DOOR_SYS_LINES, .trim = true,
     .carries = "up to 52 lines: port and speeds, the caller, time left, directories, logon time"};
constexpr DropFamily CALLINFO_BBS{.type = DROP_CALLINFO_BBS, .name = "CALLINFO.BBS", .shown = "CALLINFO.BBS", .refusalPlace = 4,
     .read = ReadCallinfo, .write = WriteCallinfo, .fileLocation = 20, .parseLocation = 21,
     .writeLocation = 9930, .maxLines = CALLINFO_LINES, .trim = true,
     .carries = "36 lines, the connect speed as a one-digit code"};
// The node character stands between the name and ".DEF", so the name cannot be tested as an
// ending. "DORINFO1.DEF" is just twelve characters long, which is why the last twelve are
// searched.
constexpr DropFamily DORINFO_DEF{.type = DROP_DORINFO_DEF, .name = "DORINFO", .match = IN_LAST_TWELVE, .shown = "DORINFOx.DEF",
     .refusalPlace = 6, .read = ReadDorinfo, .write = WriteDorinfo, .fileLocation = 40, .parseLocation = 41,
     .writeLocation = 9925, .maxLines = DORINFO_LINES, .trim = true, .stampLogon = true,
     .carries = "12 or 13 lines; the character after DORINFO in the name is the node"};
constexpr DropFamily SFDOORS_DAT{.type = DROP_SFDOORS_DAT, .name = "SFDOORS.DAT", .shown = "SFDOORS.DAT", .refusalPlace = 7,
     .read = ReadSfdoors, .write = WriteSfdoors, .fileLocation = 120, .parseLocation = 117,
     .writeLocation = 9935, .maxLines = SFDOORS_LINES, .trim = true,
     .carries = "32 or 33 lines, TRUE/FALSE switches, the logon time in seconds"};
constexpr DropFamily USERINFO_DAT{.type = DROP_USERINFO_DAT, .name = "USERINFO.DAT", .shown = "USERINFO.DAT", .refusalPlace = 5,
     .read = ReadUserinfo, .write = WriteUserinfo, .fileLocation = 75, .parseLocation = 76,
     .writeLocation = 9940, .maxLines = USERINFO_LINES, .trim = true, .beside = &DOOR_SYS,
     .carries = "19 lines; port, node and security level from the DOOR.SYS beside it"};
// Without a writer, WriteDropFile touches no file for this family and still returns true. trim is
// off too: ParseGtuser takes the blanks off the line itself.
constexpr DropFamily GTUSER_BBS{.type = DROP_GTUSER_BBS, .name = "GTUSER.BBS", .shown = "GTUSER.BBS", .refusalPlace = 8,
     .read = ReadGtuser, .fileLocation = 45, .parseLocation = 46, .maxLines = 1,
     .carries = "one line of blank-separated fields; port and node from the configuration file"};
constexpr DropFamily TRIBBS_SYS{.type = DROP_TRIBBS_SYS, .name = "TRIBBS.SYS", .shown = "TRIBBS.SYS", .refusalPlace = 9,
     .read = ReadTribbs, .write = WriteTribbs, .fileLocation = 73, .parseLocation = 74,
     .writeLocation = 9945, .maxLines = TRIBBS_LINES, .stampLogon = true,
     .carries = "18 lines, only the ones that need it trimmed"};
constexpr DropFamily DOOR32_SYS{.type = DROP_DOOR32_SYS, .name = "DOOR32.SYS", .shown = "DOOR32.SYS", .read = ReadDoor32Sys,
     .fileLocation = 35, .parseLocation = 36, .maxLines = DOOR32_LINES, .trim = true, .stampLogon = true,
     .carries = "11 lines naming the connection the BBS opened"};

// A new family needs its row here as well, at the place its type code gives it; otherwise no
// lookup finds it.
constexpr DropFamily FAMILIES[] = {
    PCBOARD_SYS, USERS_SYS, DOOR_SYS, CALLINFO_BBS, DORINFO_DEF, SFDOORS_DAT, USERINFO_DAT, GTUSER_BBS, TRIBBS_SYS, DOOR32_SYS,
};

// The test is strict, so two rows with the same code fail it as well as rows out of order.
// FamilyOfType can therefore match one row at most.
constexpr bool SortedByType() {
  for (size_t n = 1; n < std::size(FAMILIES); ++n)
    if (FAMILIES[n - 1].type >= FAMILIES[n].type) return false;
  return true;
}
static_assert(SortedByType());

// Upper and lower case count as different here: "door.sys" does not match "DOOR.SYS". A path
// shorter than twelve characters is searched whole.
bool Names(const DropFamily& family, std::string_view path) {
  if (family.match == ENDING) return path.ends_with(family.name);
  std::string_view last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
  return last12.find(family.name) != std::string_view::npos;
}

}  // namespace

std::span<const DropFamily> DropFamilies() { return FAMILIES; }

// The row has static storage, so the pointer stays good for the whole run and ReadDropFile can
// keep it in the record.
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

void ReadDropFile(int16_t type, std::string_view path, DoorState& d, DropFileRecord& r) {
  // Start-up turns away every path that names no family before it gets here.
  const DropFamily* family = FamilyOfType(type);
  // Thrown before r is touched, so an unknown code leaves the record as it was.
  if (family == nullptr) throw RuntimeError(ERR_ILLEGAL_FUNCTION, "no drop-file family " + std::to_string(type));
  r.family = family;
  r.path = std::string(path);  // path may be a view of r.path itself: read from the copy
  family->read(*family, r.path, d, r);
}

bool WriteDropFile(int16_t type, const DoorState& d, DropFileRecord& r) {
  constexpr int16_t UNUSED_CODE = 5;  // no family has it; shutdown takes it as written
  if (type == UNUSED_CODE) return true;
  const DropFamily* family = FamilyOfType(type);
  if (family == nullptr) return false;
  // A null writer is a valid row and must be tested for before the call; only a code without a row
  // gives false.
  if (family->write != nullptr) family->write(*family, d, r);
  return true;
}

// A code without a row gives false, so this can be asked before a drop file has been read.
bool HasPcboardRecords(int16_t type) {
  const DropFamily* family = FamilyOfType(type);
  return family != nullptr && family->pcboardRecords;
}

std::string FamilyNamesForRefusal() {
  std::vector<const DropFamily*> named;
  for (const DropFamily& family : FAMILIES)
    if (family.refusalPlace > 0) named.push_back(&family);
  // The table is in type-code order, not in the order of the text: PCBOARD.SYS comes first in the
  // table but has place 2, behind USERS.SYS.
  std::ranges::sort(named, {}, &DropFamily::refusalPlace);
  std::string text;
  for (size_t n = 0; n < named.size(); ++n) {
    // The separator goes before a name, so the text never starts with one. With nine names the
    // line break falls at n = 5, which puts five names on the first line and four on the second.
    if (n > 0) text += n % NAMES_PER_REFUSAL_LINE == 0 ? "\r\n" : " ";
    // "or " needs at least two names; a single one would stand alone with its full stop.
    if (n + 1 == named.size() && n > 0) text += "or ";
    text += named[n]->shown;
    text += n + 1 == named.size() ? "." : ",";
  }
  return text;
}

}  // namespace gatehouse
