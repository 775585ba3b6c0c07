// Telnet on the caller's line: the protocol is parsed and answered here, so the door sees
// only the bytes the caller typed and sends its own byte stream unchanged.
#pragma once

#include <string>
#include <string_view>

#include "platform/sockettype.h"

struct telnet_t;
union telnet_event_t;

namespace gatehouse::platform {

class TelnetSession {
 public:
  // Throws std::runtime_error when the telnet library cannot be loaded (a door linked with
  // the shared libraries loads it for its first session).
  TelnetSession();
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Takes bytes as they were read from the line and returns the caller's data in them:
  // negotiations and subnegotiations are consumed, IAC IAC becomes one 0xFF, CR NUL and
  // CR LF become one CR. Sequences split across reads are carried over to the next call.
  // Answers to the peer's requests are queued (see TakeReplies).
  std::string Feed(std::string_view received);

  // The wire form of bytes for the caller (every 0xFF doubled), preceded by any queued
  // replies, so that the order on the line is kept.
  std::string Encode(std::string_view outgoing);

  // Queued negotiation bytes for the line; empty when there are none. Send them right
  // after a Feed so that the peer is not kept waiting for the next output.
  std::string TakeReplies();

  // Asks the peer for character mode: we echo, go-aheads are suppressed, and binary is
  // used both ways. Queued like replies.
  void StartCharacterMode();

  // The caller's window size once it was reported (0 until then), and its terminal type.
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& TerminalType() const { return terminalType_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(const telnet_event_t& event);
  void TakeData(std::string_view bytes);

  telnet_t* telnet_ = nullptr;
  std::string data_;       // the caller's bytes of the current Feed
  std::string wire_;       // bytes waiting to go to the peer
  bool afterCr_ = false;   // the last data byte was CR: a NUL or LF right after it is dropped
  bool skippingSub_ = false;  // an oversized subnegotiation is being thrown away up to IAC SE
  int width_ = 0;
  int height_ = 0;
  std::string terminalType_;
};

// What GATEHOUSE_TELNET says: unset or empty leaves it to the line.
enum class TelnetSetting { BY_LINE, ON, OFF, INVALID };
TelnetSetting ParseTelnetSetting(const char* value);

// Whether the caller's line speaks telnet: a TCP socket does, and so does a line that the
// drop file calls telnet (DOOR32.SYS comm type 2); terminals, pipes and Unix sockets do not.
// ON and OFF override; INVALID counts as BY_LINE.
bool TelnetWanted(TelnetSetting setting, DescriptorKind kind, bool dropFileSaysTelnet);

}  // namespace gatehouse::platform
