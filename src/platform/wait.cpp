#include "platform/wait.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"

namespace gatehouse::platform {

void WaitForInputOrNextSecond(std::initializer_list<int> descriptors) {
  std::vector<pollfd> fds;
  for (int fd : descriptors)
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  int timeout = MillisecondsToNextSecond();
  int ready = poll(fds.data(), fds.size(), timeout);
  if (ready == 0 && ClockPinned()) AdvancePinnedClock(1);
  // EINTR (a signal such as SIGHUP) simply ends the wait; the caller's checks run next.
}

}  // namespace gatehouse::platform

namespace gatehouse::platform {

bool WaitForInputOrTimeout(std::initializer_list<int> descriptors, double seconds) {
  std::vector<pollfd> fds;
  for (int fd : descriptors)
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  if (ClockPinned()) {
    if (poll(fds.data(), fds.size(), 0) > 0) return true;
    AdvancePinnedClock(static_cast<int>(seconds + 0.5));
    return false;
  }
  double deadline = MonotonicSeconds() + seconds;
  for (;;) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0) return false;
    int ready = poll(fds.data(), fds.size(), static_cast<int>(left * 1000) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool WaitForKeyOrTimeout(int keyboard, double seconds) {
  double start = MonotonicSeconds();
  if (!WaitForInputOrTimeout({keyboard}, seconds)) return false;
  int waiting = 0;
  if (ioctl(keyboard, FIONREAD, &waiting) == 0 && waiting > 0) return true;
  double left = seconds - (MonotonicSeconds() - start);
  if (left > 0) WaitForInputOrTimeout({}, left);
  return false;
}

bool WaitForOutputRoom(int fd, double seconds) {
  pollfd p{fd, POLLOUT, 0};
  if (ClockPinned()) {
    if (poll(&p, 1, 0) > 0) return true;
    AdvancePinnedClock(static_cast<int>(seconds + 0.5));
    return false;
  }
  // A signal (SIGHUP) ends the wait early: the caller is to be told of it at once.
  return poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

bool DescriptorReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace gatehouse::platform
