// Plain reads and writes on an open descriptor (the caller's line, a pipe, a socket).
#pragma once

#include <cstddef>
#include <string_view>

namespace gatehouse::platform {

enum class IoResult { OK, WOULD_BLOCK, CLOSED };

// Writes every byte, waiting in poll() while the line is full. CLOSED when the peer is gone
// (hang-up, EPIPE, ECONNRESET).
IoResult WriteAll(int fd, std::string_view bytes);

// Reads what is there without waiting: sets count (0 with WOULD_BLOCK when nothing is).
IoResult ReadAvailable(int fd, char* buffer, size_t size, size_t& count);

}  // namespace gatehouse::platform
