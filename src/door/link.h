// The link to the caller: a CallerLink object that owns the line, its buffers, the telnet or
// RLogin session, the key decoder and the carrier-loss signal, and reports what happened on
// the line (a lost carrier, output held up) instead of ending the call itself. The call
// keeps one (door/call.h), which the functions below use; the call acts on what it reports.
//
// Two kinds of line: a COM port driven directly (a serial device opened with termios), or,
// with useFossil, the connection the BBS already opened for the door on standard input and
// output. Either way the door never hangs up and never closes the caller's connection.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace gatehouse {

namespace platform {
class TelnetSession;
class RloginInput;
}  // namespace platform

struct DoorState;

// The answer of an open through the BBS's connection when it is there and usable.
constexpr int16_t FOSSIL_PRESENT = 6484;

// What a send or a read found on the line.
enum class LinkEvent : uint8_t {
  NONE,            // all went (or nothing was to go)
  CARRIER_LOST,    // the line is gone: hang-up, end of file, EPIPE, ECONNRESET, DCD down
  OUTPUT_STALLED,  // the line has taken nothing for a while; the rest waits in the link
};

class CallerLink {
 public:
  CallerLink();
  ~CallerLink();
  CallerLink(const CallerLink&) = delete;
  CallerLink& operator=(const CallerLink&) = delete;

  // Opens the line the record names (useFossil, comPort, connectAddress, the DOOR32.SYS
  // handle): data bits and parity as the line has them, its speed kept, RTS/CTS and XON/XOFF
  // on a COM port. With useFossil, d.fossilStatus becomes FOSSIL_PRESENT when the connection
  // is open and usable, 0 otherwise (and no line is opened). Returns 0, or the errno value of
  // a COM device that cannot be opened, with its path in devicePath.
  int Open(DoorState& d, std::string& devicePath);
  // Releases the port without hanging up and puts its settings back; nothing when not open.
  void Close();
  // Uses an already open descriptor as the caller's connection, armed like a started door.
  void Attach(int fd);
  // Forgets the line, the connection back to the BBS and the signal, closing only that
  // connection.
  void Detach();

  int Descriptor() const;      // to poll for the caller's keys; -1 without a line or once lost
  bool CarrierWatched() const;  // the carrier is read from DCD, which no wait can watch
  bool CanBeReopened() const;   // a COM device the door opened itself

  // Queues the bytes (in the caller's character set, through telnet when it is spoken) and
  // sends them: NONE once all went, CARRIER_LOST when the line is gone (the rest is dropped
  // and the signal raised), OUTPUT_STALLED when the line took nothing (right away, then after
  // each second's wait); Flush goes on with what is left.
  LinkEvent Send(std::string_view bytes);
  LinkEvent Flush();
  // Seconds the output has been held up: since the line last took a byte of what is queued.
  double StalledSeconds() const;
  // The caller takes no more output: what is queued is dropped and later sends go nowhere.
  void AbandonOutput();

  // Takes what the line holds now; CARRIER_LOST (and the signal raised) once it is gone.
  LinkEvent Receive();
  // True when a byte from the caller is waiting; a lost line raises the signal and answers
  // false.
  bool InputWaiting();
  unsigned char ReadByte();  // the next byte, or 0 at once when none is waiting
  // The next key in the caller's text (platform::CallerKeyDecoder), or 0 when the bytes
  // waiting make none; a bounded number of bytes per call.
  unsigned char ReadKey(platform::CallerText text);
  // Discards what the caller typed ahead (a sequence it cuts in two is still dropped whole).
  void PurgeInput(platform::CallerText text);
  // True while the carrier is gone; false with no line open.
  bool NoCarrier();

  // The carrier-loss signal: raised by a lost line or SIGHUP, acted on only while armed.
  void ArmSignal() { signalArmed_ = true; }
  void DisarmSignal() { signalArmed_ = false; }
  bool SignalRaised() const;
  bool SignalPending() const { return signalArmed_ && SignalRaised(); }
  // Taken in hand: disarmed and lowered, so that the end it starts does not find it again.
  void TakeSignal();

 private:
  struct Line {
    int input = -1, output = -1;
    bool open = false;
    bool ownsDevice = false;  // a COM device we opened ourselves; the BBS's descriptors are never closed
    bool prepared = false;    // termios settings applied (and to be put back)
    bool lost = false;        // hang-up, end of file, EPIPE or ECONNRESET seen
    bool reportsCarrier = false;  // DCD can be read (a serial port); a pty or socket only hangs up
  };

  bool CarrierDown() const;
  void NoteCarrierReporting();
  void LoseLine();
  bool SendWithoutWaiting();
  size_t TakeFromLine();
  void Forget();
  void DiscardReceived(platform::CallerText text);
  void UseTelnetIfWanted(int fd, bool dropFileSaysTelnet, bool connectedBack);
  void UseRloginIfWanted();
  void ForgetTelnet();
  int ConnectBack(const std::string& address);
  bool ChooseBbsConnection(const DoorState& d, int& input, int& output);

  Line line_;
  bool outputAbandoned_ = false;
  // Bytes for the caller the line has not taken yet, in order: telnet replies found while
  // reading wait here for the next send.
  std::string unsent_;
  double stalledSince_ = -1;  // when the line last took nothing of unsent_; -1 while it takes
  bool signalArmed_ = false, signalRaised_ = false;
  std::deque<unsigned char> received_;
  platform::CallerKeyDecoder keys_;
  // Telnet on the caller's connection. It outlives a close and re-open of the same descriptor
  // (the idle refresh), so the peer is asked for character mode once and no half-read
  // sequence is lost.
  std::unique_ptr<platform::TelnetSession> telnet_;
  int telnetFd_ = -1;
  // RLogin after its handshake (a door server's call, GATEHOUSE_RLOGIN=on): the client's
  // window-size reports never become keys. Kept across an idle re-open like telnet.
  std::unique_ptr<platform::RloginInput> rlogin_;
  // The connection to the BBS's "/CONNECT:" address, made once and kept for the whole call.
  int connectedBack_ = -1;
};

// The call's link (door/call.h keeps it), as the rest of the door uses it.

// Opens the call's link; a COM device that cannot be opened is a run-time failure
// (RuntimeError with the errno's number and the device's path).
void OpenLink();
void CloseLink();
void AttachLink(int fd);
// Forgets the link and the carrier-loss state entirely, without closing the caller's line.
void DetachLink();
int LinkDescriptor();
bool CarrierWatched();
bool LinkCanBeReopened();
void AbandonOutput();
bool InputWaiting();
unsigned char ReadByte();
// In the caller's character set (door/callercharset.h).
unsigned char ReadCallerKey();
void PurgeInput();
bool NoCarrier();
void ArmCarrierSignal();
void DisarmCarrierSignal();
bool CarrierSignalRaised();

}  // namespace gatehouse
