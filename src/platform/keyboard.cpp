#include "platform/keyboard.h"

namespace gatehouse::platform {

void KeyDecoder::Feed(std::string_view bytes) { pending_.append(bytes); }

std::string KeyDecoder::Next() {
  if (pending_.empty()) return {};
  char c = pending_[0];
  pending_.erase(0, 1);
  if (c == '\n') return "\r";
  return std::string(1, c);
}

}  // namespace gatehouse::platform
