#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/descriptor.h"

namespace gatehouse::platform {

namespace {

std::string WithSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// The entry of dir that equals name without regard to case; the smallest such name when
// several do, so the choice does not depend on the order of the listing.
std::string FindCaseBlind(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (best.empty() || best > e->d_name) best = e->d_name;
  }
  closedir(d);
  return best;
}

// Splits "a/b/c" into its components; an absolute path starts its base at "/".
std::string ResolveComponents(const std::string& path) {
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string exact = Join(resolved, part);
    if (part == "." || part == ".." || Exists(exact)) {
      resolved = exact;
      continue;
    }
    std::string found = FindCaseBlind(resolved, part);
    if (found.empty()) return {};
    resolved = Join(resolved, found);
  }
  return resolved;
}

int OpenError(int fd) { return fd < 0 ? errno : 0; }

int WriteEverything(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Why a path resolves to nothing: ENOTDIR when its directory is missing too, so that the
// failure can say "Path not found" rather than "File not found".
int NotFoundError(std::string_view path) {
  std::string p = WithSlashes(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return ENOENT;
  return ResolveComponents(p.substr(0, slash)).empty() ? ENOTDIR : ENOENT;
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string ResolveExisting(std::string_view path) {
  std::string p = WithSlashes(path);
  if (p.empty()) return {};
  if (Exists(p)) return p;
  return ResolveComponents(p);
}

bool FileExists(std::string_view path) {
  std::string found = ResolveExisting(path);
  struct stat st {};
  return !found.empty() && stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ResolveForWriting(std::string_view path, std::string& resolved) {
  std::string p = WithSlashes(path);
  if (p.empty()) return ENOENT;
  std::string found = ResolveExisting(p);
  if (!found.empty()) {
    struct stat st {};
    if (stat(found.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    resolved = found;
    return 0;
  }
  size_t slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty()) return EISDIR;
  std::string dir;
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : ResolveExisting(p.substr(0, slash));
    if (dir.empty()) return ENOENT;
  }
  resolved = Join(dir, name);
  return 0;
}

int ReadWholeFile(std::string_view path, std::string& bytes) {
  bytes.clear();
  std::string found = ResolveExisting(path);
  if (found.empty()) return NotFoundError(path);
  // Not blocking on the open, so that a pipe or device named by mistake fails at once
  // instead of waiting for a writer that never comes.
  int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    close(fd);
    return error;
  }
  char buf[8192];
  int error = 0;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return error;
}

int ReplaceFile(std::string_view path, std::string_view bytes, Durability durability) {
  std::string target;
  if (int error = ResolveForWriting(path, target)) return error;
  struct stat old {};
  bool existed = stat(target.c_str(), &old) == 0;
  if (existed) {
    // Replace the file a link points at, not the link itself.
    char real[PATH_MAX];
    if (realpath(target.c_str(), real) != nullptr) target = real;
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + name + ".XXXXXX";
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  int fd = mkstemp(templ.data());
  if (fd < 0) return errno;
  temp = templ.data();
  int error = WriteEverything(fd, bytes);
  if (error == 0) {
    if (existed) {
      (void)!fchown(fd, old.st_uid, old.st_gid);  // only root can; others keep their own
      if (fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    } else if (fchmod(fd, CreationMode()) != 0) {
      error = errno;
    }
  }
  if (error == 0 && durability == Durability::Synced && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) unlink(temp.c_str());
  return error;
}

int SyncDirectoryOf(std::string_view path) {
  std::string target;
  if (int error = ResolveForWriting(path, target)) return error;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (int error = OpenError(fd)) return error;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

int CreateUniqueFile(std::string_view prefix, std::string_view bytes, std::string& path) {
  std::string p = WithSlashes(prefix);
  size_t slash = p.rfind('/');
  std::string dir;
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : ResolveExisting(p.substr(0, slash));
    if (dir.empty()) return ENOENT;
  }
  std::string name = Join(dir, slash == std::string::npos ? p : p.substr(slash + 1)) + "XXXXXX";
  std::vector<char> templ(name.begin(), name.end());
  templ.push_back('\0');
  int fd = mkstemp(templ.data());
  if (fd < 0) return errno;
  path = templ.data();
  int error = fchmod(fd, CreationMode()) == 0 ? WriteEverything(fd, bytes) : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(path.c_str());
  return error;
}

std::vector<std::string> FilesStartingWith(std::string_view prefix) {
  std::string p = WithSlashes(prefix);
  size_t slash = p.rfind('/');
  std::string dir, start = slash == std::string::npos ? p : p.substr(slash + 1);
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : ResolveExisting(p.substr(0, slash));
    if (dir.empty()) return {};
  }
  std::vector<std::string> found;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    std::string path = Join(dir, e->d_name);
    struct stat st {};
    if (std::string_view(e->d_name).starts_with(start) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      found.push_back(path);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

int AppendToFile(std::string_view path, std::string_view bytes) {
  std::string target;
  if (int error = ResolveForWriting(path, target)) return error;
  int fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (int error = OpenError(fd)) return error;
  int error = WriteEverything(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int ReadAt(std::string_view path, int64_t offset, size_t size, std::string& bytes) {
  bytes.clear();
  std::string found = ResolveExisting(path);
  if (found.empty()) return NotFoundError(path);
  int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
  if (int error = OpenError(fd)) return error;
  bytes.resize(size);
  size_t got = 0;
  int error = ReadFullyAt(fd, offset, bytes.data(), size, got);
  bytes.resize(got);
  close(fd);
  return error;
}

int WriteAt(std::string_view path, int64_t offset, std::string_view bytes) {
  std::string target;
  if (int error = ResolveForWriting(path, target)) return error;
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (int error = OpenError(fd)) return error;
  int error = WriteFullyAt(fd, offset, bytes.data(), bytes.size());
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int64_t FileLength(std::string_view path, int& error) {
  error = 0;
  std::string found = ResolveExisting(path);
  struct stat st {};
  if (found.empty()) {
    error = NotFoundError(path);
    return -1;
  }
  if (stat(found.c_str(), &st) != 0) {
    error = errno;
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

}  // namespace gatehouse::platform
