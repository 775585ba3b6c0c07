// The link to the caller, as the rest of the door sees it.
//
// Two kinds of line: a COM port driven directly (a serial device opened with termios), or,
// with useFossil, the connection the BBS already opened for the door on standard input and
// output. Either way the door never hangs up and never closes the caller's connection.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatehouse {

// The answer of an open through the BBS's connection when it is there and usable.
constexpr int16_t FOSSIL_PRESENT = 6484;

// Opens the link on doorState.comPort (useFossil, irqNumber, fossilStatus as in doorState):
// data bits and parity as the line has them, its speed kept, RTS/CTS and XON/XOFF. With
// useFossil, fossilStatus becomes FOSSIL_PRESENT when standard input and output are open
// and usable, 0 otherwise (and no link is opened). A COM device that cannot be opened is a
// run-time failure (RuntimeError with the errno's number).
void OpenLink();
// Releases the port without hanging up and puts its settings back; nothing when not open. The
// BBS's connection, when it is a terminal, keeps the door's settings until the program ends.
void CloseLink();
// Opens the link for a call, as start-up does it: OpenLink, and when the BBS's connection
// does not answer, "Fossil driver not initialized!" and the call ends through DoorShutdown.
void OpenCallerLink();

// Uses an already open descriptor as the caller's connection (one end of a socket pair in
// tests), armed like a started door. The door never closes it.
void AttachLink(int fd);
// Forgets the link and the carrier-loss state entirely, without closing anything.
void DetachLink();
// The descriptor to poll for the caller's keys; -1 without a link or once it is lost.
int LinkDescriptor();
// True when the line's carrier is read from its DCD line, which no wait can watch: whoever
// waits for keys looks at it every second. A pty or socket tells of its end by hanging up.
bool CarrierWatched();
// True when the link is a COM device the door opened itself, the only line that can be let
// go and taken again. The BBS's connection (standard input and output, a DOOR32.SYS handle,
// the connection back to the BBS) is the same descriptor whatever the door does with it, and
// its end shows in the wait as a hang-up: an idle refresh has nothing to act on there.
bool LinkCanBeReopened();

// Sends bytes to the caller. While the line takes nothing it waits, never more than a second
// at a time, and checks the call in between: a lost line (SIGHUP, SIGTERM, carrier down)
// drops the rest and raises the carrier-loss signal; a line held up past the time or
// inactivity limit ends the call through CheckStalledOutput.
void SendText(std::string_view bytes);
// The caller takes no more output: what is queued is dropped and later sends go nowhere,
// so that the closing texts stay on the local screen and nothing waits on the line.
void AbandonOutput();
// True when a byte from the caller is waiting; a lost line raises the signal and answers false.
bool InputWaiting();
// The next byte from the caller, or 0 at once when none is waiting.
unsigned char ReadByte();
// The next key the caller typed, decoded in the caller's character set (see
// platform::CallerKeyDecoder): a character, an accented letter, 8 for Backspace, 13 for ENTER;
// 0 at once when the bytes waiting make no key. Escape sequences are dropped whole, also when
// they span two calls. Takes a bounded number of bytes per call, so a flood of bytes that make
// no key still returns to the poll.
unsigned char ReadCallerKey();
// Discards whatever the caller has typed ahead (a sequence it cuts in two is still dropped
// whole).
void PurgeInput();
// True while the carrier is gone: DCD down where the line reports it, otherwise a hang-up,
// end of file, EPIPE or ECONNRESET seen on it. False with no link open.
bool NoCarrier();

// The carrier-loss signal is only acted on while armed (from the end of start-up, except
// while the time checks re-open the link).
void ArmCarrierSignal();
void DisarmCarrierSignal();
bool CarrierSignalRaised();
// A poll point: when the signal is armed and raised (a failed send, a lost line found by
// InputWaiting, or SIGHUP), runs HandleCarrierLoss.
void CheckCarrierSignal();

// "Carrier lost ..." on the local screen, then the call ends without closing messages.
[[noreturn]] void HandleCarrierLoss();

}  // namespace gatehouse
