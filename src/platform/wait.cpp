#include "platform/wait.h"

#include <poll.h>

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

bool DescriptorReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace gatehouse::platform
