#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/descriptor.h"
#include "platform/pathwalk.h"

namespace gatehouse::platform {

namespace {

// A new file left by a replacement that never finished is this old before it counts as
// abandoned: no write of a small file takes this long.
constexpr int64_t ABANDONED_AFTER_NS = 60'000'000'000;
constexpr size_t RANDOM_CHARACTERS = 6;

int WriteEverything(int fd, std::string_view bytes, size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<size_t>(n);
  }
  return 0;
}

int WriteEverything(int fd, std::string_view bytes) {
  size_t written = 0;
  return WriteEverything(fd, bytes, written);
}

// A file that is meant to be there: a missing directory on the way reads as a missing file.
int FindForWriting(std::string_view path, Place& place) {
  int error = FindPlace(path, place);
  if (error == ENOTDIR) return ENOENT;
  if (error != 0) return error;
  if (place.exists && S_ISDIR(place.st.st_mode)) return EISDIR;
  return 0;
}

// An existing file, opened for reading or writing: regular files only, and without blocking
// on a pipe or device named by mistake.
int OpenExisting(std::string_view path, int flags, Place& place, OwnedFd& fd) {
  if (int error = FindPlace(path, place)) return error;
  if (!place.exists) return ENOENT;
  if (S_ISDIR(place.st.st_mode)) return EISDIR;
  if (!S_ISREG(place.st.st_mode)) return ENODEV;
  return OpenInPlace(place, flags | O_NONBLOCK, 0, fd);
}

// length: the file's as it stands, when the caller looked already (-1: not known). At most
// READ_WHOLE_LIMIT bytes: a longer file (or one that grows past it) is ERRNO_TOO_LARGE_TO_READ.
int ReadDescriptor(int fd, std::string& bytes, off_t length = -1) {
  // Straight into the string, sized for the file as it stands (it may still grow): a large
  // file is neither copied on the way nor moved as the string grows.
  struct stat st {};
  if (length < 0 && fstat(fd, &st) == 0) length = st.st_size;
  if (length > READ_WHOLE_LIMIT) return ERRNO_TOO_LARGE_TO_READ;
  bytes.resize(length > 0 ? static_cast<size_t>(length) + 1 : 8192);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > static_cast<size_t>(READ_WHOLE_LIMIT)) {
        bytes.clear();
        return ERRNO_TOO_LARGE_TO_READ;
      }
      bytes.resize(bytes.size() * 2);
    }
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bytes.resize(got);
      return n < 0 ? errno : 0;
    }
    got += static_cast<size_t>(n);
  }
}

// True when the entry of the place is still the file identity describes, unchanged.
bool StillAsRead(const Place& place, const FileIdentity& identity) {
  if (!identity.taken || !place.exists || !S_ISREG(place.st.st_mode)) return false;
  OwnedFd fd;
  if (OpenInPlace(place, O_RDONLY | O_NONBLOCK, 0, fd) != 0) return false;
  struct stat st {};
  std::string bytes;
  if (fstat(fd.Get(), &st) != 0 || ReadDescriptor(fd.Get(), bytes) != 0) return false;
  FileIdentity now = IdentityOf(st, bytes);
  return now.device == identity.device && now.inode == identity.inode && now.size == identity.size &&
         now.modifiedNs == identity.modifiedNs && now.checksum == identity.checksum;
}

// Removes new files that a replacement of this entry left behind when it was cut short:
// "." + name + "." + six characters, regular, and older than a minute.
void RemoveAbandonedTemps(const Place& place) {
  OwnedFd listFd;
  if (OpenPlaceDirectory(place, listFd) != 0) return;
  DIR* d = fdopendir(listFd.Get());
  if (d == nullptr) return;
  listFd.Release();
  const std::string prefix = "." + place.name + ".";
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  std::vector<std::string> old;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() != prefix.size() + RANDOM_CHARACTERS || !name.starts_with(prefix)) continue;
    struct stat st {};
    if (fstatat(place.dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (nowNs - ModifiedNs(st) > ABANDONED_AFTER_NS) old.emplace_back(name);
  }
  closedir(d);
  for (const std::string& name : old) (void)unlinkat(place.dir.Get(), name.c_str(), 0);
}

