// Set-up mistakes that would otherwise pass in silence, each named at start-up on the sysop's
// screen and in GHOUSE.ERR (and on standard error where that is the sysop's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gatehouse {

// Why the bytes of a configuration file are no text the door can read (UTF-16, NUL bytes);
// empty when they are.
std::string NotTextReason(std::string_view bytes);

// A door run as root in a directory that belongs to another user would leave files there
// that user cannot write: it refuses, saying how to run it and how to mend the directory.
void RefuseRootInOthersDirectory();

// How long ago, in words ("3 days", "5 hours", "40 minutes"), a file stamped at that time
// (seconds since 1970) was written, as seen at now.
std::string AgeInWords(int64_t stamped, int64_t now);

// A drop file written hours before the door started belongs to another call (a node started
// with another node's configuration): the sysop is told, with the configuration, and the
// call goes on.
void WarnOfStaleDropFile(const std::string& configPath);

// One door per drop file: a second door started on the file while the first still runs is
// refused, naming both. The lock is the door's own file in its directory, named after the
// drop file's path; the BBS's file itself is never locked. Held until the program ends.
void HoldDropFile(const std::string& configPath);

// A caller on standard input and output (/FD) whose door could not start gets one plain
// line before the door ends; the log keeps the detail.
void TellCallerStartUpFailed();

}  // namespace gatehouse
