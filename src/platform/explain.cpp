#include "platform/explain.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace gatehouse::platform {

namespace {

std::string UserName(uid_t uid) {
  struct passwd entry{};
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return "uid " + std::to_string(uid);
}

}  // namespace

std::string SystemErrorText(int errnoValue) { return std::strerror(errnoValue); }

// Resolves ever longer prefixes of the path, keeping the last one that exists in found; the first
// that fails names the missing component.
std::string WhereLookupStops(std::string_view path) {
  if (!ResolveExisting(path).empty()) return {};
  std::string prefix;
  std::string found = path.substr(0, 1) == "/" || path.substr(0, 1) == "\\" ? "/" : ".";
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(at, end - at);
    prefix = std::string(path.substr(0, end));
    at = end + 1;
    // A leading or doubled separator gives an empty component, which like "." names nothing that
    // could be missing.
    if (component.empty() || component == ".") continue;
    std::string resolved = ResolveExisting(prefix);
    if (resolved.empty()) return found + " exists, " + std::string(component) + " is not in it (in any case)";
    found = resolved;
  }
  // Reached when each prefix resolves although the whole path did not at first, as when the file
  // appears in between.
  return {};
}

long FileOwnerId(std::string_view path) {
  std::string resolved = ResolveExisting(path);
  struct stat st{};
  if (resolved.empty() || lstat(resolved.c_str(), &st) != 0) return -1;
  return static_cast<long>(st.st_uid);
}

std::string FileOwnerName(std::string_view path) {
  long owner = FileOwnerId(path);
  return owner < 0 ? std::string() : UserName(static_cast<uid_t>(owner));
}

std::string ProcessUserName() { return UserName(geteuid()); }

std::string UserNameOf(unsigned uid) { return UserName(static_cast<uid_t>(uid)); }

std::string ProcessDescription(int pid) {
  if (pid <= 0) return "a process the system does not name";
  std::string text = "process " + std::to_string(pid);
  struct stat st{};
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0) text += " of user " + UserName(st.st_uid);
  return text;
}

// Adding or renaming entries in a directory takes search permission as well as write permission.
int CurrentDirectoryWritable() { return access(".", W_OK | X_OK) == 0 ? 0 : errno; }

std::vector<std::string> UnwritableEntries(size_t limit, size_t& total) {
  std::vector<std::string> names;
  total = 0;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    if (faccessat(dirfd(dir), name.c_str(), wanted, AT_EACCESS) == 0) continue;
    names.push_back(S_ISDIR(st.st_mode) ? name + "/" : name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  total = names.size();
  if (names.size() > limit) names.resize(limit);
  return names;
}

std::vector<std::string> CurrentDirectoryFiles(size_t limit) {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    struct stat st{};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  if (names.size() > limit) names.resize(limit);
  return names;
}

bool ProcessIsRoot() { return geteuid() == 0; }

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string(".");
}

// Joins text only: "logs" under /srv/door gives "/srv/door/logs", while ".." and letter case stay
// as given.
std::string FromRoot(std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return std::string(path);
  return CurrentDirectory() + "/" + std::string(path);
}

}  // namespace gatehouse::platform
