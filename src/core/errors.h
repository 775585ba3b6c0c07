// How the program ends and how run-time failures travel to the error trap.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace gatehouse {

// Thrown by every "ends the program" path; main catches it and exits with its status (always 0).
struct ProgramEnd {
  int status = 0;
};

// Error numbers of the run-time failures the door knows.
enum ErrorNumber : int16_t {
  ERR_ILLEGAL_FUNCTION = 5,
  ERR_OVERFLOW = 6,
  ERR_OUT_OF_MEMORY = 7,
  ERR_OUT_OF_STRING_SPACE = 14,
  ERR_DEVICE_TIMEOUT = 24,
  ERR_BAD_FILE_NUMBER = 52,
  ERR_FILE_NOT_FOUND = 53,
  ERR_BAD_FILE_MODE = 54,
  ERR_FILE_ALREADY_OPEN = 55,
  ERR_DEVICE_IO = 57,
  ERR_FILE_EXISTS = 58,
  ERR_DISK_FULL = 61,
  ERR_INPUT_PAST_END = 62,
  ERR_BAD_RECORD_NUMBER = 63,
  ERR_BAD_FILE_NAME = 64,
  ERR_DEVICE_UNAVAILABLE = 68,
  ERR_PERMISSION_DENIED = 70,
  ERR_PATH_ACCESS = 75,
  ERR_PATH_NOT_FOUND = 76,
};

// A run-time failure: its error number, the location number of the step it was raised in
// (0 until a step gives it one, see AtLocation), and the reason in plain words for the sysop:
// what failed on what (a path and the system's own words, a node, a family), or empty when
// the error's name says it all. The reason is also what().
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(int16_t number, std::string why = {}, int16_t location = 0)
      : std::runtime_error(why.empty() ? "run-time error " + std::to_string(number) : why),
        errorNumber(number),
        locationNumber(location),
        reason(std::move(why)) {}
  int16_t errorNumber;
  int16_t locationNumber;
  std::string reason;
};

// The error number for an errno value (file not found, disk full, access ...). A file
// that cannot be created because its directory is missing is "Path not found".
int16_t ErrorNumberFromErrno(int errnoValue, bool creating = false);

}  // namespace gatehouse
