// What kind of thing a descriptor is: the BBS may hand the door a terminal, a pipe or a socket.
#pragma once

namespace gatehouse::platform {

enum class DescriptorKind {
  NOT_OPEN,
  TERMINAL,          // a tty: a serial line, a pty, the console
  PIPE,              // a pipe or FIFO
  TCP_SOCKET,        // AF_INET or AF_INET6, SOCK_STREAM
  UNIX_SOCKET,       // AF_UNIX, any type
  OTHER_SOCKET,      // a datagram socket, another family
  REGULAR_FILE,
  CHARACTER_DEVICE,  // not a terminal: /dev/null and the like
  OTHER,             // a directory, a block device, an event descriptor ...
};

DescriptorKind JudgeDescriptor(int fd);

// On a TCP socket, each write goes out at once (TCP_NODELAY): the door's screens are many small
// writes, and without it each waits for the peer's delayed acknowledgement of the one before
// (some 40 ms each). Anything else is left alone.
void SendWithoutDelay(int fd);

}  // namespace gatehouse::platform
