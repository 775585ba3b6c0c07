/*
 * Walks a path one component at a time, keeping a descriptor on the directory reached and a queue
 * of the components still to come. FindPlace runs the walk and leaves its result in a Place,
 * putting a link's target at the front of the queue and falling back to a case-blind listing for a
 * missing name. OpenInPlace, OpenPlaceDirectory and CreateUnguessable start from the descriptor in
 * that Place, so FindPlace has to succeed first. Checksum and ModifiedNs supply parts of the
 * identity that IdentityOf builds.
 */
#include "platform/pathwalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

namespace gatehouse::platform {

namespace {

// As many links on one path as the kernel itself follows.
constexpr int MAX_LINKS = 40;
constexpr int MAX_NAME_TRIES = 100;

// The components of a path ("\" and "/" both separate; empty ones dropped).
std::deque<std::string> Components(std::string_view path) {
  // "a//b\c/" gives a, b, c. A leading separator leaves no trace, so FindPlace checks the first
  // character itself.
  std::deque<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

int OpenDirectoryPath(const char* path, OwnedFd& fd) {
  fd.Reset(open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd ? 0 : errno;
}

// The entry of the directory that equals name without regard to case; the smallest such
// name when several do, so the choice does not depend on the order of the listing.
std::string FindCaseBlind(int dirFd, const std::string& name) {
  // The walk's descriptors are O_PATH and cannot be listed, so the directory is opened again for
  // reading. An empty result means no match or a failed listing.
  int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return {};
  DIR* d = fdopendir(listFd);
  if (d == nullptr) {
    close(listFd);
    return {};
  }
  std::string best;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    // Compared by byte value: "README" wins over "Readme", as 'E' sorts before 'e'.
    if (best.empty() || best > e->d_name) best = e->d_name;
  }
  closedir(d);
  return best;
}

int ReadLinkAt(int dirFd, const std::string& name, std::string& target) {
  // On the heap, not the stack: every file the door opens walks through here, and the stack
  // pages a node has touched once stay its own for the whole call.
  target.assign(PATH_MAX, '\0');
  ssize_t n = readlinkat(dirFd, name.c_str(), target.data(), target.size());
  if (n < 0) return errno;
  // readlinkat cuts a long target without an error, so a full buffer counts as cut.
  if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
  target.resize(static_cast<size_t>(n));
  return target.empty() ? ENOENT : 0;
}

// The place is the directory itself (a path ending in "." or "..", or "/").
int PlaceIsDirectory(OwnedFd& dir, const std::string& dirPath, Place& place) {
  place.dirPath = dirPath.empty() ? "." : dirPath;
  place.name = ".";
  place.exists = fstat(dir.Get(), &place.st) == 0;
  if (!place.exists) return errno;
  place.dir = std::move(dir);
  return 0;
}

}  // namespace

void OwnedFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The effective user id counts, since that is the one file access is checked against.
bool LinkOwnerTrusted(uid_t owner) { return owner == 0 || owner == geteuid(); }

std::string Place::Path() const { return name == "." ? dirPath : JoinPath(dirPath, name); }

int FindPlace(std::string_view path, Place& place, bool resolveLast) {
  place = Place{};
  std::deque<std::string> parts = Components(path);
  if (path.empty()) return ENOENT;
  bool absolute = path.front() == '/' || path.front() == '\\';
  OwnedFd dir;
  if (int error = OpenDirectoryPath(absolute ? "/" : ".", dir)) return error;
  std::string dirPath = absolute ? "/" : "";
  int links = 0;

  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    bool last = parts.empty();
    if (part == "." || part == "..") {
      if (part == "..") {
        // Opened from the directory actually reached, so after a link ".." is the parent of the
        // link's target. dirPath keeps the ".." rather than dropping a name.
        OwnedFd up(openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up) return errno;
        dir = std::move(up);
        dirPath = JoinPath(dirPath, "..");
      }
      if (last) return PlaceIsDirectory(dir, dirPath, place);
      continue;
    }
    // exists stays false even if such an entry is there, so OpenInPlace compares nothing. A last
    // "." or ".." was handled above.
    if (last && !resolveLast) {
      place.dir = std::move(dir);
      place.dirPath = dirPath;
      place.name = part;
      return 0;
    }

    std::string name = part;
    struct stat st {};
    int found = fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    if (found != 0 && errno == ENOENT) {
      std::string other = FindCaseBlind(dir.Get(), part);
      if (!other.empty()) {
        name = other;
        found = fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      }
    }
    if (found != 0) {
      if (errno != ENOENT) return errno;
      // Only the last component may be missing: for "a/b", no a is ENOTDIR, but no b is success
      // with exists false.
      if (!last) return ENOTDIR;
      place.dir = std::move(dir);
      place.dirPath = dirPath;
      place.name = part;
      return 0;
    }

    if (S_ISLNK(st.st_mode)) {
      if (!LinkOwnerTrusted(st.st_uid)) return ENOENT;
      // The 40th link is still followed, the 41st is not; this also ends a link that leads to
      // itself.
      if (++links > MAX_LINKS) return ELOOP;
      std::string target;
      if (int error = ReadLinkAt(dir.Get(), name, target)) return error;
      std::deque<std::string> more = Components(target);
      // For "link/b" with link pointing to "x/y" the queue becomes x, y, b. dir has not moved, so
      // a relative target starts from the directory holding the link.
      parts.insert(parts.begin(), more.begin(), more.end());
      if (target.front() == '/') {
        if (int error = OpenDirectoryPath("/", dir)) return error;
        dirPath = "/";
      }
      if (parts.empty()) return PlaceIsDirectory(dir, dirPath, place);  // a link to "/"
      continue;
    }

    if (last) {
      place.dir = std::move(dir);
      place.dirPath = dirPath;
      place.name = name;
      place.exists = true;
      place.st = st;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // O_NOFOLLOW: a directory swapped for a link since the look is refused, not followed.
    OwnedFd next(openat(dir.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return errno == ELOOP ? ENOENT : errno;
    dir = std::move(next);
    dirPath = JoinPath(dirPath, name);
  }
  // Only "/" (or a path of separators) gets here.
  return PlaceIsDirectory(dir, dirPath, place);
}

int OpenInPlace(const Place& place, int flags, mode_t mode, OwnedFd& fd) {
  int opened;
  do opened = openat(place.dir.Get(), place.name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  while (opened < 0 && errno == EINTR);
  // A link put there since the walk is a link nobody vetted.
  if (opened < 0) return errno == ELOOP ? ENOENT : errno;
  fd.Reset(opened);
  // With O_CREAT the file may be a new one, and without exists there is no st to compare.
  if (!place.exists || (flags & O_CREAT) != 0) return 0;
  struct stat now {};
  if (fstat(opened, &now) != 0) return errno;
  if (now.st_dev != place.st.st_dev || now.st_ino != place.st.st_ino) {
    fd.Reset();
    return ENOENT;
  }
  return 0;
}

int OpenPlaceDirectory(const Place& place, OwnedFd& fd) {
  fd.Reset(openat(place.dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd ? 0 : errno;
}

int AppendRandomLetters(size_t count, std::string& text) {
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[64];
  if (count > sizeof random) return EINVAL;
  ssize_t got;
  do got = getrandom(random, count, 0);
  while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(count)) return got < 0 ? errno : EIO;
  // sizeof counts the closing NUL, hence the 1 taken off: byte 200 gives 200 % 62 = 14, the letter
  // O.
  for (size_t i = 0; i < count; ++i) text += LETTERS[random[i] % (sizeof LETTERS - 1)];
  return 0;
}

int CreateUnguessable(const Place& place, std::string_view prefix, std::string& name, OwnedFd& fd) {
  for (int tries = 0; tries < MAX_NAME_TRIES; ++tries) {
    name.assign(prefix);
    if (int error = AppendRandomLetters(6, name)) return error;
    int opened;
    do opened = openat(place.dir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (opened < 0 && errno == EINTR);
    if (opened >= 0) {
      fd.Reset(opened);
      return 0;
    }
    // Only a name already taken is worth another draw; other errors would just repeat.
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

mode_t CreationMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    // c is unsigned so that bytes above 127 are not sign-extended into the upper bits. Empty input
    // returns the starting value.
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Size and time are those of the whole file, while the checksum covers just the bytes passed,
// which may be a single record.
FileIdentity IdentityOf(const struct stat& st, std::string_view bytes) {
  return {.taken = true,
          .device = static_cast<uint64_t>(st.st_dev),
          .inode = static_cast<uint64_t>(st.st_ino),
          .size = static_cast<int64_t>(st.st_size),
          .modifiedNs = ModifiedNs(st),
          .checksum = Checksum(bytes)};
}

}  // namespace gatehouse::platform
