#include "platform/telnet.h"

#include <stddef.h>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>
#include <strings.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/sharedlibrary.h"

namespace gatehouse::platform {

namespace {
// Every libtelnet call goes through this table, filled when the first telnet session starts.
#define TELNET_CALLS(X) \
  X(telnet_init) X(telnet_free) X(telnet_recv) X(telnet_send) X(telnet_negotiate) X(telnet_ttype_send)
TILEHUNT_CALL_TABLE(TelnetCalls, TELNET_CALLS, TILEHUNT_TELNET_SONAME)
TelnetCalls library;

// What we agree to: we echo and send binary without go-aheads; the peer may send binary
// without go-aheads and tell us its window size and terminal type. Everything else is refused.
const telnet_telopt_t OPTIONS[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

TelnetSession::TelnetSession() {
  std::string reason;
  if (!library.Load(reason)) throw std::runtime_error("telnet: " + reason);
  telnet_ = library.telnet_init(OPTIONS, &TelnetSession::OnEvent, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetSession::~TelnetSession() { library.telnet_free(telnet_); }

void TelnetSession::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetSession*>(self)->Handle(*event);
}

void TelnetSession::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (!skippingSub_) TakeData({event.data.buffer, event.data.size});
      break;
    case TELNET_EV_SEND:
      wire_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) library.telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(event.sub.buffer[i]); };
        width_ = byte(0) << 8 | byte(1);
        height_ = byte(2) << 8 | byte(3);
      }
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS && event.ttype.name != nullptr) terminalType_ = event.ttype.name;
      break;
    case TELNET_EV_WARNING:
      // The library gives up on a subnegotiation that outgrows its buffer and hands the rest
      // of it on as data; none of that may reach the door as keys. Its warnings leave the
      // error code unset, so the overflow is told by its message.
      if (event.error.msg != nullptr && std::strstr(event.error.msg, "subnegotiation buffer") != nullptr)
        skippingSub_ = true;
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_SE) skippingSub_ = false;
      break;
    default:
      break;
  }
}

void TelnetSession::TakeData(std::string_view bytes) {
  for (char c : bytes) {
    if (afterCr_ && (c == '\0' || c == '\n')) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    data_ += c;
  }
}

std::string TelnetSession::Feed(std::string_view received) {
  data_.clear();
  if (!received.empty()) library.telnet_recv(telnet_, received.data(), received.size());
  return std::move(data_);
}

std::string TelnetSession::Encode(std::string_view outgoing) {
  if (!outgoing.empty()) library.telnet_send(telnet_, outgoing.data(), outgoing.size());
  return TakeReplies();
}

std::string TelnetSession::TakeReplies() {
  std::string out = std::move(wire_);
  wire_.clear();
  return out;
}

void TelnetSession::StartCharacterMode() {
  library.telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  library.telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  library.telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  library.telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
}

TelnetSetting ParseTelnetSetting(const char* value) {
  if (value == nullptr || *value == '\0') return TelnetSetting::BY_LINE;
  if (strcasecmp(value, "on") == 0) return TelnetSetting::ON;
  if (strcasecmp(value, "off") == 0) return TelnetSetting::OFF;
  return TelnetSetting::INVALID;
}

bool TelnetWanted(TelnetSetting setting, DescriptorKind kind, bool dropFileSaysTelnet) {
  if (setting == TelnetSetting::ON) return true;
  if (setting == TelnetSetting::OFF) return false;
  return kind == DescriptorKind::TCP_SOCKET || dropFileSaysTelnet;
}

}  // namespace gatehouse::platform
