/*
 * Finds the nodes with a live door and keeps a local copy of one door's screen. Connect checks who
 * is listening and resets all per-connection state; Receive then feeds arriving bytes to the
 * decoder and passes each message to Apply, which changes screen_ and sets changed_ for
 * TakeChanged to collect. A lost connection or a message out of place closes the descriptor, while
 * the last screen stays readable. SendKey is the only traffic the other way.
 */
#include "platform/spyclient.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "platform/spy.h"

namespace gatehouse::platform {

namespace {
constexpr size_t READ_CHUNK = 8192;

// "node<N>.sock" with N a plain decimal number; -1 for any other name.
int NodeOfName(std::string_view name) {
  constexpr std::string_view PREFIX = "node", SUFFIX = ".sock";
  // "node.sock" has no digits and is refused by length; "node12.sock" leaves "12".
  if (name.size() <= PREFIX.size() + SUFFIX.size() || !name.starts_with(PREFIX) || !name.ends_with(SUFFIX))
    return -1;
  std::string_view digits = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
  int node = -1;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  // from_chars stops at the first non-digit, so "12x" parses as 12 but ends early and is refused
  // here. A number too big for int sets error.
  if (error != std::errc{} || end != digits.data() + digits.size() || node < 0) return -1;
  // "node01.sock" is not a name a door makes: node 1 is "node1.sock".
  return std::to_string(node) == digits ? node : -1;
}
}  // namespace

std::vector<int> ListSpyNodes(const std::string& directory) {
  std::vector<int> nodes;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return nodes;
  while (dirent* entry = readdir(dir)) {
    int node = NodeOfName(entry->d_name);
    // Each probe is a real connection, which the door sees as a viewer that comes and leaves.
    if (node >= 0 && ProbeSpySocket(SpySocketPath(directory, node)) == SpyProbe::LIVE) nodes.push_back(node);
  }
  closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

bool SpyClient::Connect(const std::string& directory, int node, std::string& why) {
  Close();
  std::string path = SpySocketPath(directory, node);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    why = "the spy socket's path is too long: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("can not make a socket: ") + std::strerror(errno);
    return false;
  }
  int rc;
  do rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // ENOENT is no socket file at all, ECONNREFUSED a file nobody listens on; for the sysop both
    // mean no door.
    why = errno == ENOENT || errno == ECONNREFUSED ? "no door is running on node " + std::to_string(node)
                                                   : "can not reach " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  // Whoever listens sees the sysop's keys: it must be one of our own doors, or for root
  // a door of the user the directory belongs to.
  ucred peer{};
  socklen_t length = sizeof peer;
  struct stat st {};
  bool trusted = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
                 (peer.uid == geteuid() || peer.uid == 0 ||
                  (geteuid() == 0 && stat(directory.c_str(), &st) == 0 && peer.uid == st.st_uid));
  if (!trusted) {
    why = path + " is served by another user";
    close(fd);
    return false;
  }
  fd_ = fd;
  // Half a frame left from an earlier door would put the new stream out of step, so the decoder
  // starts afresh.
  in_ = SpyDecoder{};
  screen_ = TextScreen{};
  // The status area's rows too: the cursor goes wherever the door's went.
  screen_.SetScrollRegion(1, TextScreen::ROWS);
  greeted_ = false;
  changed_ = false;
  return true;
}

void SpyClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool SpyClient::Apply(const SpyMessage& m) {
  // The door introduces itself first, once; a door never types.
  if ((m.type == SpyType::HELLO) == greeted_ || m.type == SpyType::KEY) return false;
  switch (m.type) {
    case SpyType::HELLO:
      // Cells from a screen of another size could not be placed on ours, so rows and columns must
      // match exactly.
      if (m.version != SPY_VERSION || m.rows != TextScreen::ROWS || m.columns != TextScreen::COLUMNS) return false;
      greeted_ = true;
      return true;
    case SpyType::CELLS:
      ApplyRuns(screen_, m.runs);
      break;
    case SpyType::CURSOR:
      screen_.MoveCursor(m.cursor.row, m.cursor.column);
      screen_.SetCursorVisible(m.cursor.visible);
      break;
    case SpyType::KEY:
      return false;
  }
  changed_ = true;
  return true;
}

// Reads until the socket is empty, so several updates can be applied in one call and the sysop
// sees just the last.
bool SpyClient::Receive() {
  if (fd_ < 0) return false;
  char buffer[READ_CHUNK];
  for (;;) {
    ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // 0 is the door closing its end. Everything received before that has already been applied.
    if (n <= 0) break;
    in_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    while (std::optional<SpyMessage> m = in_.Next())
      if (!Apply(*m)) {
        Close();
        return false;
      }
    if (in_.Broken()) break;
  }
  Close();
  return false;
}

// Reading the flag clears it, so one change is reported once.
bool SpyClient::TakeChanged() {
  bool changed = changed_;
  changed_ = false;
  return changed;
}

bool SpyClient::SendKey(std::string_view key) {
  std::string frame = EncodeKey(key);
  if (fd_ < 0 || frame.empty()) return false;
  size_t sent = 0;
  while (sent < frame.size()) {
    // The socket is a blocking one, so this can wait for a door that does not read. A partial send
    // must be finished: half a frame would spoil all that follows it.
    ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace gatehouse::platform
