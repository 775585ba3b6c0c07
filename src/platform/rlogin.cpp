#include "platform/rlogin.h"

namespace gatehouse::platform {

namespace {
constexpr std::string_view MAGIC = "\xff\xff\x73\x73";

int Size16(std::string_view bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}
}  // namespace

std::string RloginInput::Feed(std::string_view received) {
  std::string out;
  out.reserve(received.size());
  for (char c : received) {
    held_ += c;
    // While what is held can still become the magic, or is a whole magic and its sizes not
    // yet in, keep holding.
    size_t matched = held_.size() < MAGIC.size() ? held_.size() : MAGIC.size();
    if (held_.compare(0, matched, MAGIC.substr(0, matched)) == 0) {
      if (held_.size() < RLOGIN_WINDOW_REPORT_SIZE) continue;
      rows_ = Size16(held_, 4);
      columns_ = Size16(held_, 6);
      held_.clear();
      continue;
    }
    // Not a report: its first byte is the caller's; the rest may still start one.
    out += held_[0];
    std::string rest = held_.substr(1);
    held_.clear();
    out += Feed(rest);
  }
  return out;
}

bool RloginWanted(std::string_view setting) { return setting == "on"; }

}  // namespace gatehouse::platform
