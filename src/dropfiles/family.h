// The drop-file families: one table, sorted by type code, of what each family is called, how
// a path names it, its reader and writer and what it carries. Detection, dispatch, start-up's
// refusal text and the sysop console's family checks all read it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

enum class FamilyMatch : uint8_t {
  ENDING,          // the path ends with the name
  IN_LAST_TWELVE,  // the name stands somewhere in the path's last twelve characters
};

struct DropFamily {
  DropFileType type;       // the code kept in dropFileType
  std::string_view name;   // what a path that names the family holds
  FamilyMatch match = FamilyMatch::ENDING;
  std::string_view shown;  // the name in start-up's refusal text
  int8_t refusalPlace = 0;  // its place there, from 1; 0: not named (the text keeps its nine)
  // The reader fills d and r from the file at path (and the files beside it); the writer puts
  // them back to the files r names. Each is handed its own row. No writer: the family is read
  // only (the BBS keeps its own record).
  void (*read)(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
  void (*write)(const DropFamily& family, const DoorState& d, DropFileRecord& r) = nullptr;
  // Location numbers: finding and reading the file (error 53 there when it is missing), the
  // reader's work on what it read, the writer. The PCBoard families number their further
  // steps (PCBOARD.DAT, the users file) in dropfiles/pcboard.cpp.
  int16_t fileLocation = 0, parseLocation = 0, writeLocation = 0;
  // Line files: how many lines are read, whether every line loses its blanks (else the
  // family trims the lines it names), whether the logon time is the time of reading.
  int maxLines = 0;
  bool trim = false, stampLogon = false;
  bool pcboardRecords = false;  // PCBoard's sysop flag on the console (status field, Alt keys)
  // The family whose file beside this one is read (and written) with it: DOOR.SYS for
  // USERINFO.DAT, PCBOARD.SYS for USERS.SYS.
  const DropFamily* beside = nullptr;
  std::string_view carries;
};

// Every family, in type-code order.
std::span<const DropFamily> DropFamilies();

// The family of that type code, or nullptr.
const DropFamily* FamilyOfType(int16_t type);

// The family a drop-file path names by its ending; DROP_NONE when it names none. No path
// can name two families, so the order of the tests does not matter.
int16_t DropFileTypeForPath(std::string_view path);

// Runs the reader of the family of that type code (which must be one) on the drop file at
// path, into d and r: r takes the family's row and the path. The reader sets dropFileType.
// Does not return on failure.
void ReadDropFile(int16_t type, std::string_view path, DoorState& d, DropFileRecord& r);

// Runs the writer of the family of that type code, to the files r names. False for a type
// outside the families; the families that write nothing back (GTUSER.BBS, DOOR32.SYS and the
// unused code 5) are true.
bool WriteDropFile(int16_t type, const DoorState& d, DropFileRecord& r);

// Whether the family carries PCBoard's sysop flag (PCBOARD.SYS and USERS.SYS calls).
bool HasPcboardRecords(int16_t type);

// The families start-up names when a path names none, in their places, five to a line:
// "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\nDORINFOx.DEF, ...,
// or TRIBBS.SYS."
std::string FamilyNamesForRefusal();

}  // namespace gatehouse
