#include "platform/wait.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/clock.h"
#include "platform/signals.h"

namespace gatehouse::platform {

namespace {
constexpr timespec NO_WAIT{0, 0};

// Whether the last wait ran out with nothing to read, and what the heap held when its free
// pages were last handed back.
bool lastWaitIdle = false;
struct HeapSize {
  size_t inUse = 0, top = 0;
  bool operator==(const HeapSize&) const = default;
};
HeapSize trimmedAt{};

HeapSize CurrentHeapSize() {
  struct mallinfo2 m = mallinfo2();
  return {m.uordblks, m.keepcost};
}

// poll() that a hang-up ends: SIGHUP and SIGTERM stay blocked from the look at the hang-up
// flag until the wait has begun, so one that comes in between ends the wait at once instead of
// sleeping through it. -1 with EINTR once the line has hung up. ms below 0: no time limit.
int PollUnlessHungUp(std::vector<pollfd>& fds, int64_t ms) {
  sigset_t lineSignals, before;
  sigemptyset(&lineSignals);
  sigaddset(&lineSignals, SIGHUP);
  sigaddset(&lineSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &lineSignals, &before);
  int ready = -1;
  int error = EINTR;
  if (!HangupReceived()) {
    const timespec timeout{.tv_sec = static_cast<time_t>(ms / 1000), .tv_nsec = static_cast<long>(ms % 1000) * 1000000L};
    ready = ppoll(fds.data(), fds.size(), ms < 0 ? nullptr : &timeout, &before);
    error = errno;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return ready;
}

// The descriptors to wait on for reading; entries below 0 are left out.
std::vector<pollfd> ReadableSet(std::initializer_list<int> descriptors) {
  std::vector<pollfd> fds;
  for (int fd : descriptors)
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  return fds;
}
}  // namespace

void WaitForInputOrSecond(std::initializer_list<int> descriptors, int secondsAhead) {
  if (secondsAhead < 1) secondsAhead = 1;
  std::vector<pollfd> fds = ReadableSet(descriptors);
  // The hang-up signals stay blocked from the look at them until the wait has begun, so one
  // that came since the last wait ends this one at once instead of waiting out a long sleep.
  // (The caller's checks have seen it by the next wait: that one sleeps, even where a signal
  // is not acted on.)
  static int hangupsSeen = 0;
  sigset_t lineSignals, before;
  sigemptyset(&lineSignals);
  sigaddset(&lineSignals, SIGHUP);
  sigaddset(&lineSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &lineSignals, &before);
  bool newHangup = HangupsSoFar() != hangupsSeen;
  hangupsSeen = HangupsSoFar();
  if (!newHangup) {
    // Once a node has sat through a whole wait with nothing to do, the pages its heap freed
    // (directory buffers, start-up strings) go back to the system before a long sleep: an
    // idle node then owns only what it still uses. Again whenever the heap has changed since
    // (a key, a link refresh), never while keys come in, so typing costs nothing.
    if (lastWaitIdle && secondsAhead > 1 && !ClockPinned()) {
      HeapSize now = CurrentHeapSize();
      if (!(now == trimmedAt)) {
        malloc_trim(0);
        trimmedAt = CurrentHeapSize();
      }
    }
    int64_t ms = MillisecondsToNextSecond() + 1000LL * (secondsAhead - 1);
    timespec timeout{.tv_sec = static_cast<time_t>(ms / 1000), .tv_nsec = static_cast<long>(ms % 1000) * 1000000L};
    int ready = ppoll(fds.data(), fds.size(), ClockPinned() ? &NO_WAIT : &timeout, &before);
    if (ready == 0 && ClockPinned()) AdvancePinnedClock(secondsAhead);
    lastWaitIdle = ready == 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // EINTR (a signal such as SIGHUP) simply ends the wait; the caller's checks run next.
}

}  // namespace gatehouse::platform

namespace gatehouse::platform {

void WaitForInputOrResize(std::initializer_list<int> descriptors) {
  std::vector<pollfd> fds = ReadableSet(descriptors);
  sigset_t resize, outside;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize, &outside);
  sigdelset(&outside, SIGWINCH);
  // The signal's handler (the terminal library's) runs inside the wait and ends it (EINTR);
  // the size it noted is read with the keys.
  (void)ppoll(fds.data(), fds.size(), ClockPinned() ? &NO_WAIT : nullptr, &outside);
}

bool WaitForInputOrTimeout(std::initializer_list<int> descriptors, double seconds) {
  std::vector<pollfd> fds = ReadableSet(descriptors);
  if (ClockPinned()) {
    if (poll(fds.data(), fds.size(), 0) > 0) return true;
    AdvancePinnedClock(static_cast<int>(seconds + 0.5));
    return false;
  }
  double deadline = MonotonicSeconds() + seconds;
  for (;;) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0) return false;
    int ready = PollUnlessHungUp(fds, static_cast<int64_t>(left * 1000) + 1);
    if (ready > 0) return true;
    if (ready < 0 && (errno != EINTR || HangupReceived())) return false;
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
  // A hang-up ends the wait early: the caller is to be told of it at once.
  std::vector<pollfd> fds{p};
  return PollUnlessHungUp(fds, static_cast<int64_t>(seconds * 1000)) > 0;
}

bool WaitForInputOrHangup(int fd) {
  std::vector<pollfd> fds{{fd, POLLIN, 0}};
  for (;;) {
    int ready = PollUnlessHungUp(fds, -1);
    if (ready > 0) return true;
    if (ready < 0 && (errno != EINTR || HangupReceived())) return false;
  }
}

bool DescriptorReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace gatehouse::platform
