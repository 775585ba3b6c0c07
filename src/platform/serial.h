// Serial lines and the other descriptors a caller can arrive on: opening a COM port,
// line settings that never hang up, and carrier detect.
#pragma once

#include <string>

namespace gatehouse::platform {

// The device of COM n: $GATEHOUSE_COM<n> when set (a USB adapter, a pty in tests),
// otherwise /dev/ttyS(n-1).
std::string SerialDevicePath(int port);

// Opens the device for reading and writing without making it the controlling terminal and
// without waiting for carrier, into fd. Returns 0 or an errno value.
int OpenSerialDevice(const std::string& path, int& fd);

// Flow control on a line. XON/XOFF belongs to a serial port the door drives itself: on the
// BBS's connection (a pty, a socket, a handle it passed on) flow is the BBS's or the client's
// business, and 0x13 is just a key the caller typed.
inline constexpr int HANDSHAKE_XON_XOFF = 1;
inline constexpr int HANDSHAKE_RTS_CTS = 2;

struct LineSettings {
  long speed = 0;     // bits per second; 0 keeps the line's speed
  int handshake = 0;  // HANDSHAKE_ bits; without HANDSHAKE_RTS_CTS, RTS/CTS stays as found
};

// Raw 8-bit bytes with the handshake asked for (no XON/XOFF either way without it), and
// HUPCL off so that no close of ours ever drops DTR. The settings found (the first time, for
// a line prepared again) are kept for RestoreLine, and put back when the program ends if
// nothing did so before. Settings change at once, never waiting for output to drain: a
// caller holding the line up must not hold up the door. Returns 0 or an errno value (ENOTTY
// for a descriptor that is not a terminal, which is left as it is).
int PrepareLine(int fd, const LineSettings& settings);
// Puts back the settings PrepareLine found, still with HUPCL off.
void RestoreLine(int fd);
// Drops output still queued on a terminal for a caller who is gone or no longer takes it;
// closing a serial port would otherwise wait for it to drain.
void DiscardPendingOutput(int fd);

// Closes a device that OpenSerialDevice opened. With HUPCL off this releases the port and
// leaves DTR up: the BBS carries on with the same call.
void CloseSerialDevice(int fd);

enum class Carrier { UP, DOWN, UNKNOWN };
// DCD as the device reports it; UNKNOWN when it reports no modem lines (ptys, sockets, pipes).
Carrier CarrierDetect(int fd);

// True when fd is open and its access mode allows reading (or writing).
bool DescriptorUsable(int fd, bool forWriting);

}  // namespace gatehouse::platform
