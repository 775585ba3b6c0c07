/*
 * Sorts a descriptor by asking the kernel: fstat gives the broad kind, and sockets are then told
 * apart by address family and type. SendWithoutDelay relies on that answer, so a pipe or a
 * terminal is never given a TCP option.
 */
#include "platform/sockettype.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gatehouse::platform {

namespace {
DescriptorKind JudgeSocket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return DescriptorKind::OTHER_SOCKET;
  if (address.ss_family == AF_UNIX) return DescriptorKind::UNIX_SOCKET;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return DescriptorKind::OTHER_SOCKET;
  int type = 0;
  socklen_t typeLength = sizeof type;
  // The internet families also carry datagrams, so the family alone does not prove TCP.
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
    return DescriptorKind::OTHER_SOCKET;
  return DescriptorKind::TCP_SOCKET;
}
}  // namespace

DescriptorKind JudgeDescriptor(int fd) {
  if (fd < 0) return DescriptorKind::NOT_OPEN;
  struct stat st{};
  // Only EBADF means that nothing is open; after another failure the descriptor's kind is merely
  // unknown.
  if (fstat(fd, &st) != 0) return errno == EBADF ? DescriptorKind::NOT_OPEN : DescriptorKind::OTHER;
  if (S_ISSOCK(st.st_mode)) return JudgeSocket(fd);
  if (S_ISFIFO(st.st_mode)) return DescriptorKind::PIPE;
  if (S_ISREG(st.st_mode)) return DescriptorKind::REGULAR_FILE;
  if (S_ISCHR(st.st_mode)) return isatty(fd) ? DescriptorKind::TERMINAL : DescriptorKind::CHARACTER_DEVICE;
  return DescriptorKind::OTHER;
}

void SendWithoutDelay(int fd) {
  if (JudgeDescriptor(fd) != DescriptorKind::TCP_SOCKET) return;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace gatehouse::platform
