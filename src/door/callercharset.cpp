#include "door/callercharset.h"

#include "core/banner.h"
#include "door/call.h"
#include "door/link.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/textscreen.h"
#include "platform/wait.h"

namespace gatehouse {

namespace {
// As long as the ANSI probe waits for its answer.
constexpr double ANSWER_SECONDS = 2 * WAIT_UNIT_SECONDS;
// A cursor report is at most ESC "[9999;9999R"; typed-ahead keys may come first.
constexpr size_t REPLY_LIMIT = 64;
constexpr size_t SHOWN_VALUE_LIMIT = 16;  // the message stays on one line
// The probe runs where every terminal has room for three characters without wrapping or
// scrolling, whatever its size.
constexpr CursorReport PROBE_AT{1, 1};

struct CallerCharsetState {
  bool read = false;
  CharsetSetting setting = CharsetSetting::CP437;
  Charset charset = Charset::CP437;
  Utf8Encoder encoder;
};
CallerCharsetState state;

void ReportInvalidSetting(const std::string& name, const std::string& value, const std::string& allowed) {
  std::string shown = value.substr(0, SHOWN_VALUE_LIMIT);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32) c = '?';  // the local screen would take it for a control
  if (value.size() > SHOWN_VALUE_LIMIT) shown += "...";
  LocalWrite(name + "=" + shown + " is not " + allowed, platform::MakeAttribute(12, 0), 12, 1);
  // The screen is cleared for the title soon after; the sysop gets the time to read it.
  WaitForLocalKeyOrSeconds(2);
}

std::string CursorTo(CursorReport at) {
  return "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) + "f";
}

// What the terminal sends back within the wait, up to the first cursor report.
std::optional<CursorReport> ReadCursorReport() {
  std::string reply;
  double deadline = platform::MonotonicSeconds() + ANSWER_SECONDS;
  while (reply.size() < REPLY_LIMIT) {
    while (InputWaiting() && reply.size() < REPLY_LIMIT) {
      reply += static_cast<char>(ReadByte());
      if (reply.back() == 'R')
        if (auto report = ParseCursorReport(reply)) return report;
    }
    CheckCarrierSignal();
    double left = deadline - platform::MonotonicSeconds();
    // A wait that runs out ends the answer; one ended by input goes round again.
    if (left <= 0 || !platform::WaitForInputOrTimeout({LinkDescriptor()}, left)) break;
  }
  return ParseCursorReport(reply);
}
}  // namespace

void ReadCallerCharset() {
  if (state.read) return;
  state.read = true;
  std::string value = platform::EnvironmentValue("GATEHOUSE_CHARSET");
  state.setting = ParseCharsetSetting(value.c_str());
  if (state.setting == CharsetSetting::INVALID) {
    ReportInvalidSetting("GATEHOUSE_CHARSET", value, "cp437, utf8 or auto: using cp437");
    state.setting = CharsetSetting::CP437;
  }
  state.charset = state.setting == CharsetSetting::UTF8 ? Charset::UTF8 : Charset::CP437;
}

void ReadDoorCodePage() {
  std::string value = platform::EnvironmentValue("GATEHOUSE_CODEPAGE");
  auto page = value.empty() ? platform::CodePage::CP437 : platform::ParseCodePage(value);
  if (!page) ReportInvalidSetting("GATEHOUSE_CODEPAGE", value, "437 or 850: using 437");
  platform::SetTextCodePage(page.value_or(platform::CodePage::CP437));
}

CharsetSetting CallerCharsetSetting() { return state.setting; }
Charset CallerCharset() { return state.charset; }

std::string EncodeForCaller(std::string_view bytes) {
  if (state.charset == Charset::CP437) return std::string(bytes);
  return state.encoder.Encode(bytes);
}

void DecideCallerCharset(std::optional<CursorReport> restoreTo) {
  if (state.setting != CharsetSetting::AUTO) return;
  // The probe goes out raw: the encoder is still off, the box character is UTF-8 already.
  PurgeInput();
  SendText(CursorTo(PROBE_AT) + CharsetProbeText());
  CheckCarrierSignal();
  Charset decided = DecideCharset(PROBE_AT, ReadCursorReport());
  PurgeInput();
  std::string erase = EraseCharsetProbe(PROBE_AT);
  if (restoreTo) erase += CursorTo(*restoreTo);
  SendText(erase);
  CheckCarrierSignal();
  state.charset = decided;
}

void ForgetCallerCharset() {
  state = CallerCharsetState{};
  platform::SetTextCodePage(platform::CodePage::CP437);
}

}  // namespace gatehouse
