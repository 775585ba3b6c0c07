// A guest of a service without a BBS in front (the telnet service, the web node): the name
// the guest goes by and the DOOR.SYS that the door then reads for the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse {

constexpr size_t GUEST_NAME_LIMIT = 25;
constexpr std::string_view GUEST_DEFAULT_NAME = "GUEST CALLER";

// The name rule, on code-page text: blanks around it trimmed, then 1 to GUEST_NAME_LIMIT
// characters with no control byte; empty means GUEST_DEFAULT_NAME. nullopt when refused.
std::optional<std::string> GuestName(std::string_view typed);

// The same for a name that comes as UTF-8 (or code-page) text from elsewhere, such as a web
// page: its accented letters become code-page letters, characters the code page lacks are
// left out; a control byte refuses it.
std::optional<std::string> GuestNameFromText(std::string_view text);

// What a guest's call gives besides the name: its time and where the caller came from.
struct GuestCall {
  int minutes = 60;
  std::string city = "Telnet";
};

// Writes the guest's DOOR.SYS at path: node, the name, the call's time, ANSI graphics.
void WriteGuestDoorSys(const std::string& path, int node, const std::string& name, const GuestCall& call = {});

enum class GuestAnswer { NAMED, GONE, TIMED_OUT };

// Asks the caller on the connection (in, out) for a name, as the door takes keys: echoed,
// Backspace (BS or DEL) erases, ENTER ends it, control bytes and sequences are not taken, and
// a key past the limit beeps. Telnet is spoken when the connection calls for it (as the door
// decides it). No key for idleSeconds ends the question with the door's inactivity message.
// The name as the rule makes it goes into name.
GuestAnswer AskGuestName(int in, int out, double idleSeconds, std::string& name);

// `tilehunt --guest DOOR.SYS NODE [NAME]`: writes the guest's DOOR.SYS, asking the caller on
// standard input and output when no NAME is given. Exit status 0 when written, 1 when the
// caller left or timed out or the name was refused, 2 for a usage error.
int RunGuest(const std::vector<std::string>& arguments);

}  // namespace gatehouse
