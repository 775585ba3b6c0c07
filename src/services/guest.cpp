#include "services/guest.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "core/errors.h"
#include "door/timelimits.h"
#include "dropfiles/doorsys.h"
#include "dropfiles/readers.h"
#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/descriptor.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/sockettype.h"
#include "platform/telnet.h"
#include "platform/wait.h"

namespace gatehouse {

namespace {
constexpr size_t READ_CHUNK = 512;
constexpr std::string_view PROMPT = "\r\nWelcome to TileHunt!\r\n\r\nYour name (ENTER for GUEST CALLER): ";
constexpr std::string_view USAGE = "Usage: tilehunt --guest DOOR.SYS NODE [NAME]\n";

bool Control(unsigned char c) { return c < 32 || c == 127; }

// The question comes before the door has asked the terminal anything: what the service's
// setting says, and when it leaves the choice open, either form of an accented letter.
platform::CallerText GuestText() {
  std::string setting = platform::EnvironmentValue("GATEHOUSE_CHARSET");
  if (setting == "cp437") return platform::CallerText::CP437;
  if (setting == "utf8") return platform::CallerText::UTF8;
  return platform::CallerText::EITHER;
}

// The connection as the door would speak on it: telnet where the door would speak it.
class GuestLine {
 public:
  // stallSeconds: how long a send may find the line taking nothing before the guest counts
  // as gone.
  GuestLine(int in, int out, double stallSeconds) : in_(in), out_(out), stallSeconds_(stallSeconds) {
    platform::SendWithoutDelay(out);
    platform::TelnetSetting setting =
        platform::ParseTelnetSetting(platform::EnvironmentValue("GATEHOUSE_TELNET").c_str());
    if (platform::TelnetWanted(setting, platform::JudgeDescriptor(in), false)) {
      telnet_.emplace();
      telnet_->StartCharacterMode();
      Send("");
    }
  }
  // Waits for the line a second at a time: a hang-up, SIGTERM or a line held up too long
  // ends the wait, and the guest with it.
  bool Send(std::string_view bytes) {
    std::string wire = telnet_ ? telnet_->Encode(bytes) : std::string(bytes);
    std::string_view rest = wire;
    double stalledSince = platform::MonotonicSeconds();
    while (!rest.empty()) {
      size_t written = 0;
      if (platform::PeerGone(platform::WriteAvailable(out_, rest, written))) return false;
      rest.remove_prefix(written);
      double now = platform::MonotonicSeconds();
      if (written > 0) stalledSince = now;
      if (rest.empty()) break;
      if (platform::HangupReceived() || now - stalledSince > stallSeconds_) return false;
      platform::WaitForOutputRoom(out_, 1.0);
    }
    return true;
  }
  // What the caller sent that is there now; false once the connection is gone.
  bool Receive(std::string& data) {
    char buffer[READ_CHUNK];
    size_t count = 0;
    int result = platform::ReadAvailable(in_, buffer, sizeof buffer, count);
    std::string_view got(buffer, count);
    data = telnet_ ? telnet_->Feed(got) : std::string(got);
    if (telnet_ && !Send("")) return false;  // the answers to its negotiations
    return !platform::PeerGone(result);
  }
  int Input() const { return in_; }

