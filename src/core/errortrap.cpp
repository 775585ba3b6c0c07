/*
 * Turns a failure into an error number, a location and a readable reason, then into log lines and,
 * for fatal ends, a screen. File routines raise a RuntimeError through CheckFileResult; RunTrapped
 * hands whatever reaches it to ReportCurrentFailure, which sorts the exception and calls
 * ReportFatalError. That shows the error, waits, logs and throws ProgramEnd, so control never
 * returns to the failed step. The reason line also draws on doorState for the node, the family and
 * the sysop's spelling of paths, so it tells only what start-up had filled in by then.
 */
#include "core/errortrap.h"

#include <cerrno>
#include <vector>

#include "core/banner.h"
#include "core/doorstate.h"
#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/explain.h"
#include "platform/files.h"
#include "platform/textscreen.h"

namespace gatehouse {

const ErrorTrap doorTrap{.clearsScreen = true};

namespace {

// The names are held in place, not pointed to, so the table needs no relocation when the
// program loads.
struct NamedError {
  int16_t number;
  // The longest names, such as "Subscript out of range", have 22 characters, and the terminating
  // null makes 23. A longer name needs a larger array or the table does not compile.
  char name[23];
};

constexpr NamedError ERROR_NAMES[] = {
    {1, "NEXT without FOR"},      {2, "Syntax Error"},         {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},           {5, "Illegal Function Call"}, {6, "Overflow"},
    {7, "Out of Memory"},         {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},     {13, "Type Mismatch"},       {14, "Out of String Space"},
    {24, "Device Timeout"},       {26, "FOR without NEXT"},    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},   {50, "FIELD overflow"},      {52, "Bad File Number"},
    {53, "File not found"},       {54, "Bad File Mode"},       {55, "File already OPEN"},
    {57, "Device I/O Error"},     {58, "File Already Exists"}, {61, "Disk Full"},
    {62, "Input Past End"},       {63, "Bad record number"},   {64, "Bad file name"},
    {68, "Device unavailable"},   {70, "Permission denied"},   {75, "Path/File access error"},
    {76, "Path not found"},
};

// A blank (or the minus sign) before the digits and one blank after.
std::string NumberField(int16_t value) {
  std::string digits = std::to_string(value);
  return (value >= 0 ? " " : "") + digits + " ";
}

}  // namespace

std::string_view ErrorName(int16_t errorNumber) {
  // The returned view points into the constant table or at a literal, so it stays valid for the
  // whole run.
  for (const NamedError& e : ERROR_NAMES)
    if (e.number == errorNumber) return e.name;
  return "Undefined error";
}

std::string ErrorLogLine(int16_t errorNumber, int16_t locationNumber) {
  // One clock reading serves both date and time, so a line logged around midnight cannot pair the
  // old date with the new time.
  platform::LocalTime now = platform::Now();
  return "Gatehouse: ERROR # " + NumberField(errorNumber) + " in Line" + NumberField(locationNumber) + " ON " +
         platform::DateText(now) + " AT " + platform::TimeText(now) + "\r\n";
}

