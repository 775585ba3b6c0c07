// What every drop-file reader and writer shares: the existence check with its message, line
// reading and writing, the modules' error traps, and the Y/N flag texts. Numbers convert with
// ToInt16/ToInt32 (core/numbers.h); logon times with LogonMinuteFromText and StampLogonNow
// (core/timeofday.h); blanks trim with TrimBlanks (core/text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timeofday.h"

namespace gatehouse {

// Location codes that RequireDropFile reports with error 53.
inline constexpr int16_t LOCATION_CALLINFO_BBS = 20;
inline constexpr int16_t LOCATION_DOOR_SYS = 30;
inline constexpr int16_t LOCATION_DORINFO_DEF = 40;
inline constexpr int16_t LOCATION_GTUSER_BBS = 45;
inline constexpr int16_t LOCATION_PCBOARD_SYS = 50;
inline constexpr int16_t LOCATION_TRIBBS_SYS = 73;
inline constexpr int16_t LOCATION_USERINFO_DAT = 75;
inline constexpr int16_t LOCATION_SFDOORS_DAT = 120;

// The traps of the reader module (locations 20 to 120) and of the writer module (180,
// 9917 to 9950). A reader runs its body as RunTrapped(readerTrap, [&] { ... }) and sets
// readerTrap.location at its numbered steps.
extern ErrorTrap readerTrap;
extern ErrorTrap writerTrap;

// Returns when the file exists. Otherwise "Error reading System File!!" on the local screen
// only (bright red at row 19, column 20, after a bell), 3 seconds or a local key, then error
// 53 with locationCode to the error trap, which ends the program.
void RequireDropFile(std::string_view path, int16_t locationCode);

// Lines 1 to maxLines of a text file, indexed from 1 (element 0 is unused and empty, so
// lines[n] is line n); lines the file does not have are empty. A line ends at CR LF; a lone
// LF or CR also ends one, for files written on other systems. With trim on each line loses
// its leading and trailing blanks; every other byte comes back unchanged. A file that
// cannot be read is a run-time failure.
std::vector<std::string> ReadDropLines(std::string_view path, int maxLines, bool trim);

// Re-creates a line file: every line followed by CR LF, written as a new file beside the
// old one and renamed over it. A failure is a run-time failure (disk full, access ...).
void WriteDropLines(std::string_view path, const std::vector<std::string>& lines);

// "Y" for a flag that is on (-1), "N" otherwise; and true for a line that is exactly "Y".
inline std::string YesNo(bool on) { return on ? "Y" : "N"; }
inline bool IsYes(std::string_view line) { return line == "Y"; }

}  // namespace gatehouse
