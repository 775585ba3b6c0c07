// Plain reads and writes on an open descriptor (the caller's line, a pipe, a socket, a file).
#pragma once

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace gatehouse::platform {

// Writes what the descriptor takes at once and never waits: written says how many bytes
// went. Returns 0 when some went (or there was nothing to send), EAGAIN when it took none
// (the line is full, or held by XOFF), another errno value when the peer is gone (EPIPE,
// ECONNRESET, EIO ...). A socket is written with MSG_DONTWAIT; a terminal or pipe that
// blocks is made non-blocking only for the moment of the write, so the flags of a descriptor
// shared with the BBS stay as the BBS set them.
int WriteAvailable(int fd, std::string_view bytes, size_t& written);

// Reads what is there without waiting into buffer, count bytes. Returns 0 when some came,
// EAGAIN when nothing is there, another errno value when the peer is gone (EPIPE for the end
// of the file or connection, EBADF for a descriptor that is not open).
int ReadAvailable(int fd, char* buffer, size_t size, size_t& count);

// Whether a WriteAvailable or ReadAvailable result says the peer is gone.
inline bool PeerGone(int result) { return result != 0 && result != EAGAIN; }

// A file's bytes in place, at offset, through interruptions and short transfers. ReadFullyAt
// stops early at the end of the file; got says how many bytes came, also after a failure.
// Both return 0 or the errno value.
int ReadFullyAt(int fd, int64_t offset, void* data, size_t size, size_t& got);
int WriteFullyAt(int fd, int64_t offset, const void* data, size_t size);

}  // namespace gatehouse::platform