 private:
  int in_, out_;
  double stallSeconds_;
  std::optional<platform::TelnetSession> telnet_;
};
}  // namespace

std::optional<std::string> GuestName(std::string_view typed) {
  size_t first = typed.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(GUEST_DEFAULT_NAME);
  std::string_view name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  if (name.size() > GUEST_NAME_LIMIT) return std::nullopt;
  for (char c : name)
    if (Control(static_cast<unsigned char>(c))) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> GuestNameFromText(std::string_view text) {
  platform::CallerKeyDecoder decoder;
  std::string name;
  for (char c : text) {
    if (Control(static_cast<unsigned char>(c))) return std::nullopt;
    if (unsigned char key = decoder.Take(static_cast<unsigned char>(c), platform::CallerText::EITHER)) name += static_cast<char>(key);
  }
  return GuestName(name);
}

void WriteGuestDoorSys(const std::string& path, int node, const std::string& name, const GuestCall& call) {
  // A guest with the call's time to play, in the lines the door's own DOOR.SYS writer makes: the short
  // form (no directories), the local screen on, ANSI graphics.
  DoorState guest;
  DoorSysCarried lines;
  guest.comPortText = "COM1:";
  lines.speedText = guest.lockedBaudRate = "38400";
  guest.dataBits = 8;
  guest.nodeNumber = static_cast<int16_t>(node);
  guest.localDisplay = true;
  guest.userName = name;
  guest.userCity = call.city;
  guest.securityLevel = 10;
  guest.timesOn = 1;
  guest.lastCallDate = "01/01/00";
  guest.secondsLeftText = std::to_string(call.minutes * 60);
  guest.minutesLeft = static_cast<int16_t>(call.minutes);
  guest.graphicsModeText = "GR";
  guest.pageLength = 24;
  guest.expertMode = "N";
  guest.currentConference = "1";
  guest.expirationDate = "01/01/99";
  guest.defaultProtocol = "Y";
  guest.birthDate = "01/01/70";
  FileRead file{path};
  WriteDropLines(file, DoorSysLines(guest, lines));  // a failure is the caller's to report
}

GuestAnswer AskGuestName(int in, int out, double idleSeconds, std::string& name) {
  // A write to a closed connection fails instead of ending the process; a hang-up or SIGTERM
  // is seen at the next wait, which lasts a second at most.
  platform::InstallLineSignals();
  GuestLine line(in, out, idleSeconds);
  if (!line.Send(PROMPT)) return GuestAnswer::GONE;
  const platform::CallerText text = GuestText();
  platform::CallerKeyDecoder keys;
  std::string typed;
  double deadline = platform::MonotonicSeconds() + idleSeconds;
  for (;;) {
    double left = deadline - platform::MonotonicSeconds();
    if (left <= 0) {
      line.Send("\r\n\r\n" + InactivityMessage(static_cast<int16_t>(idleSeconds)) + "\r\n");
      return GuestAnswer::TIMED_OUT;
    }
    if (platform::HangupReceived()) return GuestAnswer::GONE;
    if (!platform::WaitForInputOrTimeout({line.Input()}, left < 1 ? left : 1)) continue;
    std::string data;
    bool open = line.Receive(data);
    for (char c : data) {
      unsigned char key = keys.Take(static_cast<unsigned char>(c), text);
      if (key == 0) continue;
      deadline = platform::MonotonicSeconds() + idleSeconds;
      bool sent = true;
      if (key == 13) {
        line.Send("\r\n");
        name = GuestName(typed).value_or(std::string(GUEST_DEFAULT_NAME));
        return GuestAnswer::NAMED;
      }
      if (key == 8) {
        if (typed.empty()) continue;
        typed.pop_back();
        sent = line.Send("\b \b");
      } else if (typed.size() >= GUEST_NAME_LIMIT) {
        sent = line.Send("\a");
      } else {
        typed += static_cast<char>(key);
        // Echoed as the terminal wrote it.
        sent = line.Send(keys.LastKeyWasUtf8() ? platform::Cp437ToUtf8(key) : std::string(1, static_cast<char>(key)));
      }
      if (!sent) return GuestAnswer::GONE;
    }
    if (!open) return GuestAnswer::GONE;
  }
}

int RunGuest(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments.size() > 4) {
    std::fputs(USAGE.data(), stderr);
    return 2;
  }
  const std::string& path = arguments[1];
  const std::string& nodeText = arguments[2];
  int node = 0;
  auto [end, error] = std::from_chars(nodeText.data(), nodeText.data() + nodeText.size(), node);
  if (error != std::errc{} || end != nodeText.data() + nodeText.size() || node < 1 || node > 9999) {
    std::fprintf(stderr, "Not a node number: %s\n%s", nodeText.c_str(), USAGE.data());
    return 2;
  }
  std::string name;
  if (arguments.size() == 4) {
    std::optional<std::string> given = GuestNameFromText(arguments[3]);
    if (!given) {
      std::fputs("Name refused: 1 to 25 characters without control characters\n", stderr);
      return 1;
    }
    name = *given;
  } else if (AskGuestName(platform::STANDARD_INPUT, platform::STANDARD_OUTPUT, DEFAULT_INACTIVITY_SECONDS, name) !=
             GuestAnswer::NAMED) {
    return 1;
  }
  try {
    WriteGuestDoorSys(path, node, name);
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), e.what());
    return 1;
  }
  return 0;
}

}  // namespace gatehouse
