// The floor for an idle node: a static program that does nothing but sleep in poll() on its
// standard input until the other end goes away. What the benchmarks set the door beside.
#include <poll.h>
#include <unistd.h>

int main() {
  pollfd in{0, POLLIN, 0};
  char buf[512];
  while (poll(&in, 1, -1) >= 0)
    if ((in.revents & (POLLHUP | POLLERR)) || ((in.revents & POLLIN) && read(0, buf, sizeof buf) <= 0)) return 0;
  return 0;
}
