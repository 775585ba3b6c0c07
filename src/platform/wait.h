// The door's only way to wait: poll(), never a busy loop.
#pragma once

#include <initializer_list>

namespace gatehouse::platform {

// Blocks until one of the descriptors (entries below 0 are skipped) is readable or hung up,
// SIGHUP or SIGTERM arrives (also one that came just before the wait), or the whole second
// of the time of day secondsAhead from now begins (1: the next one). With the test clock
// pinned it only checks the descriptors, and advances the clock by secondsAhead when none
// is ready.
void WaitForInputOrSecond(std::initializer_list<int> descriptors, int secondsAhead);

// For a program with no clock of its own, only its input (the --spy viewer): blocks until one
// of the descriptors is readable or hung up, or the terminal's size changes. From the first
// call on, the window-change signal is held back outside these waits, so one that comes while
// the caller draws ends its next wait at once.
void WaitForInputOrResize(std::initializer_list<int> descriptors);

// Blocks until one of the descriptors is readable, SIGHUP or SIGTERM has come (also before
// the wait: the hang-up stays until ClearHangup) or the seconds have passed on the monotonic
// clock; true when a descriptor ended the wait. With the test clock pinned it
// only checks the descriptors and advances the clock by the whole wait.
bool WaitForInputOrTimeout(std::initializer_list<int> descriptors, double seconds);

// The same for a keyboard: waits until a key is there to be read (it stays unread) or the
// seconds have passed. A keyboard at its end (a script that ran out, a hung-up terminal)
// holds no key, so the wait then runs its full time.
bool WaitForKeyOrTimeout(int keyboard, double seconds);

// Blocks until the descriptor can take output (or is hung up), SIGHUP or SIGTERM has come
// (as above) or the seconds have passed; true when it can take output. Never longer: whoever waits for a
// caller's line checks the call between waits. With the test clock pinned it only checks
// the descriptor, and advances the clock by the whole wait when it cannot take output.
bool WaitForOutputRoom(int fd, double seconds);

// Blocks until the descriptor is readable (or hung up) or SIGHUP or SIGTERM has come (also
// before the wait); true when the descriptor ended it. No time limit, and the test clock
// plays no part: for a wait that only the other side or a hang-up can end (a child process).
bool WaitForInputOrHangup(int fd);

// True when a read of the descriptor would not block (data, end of file or an error).
bool DescriptorReadable(int fd);

}  // namespace gatehouse::platform
