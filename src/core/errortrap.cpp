#include "core/errortrap.h"

#include "core/banner.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/textscreen.h"

namespace gatehouse {

const ErrorTrap doorTrap{.location = 0, .clearsScreen = true};

namespace {

struct NamedError {
  int16_t number;
  const char* name;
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
  for (const NamedError& e : ERROR_NAMES)
    if (e.number == errorNumber) return e.name;
  return "Undefined error";
}

std::string ErrorLogLine(int16_t errorNumber, int16_t locationNumber) {
  platform::LocalTime now = platform::Now();
  return "Gatehouse: ERROR # " + NumberField(errorNumber) + " in Line" + NumberField(locationNumber) + " ON " +
         platform::DateText(now) + " AT " + platform::TimeText(now) + "\r\n";
}

void LogFailure(const RuntimeError& failure) {
  // A log that cannot be written is not reported again.
  (void)platform::AppendToFile(ERROR_LOG_NAME, ErrorLogLine(failure.errorNumber, failure.locationNumber));
}

std::string NoticeLogLine(std::string_view text) {
  platform::LocalTime now = platform::Now();
  return "Gatehouse: " + std::string(text) + " ON " + platform::DateText(now) + " AT " + platform::TimeText(now) +
         "\r\n";
}

void LogNotice(std::string_view text) { (void)platform::AppendToFile(ERROR_LOG_NAME, NoticeLogLine(text)); }

std::string ErrorLogPath() {
  std::string found = platform::ResolveExisting(ERROR_LOG_NAME);
  return found.empty() ? ERROR_LOG_NAME : found;
}

void ReportFatalError(int16_t errorNumber, int16_t locationNumber) {
  ShowErrorBanner();
  LocalWrite(ErrorName(errorNumber), platform::MakeAttribute(12, 0, true));
  LocalWrite("  Aborting.......\r\n", platform::MakeAttribute(15, 0));
  WaitForLocalKeyOrSeconds(2);
  // The time of the line is taken after the wait, when the failure is written down.
  LogFailure(RuntimeError(errorNumber, {}, locationNumber));
  throw ProgramEnd{0};
}

void ReportCurrentFailure(const ErrorTrap& trap) {
  int16_t number = ERR_DEVICE_IO;
  int16_t location = trap.location;
  try {
    throw;
  } catch (const RuntimeError& e) {
    number = e.errorNumber;
    if (e.locationNumber != 0) location = e.locationNumber;
  } catch (const std::bad_alloc&) {
    number = ERR_OUT_OF_MEMORY;
  } catch (const std::exception&) {
    number = ERR_ILLEGAL_FUNCTION;
  }
  if (trap.clearsScreen) ClearLocalScreen();
  ReportFatalError(number, location);
}

void CheckFileResult(int errnoValue, bool creating) {
  if (errnoValue != 0) throw RuntimeError(ErrorNumberFromErrno(errnoValue, creating));
}

}  // namespace gatehouse
