// A connection the door makes itself: the BBS listens and the door connects back to it.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// "HOST:PORT" (an IPv6 host in brackets, "[::1]:2323") split in two; false when either part
// is missing.
bool SplitHostAndPort(std::string_view address, std::string& host, std::string& port);

// Connects a TCP socket to host and port, waiting at most timeoutSeconds for all of the name's
// addresses together, and no longer once SIGHUP or SIGTERM has come (EINTR). The descriptor
// into fd (-1 on failure). Returns 0 or an errno value (EINVAL for a name that does not
// resolve, with resolveError saying why).
int ConnectTcp(const std::string& host, const std::string& port, double timeoutSeconds, int& fd,
               std::string& resolveError);

// Closes a connection that ConnectTcp made.
void CloseConnection(int fd);

}  // namespace gatehouse::platform
