// Serial lines and the other descriptors a caller can arrive on: opening a COM port,
// line settings that never hang up, and carrier detect.
#pragma once

#include <string>

namespace gatehouse::platform {

// The device of COM n: $GATEHOUSE_COM<n> when set (a USB adapter, a pty in tests),
// otherwise /dev/ttyS(n-1).
std::string SerialDevicePath(int port);

// Opens the device for reading and writing without making it the controlling terminal and
// without waiting for carrier. -1 (errno set) when it cannot be opened.
int OpenSerialDevice(const std::string& path);

struct LineSettings {
  long speed = 0;     // bits per second; 0 keeps the line's speed
  int handshake = 3;  // bit 0: XON/XOFF, bit 1: RTS/CTS
};

// Raw 8-bit bytes with the handshake asked for, and HUPCL off so that no close of ours
// ever drops DTR. The settings found (the first time, for a line prepared again) are kept for
// RestoreLine, and put back when the program ends if nothing did so before. Does nothing
// (false) when the descriptor is not a terminal.
bool PrepareLine(int fd, const LineSettings& settings);
// Puts back the settings PrepareLine found, still with HUPCL off.
void RestoreLine(int fd);

// Closes a device that OpenSerialDevice opened. With HUPCL off this releases the port and
// leaves DTR up: the BBS carries on with the same call.
void CloseSerialDevice(int fd);

enum class Carrier { UP, DOWN, UNKNOWN };
// DCD as the device reports it; UNKNOWN when it reports no modem lines (ptys, sockets, pipes).
Carrier CarrierDetect(int fd);

// True when fd is open and its access mode allows reading (or writing).
bool DescriptorUsable(int fd, bool forWriting);

}  // namespace gatehouse::platform
