#include "platform/descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace gatehouse::platform {

namespace {
// EINTR counts as a full line: nothing was written, and the caller's next attempt serves as the
// retry.
bool Unavailable(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }
}  // namespace

int WriteAvailable(int fd, std::string_view bytes, size_t& written) {
  written = 0;
  if (bytes.empty()) return 0;
  ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    n = write(fd, bytes.data(), bytes.size());
    int e = errno;
    if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
    errno = e;
  }
  if (n >= 0) {
    written = static_cast<size_t>(n);
    return n > 0 ? 0 : EAGAIN;
  }
  return Unavailable(errno) ? EAGAIN : errno;
}

int ReadAvailable(int fd, char* buffer, size_t size, size_t& count) {
  count = 0;
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, 0);
  if (ready == 0) return EAGAIN;
  if (ready < 0) return errno == EINTR ? EAGAIN : errno;
  if (p.revents & POLLNVAL) return EBADF;
  ssize_t n = read(fd, buffer, size);
  if (n > 0) {
    count = static_cast<size_t>(n);
    return 0;
  }
  if (n == 0) return EPIPE;  // the end of the file or connection
  return Unavailable(errno) ? EAGAIN : errno;
}

int ReadFullyAt(int fd, int64_t offset, void* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = pread(fd, static_cast<char*>(data) + got, size - got,
                      static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // End of file is no error: 128 bytes wanted at offset 256 of a 300-byte file give got = 44 and
    // return 0.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

int WriteFullyAt(int fd, int64_t offset, const void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, static_cast<const char*>(data) + done, size - done,
                       static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace gatehouse::platform