namespace {
// The reason with every path the door looked up upper-cased named as the sysop wrote it (the
// upper-cased parts a case-blind lookup stopped at stay as the lookup saw them).
std::string WithPathsAsGiven(std::string text) {
  for (const auto& [lookedUp, given] : doorState.pathsAsGiven) {
    std::string from = platform::FromRoot(lookedUp), to = platform::FromRoot(given);
    if (from == to) continue;
    // The search resumes after the inserted text. Without that, a given path that contains the
    // looked-up one would be replaced again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}
}  // namespace

// With no reason given, error 61 on node 2 with DOOR.SYS yields "    Disk Full (node 2,
// DOOR.SYS)". A local test run is named as such instead, whatever node or family is set.
std::string ErrorReasonLine(int16_t errorNumber, std::string_view reason) {
  const DoorState& d = doorState;
  std::string line = "    ";
  line += reason.empty() ? std::string(ErrorName(errorNumber)) : WithPathsAsGiven(std::string(reason));
  if (!d.dropPathNote.empty()) line += "; " + d.dropPathNote;
  std::string call;
  if (d.localTestRun) {
    call = "local test run";
  } else {
    if (d.nodeNumber > 0) call = "node " + std::to_string(d.nodeNumber);
    if (!d.dropFamilyName.empty()) call += (call.empty() ? "" : ", ") + d.dropFamilyName;
  }
  if (!call.empty()) line += " (" + call + ")";
  // Runs before the CR LF is added, which it would otherwise replace as well. The cast keeps bytes
  // above 127 from counting as negative, and so as control bytes, where char is signed.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return line + "\r\n";
}

void LogAbnormalEnd(int16_t errorNumber, int16_t locationNumber, std::string_view reason) {
  std::string lines = ErrorLogLine(errorNumber, locationNumber) + ErrorReasonLine(errorNumber, reason);
  int error = platform::AppendToFile(ERROR_LOG_NAME, lines);
  // The log file is attempted first, so this return drops only the copy and any word of a failed
  // append.
  if (!platform::StandardErrorIsApart()) return;
  std::string copy;
  for (char c : lines)
    if (c != '\r') copy += c;
  // Where the log could not be written, standard error is the only place left that says so.
  if (error != 0)
    copy += "    (" + std::string(ERROR_LOG_NAME) + " could not be written: " + platform::SystemErrorText(error) + ")\n";
  // The copy is handed over for output at exit, with its carriage returns removed, rather than
  // written here.
  platform::ReportOnStandardErrorAtExit(copy);
}

void LogFailure(const RuntimeError& failure) {
  LogAbnormalEnd(failure.errorNumber, failure.locationNumber, failure.reason);
}

std::string NoticeLogLine(std::string_view text) {
  platform::LocalTime now = platform::Now();
  return "    " + std::string(text) + " ON " + platform::DateText(now) + " AT " + platform::TimeText(now) + "\r\n";
}

void LogNotice(std::string_view text) { (void)platform::AppendToFile(ERROR_LOG_NAME, NoticeLogLine(text)); }

std::string ErrorLogPath() {
  std::string found = platform::ResolveExisting(ERROR_LOG_NAME);
  return found.empty() ? ERROR_LOG_NAME : found;
}

void ReportFatalError(int16_t errorNumber, int16_t locationNumber, std::string_view reason) {
  ShowErrorBanner();
  LocalWrite(ErrorName(errorNumber), platform::MakeAttribute(12, 0, true));
  LocalWrite("  Aborting.......\r\n", platform::MakeAttribute(15, 0));
  WaitForLocalKeyOrSeconds(2);
  // The time of the line is taken after the wait, when the failure is written down; a log
  // that cannot be written is not reported again.
  LogAbnormalEnd(errorNumber, locationNumber, reason);
  // Status 0 even for a fatal error; the log, not the exit status, tells that the call failed.
  throw ProgramEnd{0};
}

void ReportCurrentFailure(const ErrorTrap& trap) {
  int16_t number = ERR_DEVICE_IO;
  int16_t location = 0;
  std::string reason;
  try {
    // Rethrows the exception being handled to learn its type; with none in flight this would
    // terminate the program. RuntimeError and bad_alloc must be caught before their base
    // std::exception, or their own numbers would be lost. ProgramEnd is not a std::exception and
    // would leave this function unreported.
    throw;
  } catch (const RuntimeError& e) {
    number = e.errorNumber;
    location = e.locationNumber;
    reason = e.reason;
  } catch (const std::bad_alloc&) {
    number = ERR_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    number = ERR_ILLEGAL_FUNCTION;
    reason = e.what();
  }
  if (trap.clearsScreen) ClearLocalScreen();
  ReportFatalError(number, location, reason);
}

namespace {
// Every file of the door's directory its user may not write, not only the one that failed
// (a run as root leaves several), and the command that gives them back.
std::string UnwritableInDoorDirectory(const std::string& user) {
  // Limits the names in the reason, not the count: with 15 entries in all and 12 named, the text
  // ends in "and 3 more".
  constexpr size_t NAMED = 12;
  size_t total = 0;
  std::vector<std::string> names = platform::UnwritableEntries(NAMED, total);
  if (names.empty()) return {};
  std::string dir = platform::CurrentDirectory();
  std::string text = "; in the door's directory " + dir + " " + user + " may not write ";
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (total > names.size()) text += " and " + std::to_string(total - names.size()) + " more";
  return text + " (sudo chown -R " + user + ": " + dir + " gives them back)";
}
}  // namespace

// Builds the text in stages: purpose and path, the system's words, where the lookup stopped, then
// ownership. An errno value of 0 is allowed and means that no system call failed, so a path that
// cannot be found is reported as "is not there".
std::string FileFailureReason(std::string_view what, std::string_view path, int errnoValue) {
  std::string absolute = platform::FromRoot(path);
  std::string found = platform::ResolveExisting(absolute);
  std::string reason = std::string(what) + " " + (found.empty() ? absolute : found);
  if (errnoValue == platform::ERRNO_TOO_LARGE_TO_READ)
    reason += ": longer than the " + std::to_string(platform::READ_WHOLE_LIMIT / (1024 * 1024)) +
              " MiB any file the door reads may be";
  else if (errnoValue != 0)
    reason += ": " + platform::SystemErrorText(errnoValue);
  if (found.empty() && errnoValue == 0) reason += " is not there";
  // Where the lookup stopped is worth telling only when the path itself is the trouble, not for a
  // full disk, say.
  if (found.empty() && (errnoValue == 0 || errnoValue == ENOENT || errnoValue == ENOTDIR)) {
    if (std::string stop = platform::WhereLookupStops(absolute); !stop.empty()) reason += "; " + stop;
  }
  if (errnoValue == EACCES || errnoValue == EPERM) {
    std::string owner = platform::FileOwnerName(absolute);
    std::string_view of = "it";
    // No owner is found for a file that could not be created, for example, so its directory is
    // asked instead. For "/X.DAT" the slash is at 0 and the substring would be empty, hence the
    // explicit "/".
    if (owner.empty()) {
      size_t slash = absolute.find_last_of("/\\");
      owner = platform::FileOwnerName(slash == 0 ? "/" : absolute.substr(0, slash));
      of = "its directory";
    }
    if (!owner.empty()) reason += "; " + std::string(of) + " belongs to " + owner;
    std::string user = platform::ProcessUserName();
    reason += ", the door runs as " + user;
    reason += UnwritableInDoorDirectory(user);
  }
  return reason;
}

// The creating flag changes only the number: ENOENT gives 76 when creating and 53 otherwise. A
// location left at 0 is filled in by an enclosing AtLocation.
void CheckFileResult(int errnoValue, std::string_view what, std::string_view path, bool creating, int16_t location) {
  if (errnoValue != 0)
    throw RuntimeError(ErrorNumberFromErrno(errnoValue, creating), FileFailureReason(what, path, errnoValue), location);
}

}  // namespace gatehouse