int Replace(std::string_view path, std::string_view bytes, Durability durability, FileIdentity* sameAsRead) {
  Place place;
  if (int error = FindForWriting(path, place)) return error;
  if (sameAsRead != nullptr && !StillAsRead(place, *sameAsRead)) return ERRNO_FILE_CHANGED;
  RemoveAbandonedTemps(place);
  std::string temp;
  OwnedFd fd;
  if (int error = CreateUnguessable(place, "." + place.name + ".", temp, fd)) return error;
  int error = WriteEverything(fd.Get(), bytes);
  if (error == 0) {
    if (place.exists) {
      (void)!fchown(fd.Get(), place.st.st_uid, place.st.st_gid);  // only root can; others keep their own
      if (fchmod(fd.Get(), place.st.st_mode & 07777) != 0) error = errno;
    } else if (fchmod(fd.Get(), CreationMode()) != 0) {
      error = errno;
    }
  }
  if (error == 0 && durability == Durability::Synced && fsync(fd.Get()) != 0) error = errno;
  struct stat written {};
  if (error == 0 && fstat(fd.Get(), &written) != 0) error = errno;
  if (close(fd.Release()) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(place.dir.Get(), temp.c_str(), place.dir.Get(), place.name.c_str()) != 0) error = errno;
  if (error != 0) {
    unlinkat(place.dir.Get(), temp.c_str(), 0);
    return error;
  }
  if (sameAsRead != nullptr) *sameAsRead = IdentityOf(written, bytes);
  return 0;
}

// Opens the file for appending (or, with access O_RDWR, for reading and writing anywhere),
// creating it when missing; twice at most, so that a file that appears between the look and
// the creation is opened as found. mode: a created file's permission bits, before the umask.
int OpenAppending(std::string_view path, Place& place, OwnedFd& fd, bool& created, int access = O_WRONLY | O_APPEND,
                  mode_t mode = 0666) {
  created = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (int error = FindForWriting(path, place)) return error;
    if (place.exists && !S_ISREG(place.st.st_mode)) return ENODEV;
    int flags = access | O_NONBLOCK | (place.exists ? 0 : O_CREAT | O_EXCL);
    int error = OpenInPlace(place, flags, mode, fd);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return ENODEV;
    created = !place.exists;
    return 0;
  }
  return EEXIST;
}

}  // namespace

std::string ResolveExisting(std::string_view path) {
  Place place;
  if (FindPlace(path, place) != 0 || !place.exists) return {};
  return place.Path();
}

bool FileExists(std::string_view path) {
  Place place;
  return FindPlace(path, place) == 0 && place.exists && S_ISREG(place.st.st_mode);
}

