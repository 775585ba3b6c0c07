// Plain reads and writes on an open descriptor (the caller's line, a pipe, a socket, a file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gatehouse::platform {

enum class IoResult { OK, WOULD_BLOCK, CLOSED };

// Writes what the descriptor takes at once and never waits: written says how many bytes
// went. WOULD_BLOCK when it took none (the line is full, or held by XOFF); CLOSED when the
// peer is gone (hang-up, EPIPE, ECONNRESET). A socket is written with MSG_DONTWAIT; a
// terminal or pipe that blocks is made non-blocking only for the moment of the write, so the
// flags of a descriptor shared with the BBS stay as the BBS set them.
IoResult WriteAvailable(int fd, std::string_view bytes, size_t& written);

// Reads what is there without waiting: sets count (0 with WOULD_BLOCK when nothing is).
IoResult ReadAvailable(int fd, char* buffer, size_t size, size_t& count);

// A file's bytes in place, at offset, through interruptions and short transfers. ReadFullyAt
// stops early at the end of the file; got says how many bytes came, also after a failure.
// Both return 0 or the errno value.
int ReadFullyAt(int fd, int64_t offset, void* data, size_t size, size_t& got);
int WriteFullyAt(int fd, int64_t offset, const void* data, size_t size);

}  // namespace gatehouse::platform
