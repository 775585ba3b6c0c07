// What a server of many connections in one process needs from the system: a listening TCP
// socket, accepted connections, a program run on a pair of pipes, one wait over all of them,
// and the signals that end the server or a child. Everything here is non-blocking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace gatehouse::platform {

// A listening socket on address:port (numeric IPv4 or IPv6, or a host name); 0 or the errno
// value, with fd set on success.
int ListenTcp(const std::string& address, int port, int& fd);

// One waiting connection into fd, non-blocking and close-on-exec, with the peer's numeric
// address. Returns 0 or an errno value (EAGAIN when none is waiting).
int AcceptConnection(int listener, int& fd, std::string& peer);

// Runs argv[0] (a path) with argv and the environment entries given (NAME=value), its standard
// input and output on two pipes whose other ends (non-blocking, close-on-exec) come back;
// standard error stays the server's. 0 or the errno value.
int SpawnOnPipes(const std::vector<std::string>& argv, const std::vector<std::string>& environment, pid_t& pid,
                 int& toChild, int& fromChild);

// A child's exit collected without waiting; false when no child has ended.
bool ReapChild(pid_t& pid);

// Sends the signal to the child (a pid already reaped is never signalled by the caller).
void SignalChild(pid_t pid, int signal);

void CloseDescriptor(int fd);

// Ends both directions of a socket at once, so that the peer sees the connection gone.
void ShutDownSocket(int fd);

struct Watch {
  int fd;
  bool read;
  bool write;
  bool readable = false;  // set by WaitForEvents: data, end or an error
  bool writable = false;
};

// Blocks until one of the watches is ready, a child ends or SIGTERM/SIGINT comes, or the
// milliseconds pass (below 0: no limit). The first call ignores SIGPIPE and holds SIGCHLD,
// SIGTERM and SIGINT back outside this wait, so none is missed between two waits.
void WaitForEvents(std::vector<Watch>& watches, int milliseconds);

// Whether SIGTERM or SIGINT has come since the first WaitForEvents.
bool StopRequested();

// Milliseconds on the monotonic clock.
int64_t MonotonicMilliseconds();

// The bytes in the gzip format, at the best compression; empty when zlib fails.
std::string GzipBytes(std::string_view bytes);


// Returns freed heap pages to the system (after a burst of callers has left).
void ReleaseFreeMemory();

}  // namespace gatehouse::platform