bool OthersMayWrite(std::string_view path) {
  Place place;
  if (FindPlace(path, place) != 0 || !place.exists) return false;
  const struct stat& st = place.st;
  if (!LinkOwnerTrusted(st.st_uid) || (st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && st.st_gid != getegid();
}

int ReadWholeFile(std::string_view path, std::string& bytes, FileIdentity* identity) {
  bytes.clear();
  Place place;
  OwnedFd fd;
  if (int error = OpenExisting(path, O_RDONLY, place, fd)) return error;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return errno;
  if (int error = ReadDescriptor(fd.Get(), bytes, st.st_size)) {
    bytes.clear();
    return error;
  }
  if (identity != nullptr) *identity = IdentityOf(st, bytes);
  return 0;
}

int ReplaceFile(std::string_view path, std::string_view bytes, Durability durability) {
  return Replace(path, bytes, durability, nullptr);
}

int ReplaceReadFile(std::string_view path, std::string_view bytes, FileIdentity& identity) {
  return Replace(path, bytes, Durability::Synced, &identity);
}

int SyncDirectoryOf(std::string_view path) {
  Place place;
  if (int error = FindForWriting(path, place)) return error;
  OwnedFd dir;
  if (int error = OpenPlaceDirectory(place, dir)) return error;
  return fsync(dir.Get()) == 0 ? 0 : errno;
}

FileGroup::FileGroup(std::string_view prefix) {
  Place place;
  if ((error_ = FindPlace(prefix, place, false)) != 0) return;
  dir_ = place.dir.Release();
  start_ = place.name;
}

FileGroup::~FileGroup() {
  if (dir_ >= 0) close(dir_);
}

std::vector<std::string> FileGroup::Names() const {
  std::vector<std::string> found;
  if (dir_ < 0) return found;
  OwnedFd listFd(openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = listFd ? fdopendir(listFd.Get()) : nullptr;
  if (d == nullptr) return found;
  listFd.Release();
  while (dirent* e = readdir(d)) {
    if (!std::string_view(e->d_name).starts_with(start_)) continue;
    // The listing tells the kind of most entries itself; only where it cannot is the entry looked at.
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = fstatat(dir_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) found.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

int FileGroup::Read(const std::string& name, std::string& bytes) const {
  bytes.clear();
  if (dir_ < 0) return error_;
  int opened;
  do opened = openat(dir_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  while (opened < 0 && errno == EINTR);
  if (opened < 0) return errno == ELOOP ? ENOENT : errno;
  OwnedFd fd(opened);
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENODEV;
  if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return EPERM;
  int error = ReadDescriptor(fd.Get(), bytes, st.st_size);
  if (error != 0) bytes.clear();
  return error;
}

int FileGroup::Remove(const std::string& name) const {
  if (dir_ < 0) return error_;
  return unlinkat(dir_, name.c_str(), 0) == 0 ? 0 : errno;
}

int OpenForAppending(std::string_view path, int& fd, bool& created) {
  Place place;
  OwnedFd opened;
  if (int error = OpenAppending(path, place, opened, created)) return error;
  fd = opened.Release();
  return 0;
}

int OpenForUpdating(std::string_view path, int& fd, bool& created) {
  Place place;
  OwnedFd opened;
  if (int error = OpenAppending(path, place, opened, created, O_RDWR, 0600)) return error;
  fd = opened.Release();
  return 0;
}

int AppendToFile(std::string_view path, std::string_view bytes) {
  Place place;
  OwnedFd fd;
  bool created = false;
  if (int error = OpenAppending(path, place, fd, created)) return error;
  struct stat before {};
  if (fstat(fd.Get(), &before) != 0) return errno;
  size_t written = 0;
  int error = WriteEverything(fd.Get(), bytes, written);
  if (error != 0) {
    // Take back what went in, unless another process appended after it meanwhile.
    struct stat now {};
    if (fstat(fd.Get(), &now) == 0 && now.st_size == before.st_size + static_cast<off_t>(written))
      (void)!ftruncate(fd.Get(), before.st_size);
    struct stat entry {};
    if (created && fstat(fd.Get(), &now) == 0 && now.st_size == 0 &&
        fstatat(place.dir.Get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && entry.st_ino == now.st_ino)
      unlinkat(place.dir.Get(), place.name.c_str(), 0);
  }
  if (close(fd.Release()) != 0 && error == 0) error = errno;
  return error;
}

int ReadAt(std::string_view path, int64_t offset, size_t size, std::string& bytes) {
  bytes.clear();
  Place place;
  OwnedFd fd;
  if (int error = OpenExisting(path, O_RDONLY, place, fd)) return error;
  bytes.resize(size);
  size_t got = 0;
  int error = ReadFullyAt(fd.Get(), offset, bytes.data(), size, got);
  bytes.resize(got);
  return error;
}

int FileLength(std::string_view path, int64_t& length) {
  Place place;
  int error = FindPlace(path, place);
  if (error == 0 && !place.exists) error = ENOENT;
  length = error == 0 ? static_cast<int64_t>(place.st.st_size) : -1;
  return error;
}

}  // namespace gatehouse::platform
