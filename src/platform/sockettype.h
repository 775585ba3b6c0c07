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

}  // namespace gatehouse::platform
