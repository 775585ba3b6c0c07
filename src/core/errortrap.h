// The error trap: every run-time failure ends the program here, named on the local screen
// and logged in GHOUSE.ERR. Nothing is retried and the drop file is not written back.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace gatehouse {

inline constexpr const char* ERROR_LOG_NAME = "GHOUSE.ERR";

// The name of an error number; "Undefined error" for a number not in the table.
std::string_view ErrorName(int16_t errorNumber);

// The log line for a failure at the current time, CR LF included:
// "Gatehouse: ERROR #  53  in Line 20  ON 12-20-1993 AT 15:07:09".
std::string ErrorLogLine(int16_t errorNumber, int16_t locationNumber);

// A line for the log that reports no failure but tells the sysop of something found about
// the call, CR LF included: "    " text " ON 12-20-1993 AT 15:07:09". It is indented like a
// reason line, so every line that begins with "Gatehouse:" is an error entry.
std::string NoticeLogLine(std::string_view text);
// Appends that line to GHOUSE.ERR; a log that cannot be written is let be.
void LogNotice(std::string_view text);
// GHOUSE.ERR as the file layer finds it in the current directory, or its name when missing.
std::string ErrorLogPath();

// The indented line that follows the log line in plain words, CR LF included: the reason
// (the error's name when there is none), then the node and the drop-file family when they
// are known. Control bytes become "?", so a name can never start a line of its own.
std::string ErrorReasonLine(int16_t errorNumber, std::string_view reason);

// Shows the "ERROR!" screen with the error's name, waits 2 seconds (a local key cuts it
// short), appends the log line and the reason line and ends the program. The two lines also
// go to standard error when that is the sysop's (a BBS's log, journald), not the caller's.
[[noreturn]] void ReportFatalError(int16_t errorNumber, int16_t locationNumber, std::string_view reason = {});

// Logs an end that is not a failure of the program but not a normal farewell either (a
// configuration the door cannot use): the same two lines, without the error screen.
void LogAbnormalEnd(int16_t errorNumber, int16_t locationNumber, std::string_view reason);

// Appends the failure's log line without ending the program: for a refusal after which the
// call goes on (a file the door will not touch, and why).
void LogFailure(const RuntimeError& failure);

// One module's trap. The door module's trap also clears the local screen before reporting.
// The trap holds no location: a failure carries the one of the step it was raised in.
struct ErrorTrap {
  bool clearsScreen = false;
};

// The door module's trap (start-up, link, time limits, shutdown, sysop keys).
extern const ErrorTrap doorTrap;

// One numbered step: a failure raised inside body that carries no location yet leaves it
// with this one, so that the trap reports the step where it happened. Memory exhaustion
// becomes error 7 and a misused library routine error 5 here, where the step is known.
template <typename Body>
decltype(auto) AtLocation(int16_t location, Body&& body) {
  try {
    return body();
  } catch (RuntimeError& e) {
    if (e.locationNumber == 0) e.locationNumber = location;
    throw;
  } catch (const std::bad_alloc&) {
    throw RuntimeError(ERR_OUT_OF_MEMORY, {}, location);
  } catch (const std::exception& e) {
    throw RuntimeError(ERR_ILLEGAL_FUNCTION, e.what(), location);
  }
}

// Reports the failure that is being handled (call inside a catch block) with the location
// it carries (RequireDropFile passes its code, AtLocation its step), 0 when it was raised
// before any numbered step. Memory exhaustion is error 7; a misused library routine is
// error 5.
[[noreturn]] void ReportCurrentFailure(const ErrorTrap& trap);

// Runs body under the trap, so that any run-time failure inside it that no inner trap
// caught is reported with this module's location. ProgramEnd passes through untouched.
template <typename Body>
decltype(auto) RunTrapped(const ErrorTrap& trap, Body&& body) {
  try {
    return body();
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    ReportCurrentFailure(trap);
  }
}

// The reason of a failed file operation for the log: what the file is for, its path from the
// root (as the file layer found it, or where the lookup stopped), the system's words, and for
// a refused access who owns the file (or its directory) and who the door runs as.
std::string FileFailureReason(std::string_view what, std::string_view path, int errnoValue);

// Throws the run-time failure for a file operation's errno value (0 does nothing), its reason
// FileFailureReason(what, path, ...): what the file is for, its path and the system's words.
// creating: the file was to be created, so a missing directory is "Path not found".
// location: the step's number, when no AtLocation around the call gives it.
void CheckFileResult(int errnoValue, std::string_view what, std::string_view path, bool creating = false,
                     int16_t location = 0);

}  // namespace gatehouse
