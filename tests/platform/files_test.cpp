#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "platform/atomicfile.h"
#include "platform/recordfile.h"
#include "tempdir.h"

namespace gatehouse::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void Make(const std::string& relative, const std::string& bytes) { dir_.Write(relative, bytes); }
  std::string Contents(const std::string& relative) { return dir_.Read(relative); }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  testing::TempDir dir_;
  const std::string& root_ = dir_.Path();
};

TEST_F(FilesTest, UpperCasedPathFindsLowerCaseFileAndDirectories) {
  Make("bbs/node1/door.sys", "x");
  std::string dosPath = root_ + "/" + Upper("bbs/node1/door.sys");
  EXPECT_EQ(ResolveExisting(dosPath), root_ + "/bbs/node1/door.sys");
  EXPECT_TRUE(FileExists(dosPath));
  // Backslashes separate like slashes.
  EXPECT_TRUE(FileExists(root_ + "\\BBS\\Node1\\DOOR.SYS"));
  EXPECT_FALSE(FileExists(root_ + "/BBS/NODE2/DOOR.SYS"));
  // A directory is not a file.
  EXPECT_FALSE(FileExists(root_ + "/BBS/NODE1"));
}

TEST_F(FilesTest, ExactMatchWinsOverCaseBlindOne) {
  Make("d/DOOR.SYS", "upper");
  Make("d/door.sys", "lower");
  EXPECT_EQ(ResolveExisting(root_ + "/d/door.sys"), root_ + "/d/door.sys");
  EXPECT_EQ(ResolveExisting(root_ + "/d/DOOR.SYS"), root_ + "/d/DOOR.SYS");
  // Neither spelled exactly: the choice is the same on every run.
  EXPECT_EQ(ResolveExisting(root_ + "/d/Door.Sys"), root_ + "/d/DOOR.SYS");
}

TEST_F(FilesTest, ReplacingWritesTheFileFoundAndKeepsItsMode) {
  Make("bbs/door.sys", "old\r\n");
  chmod((root_ + "/bbs/door.sys").c_str(), 0640);
  ASSERT_EQ(ReplaceFile(root_ + "/BBS/DOOR.SYS", "new\r\n"), 0);
  EXPECT_EQ(Contents("bbs/door.sys"), "new\r\n");
  EXPECT_FALSE(fs::exists(root_ + "/bbs/DOOR.SYS"));
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/bbs/door.sys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/bbs"), fs::directory_iterator{}), 1);
}

TEST_F(FilesTest, NewFileTakesItsNameAsGivenInTheDirectoryFound) {
  Make("bbs/keep", "");
  ASSERT_EQ(ReplaceFile(root_ + "/BBS/GHOUSE.ERR", "a"), 0);
  EXPECT_EQ(Contents("bbs/GHOUSE.ERR"), "a");
  ASSERT_EQ(AppendToFile(root_ + "/BBS/ghouse.err", "b"), 0);  // finds the file just made
  EXPECT_EQ(Contents("bbs/GHOUSE.ERR"), "ab");
  EXPECT_EQ(ReplaceFile(root_ + "/NOPE/X.SYS", "a"), ENOENT);
}

TEST_F(FilesTest, ReplacingThroughTheDoorsOwnLinkReplacesItsTarget) {
  Make("real/door.sys", "old");
  fs::create_symlink(root_ + "/real/door.sys", root_ + "/link.sys");
  ASSERT_EQ(ReplaceFile(root_ + "/LINK.SYS", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(root_ + "/link.sys"));
  EXPECT_EQ(Contents("real/door.sys"), "new");
}

TEST_F(FilesTest, WholeFileAndRecordsComeBackByteForByte) {
  std::string bytes("a\r\n\x00\xff\x1a", 6);
  Make("f.bin", bytes);
  std::string read;
  ASSERT_EQ(ReadWholeFile(root_ + "/F.BIN", read), 0);
  EXPECT_EQ(read, bytes);
  ASSERT_EQ(ReadAt(root_ + "/F.BIN", 4, 10, read), 0);
  EXPECT_EQ(read, std::string("\xff\x1a"));
  int64_t length = 0;
  EXPECT_EQ(FileLength(root_ + "/f.BIN", length), 0);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(FileLength(root_ + "/missing", length), ENOENT);
  EXPECT_EQ(ReadWholeFile(root_ + "/missing", read), ENOENT);
  EXPECT_EQ(ReadWholeFile(root_ + "/NO/SUCH/DIR/F.BIN", read), ENOTDIR);  // "Path not found"
  EXPECT_EQ(ReadAt(root_ + "/NODIR/F.BIN", 0, 1, read), ENOTDIR);
  // A directory or a pipe named by mistake fails at once instead of hanging.
  EXPECT_EQ(ReadWholeFile(root_, read), EISDIR);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(root_ + "/PIPE", read), ENODEV);
  // A file far longer than any the door reads whole is refused, not taken into memory (sparse:
  // it costs no disk).
  Make("huge", "");
  ASSERT_EQ(truncate((root_ + "/huge").c_str(), off_t{4} << 30), 0);
  EXPECT_EQ(ReadWholeFile(root_ + "/huge", read), ERRNO_TOO_LARGE_TO_READ);
  EXPECT_EQ(read, "");
}


// The link rule, for every way the door touches a file: a link of the door's own user (or of
// root) is followed; anyone else's is "not found", on the last component or on a directory
// on the way, and the file it aims at is never read, written, created or appended to.
TEST_F(FilesTest, OnlyTrustedLinksAreFollowed) {
  constexpr uid_t OTHER = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  enum Placement { LAST, DIRECTORY };
  struct Case {
    const char* what;
    uid_t owner;
    Placement placement;
  };
  const Case cases[] = {
      {"own link to the file", 0, LAST},
      {"own link to a directory on the way", 0, DIRECTORY},
      {"another user's link to the file", OTHER, LAST},
      {"another user's link to a directory on the way", OTHER, DIRECTORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.Write("secret/DOOR.SYS", "victim\r\n");
    fs::create_directories(dir.Path("node"));
    chmod(dir.Path("node").c_str(), 0777);  // a careless set-up: anyone may plant a name there
    std::string link = c.placement == LAST ? dir.Path("node/DOOR.SYS") : dir.Path("node/sub");
    fs::create_symlink(c.placement == LAST ? dir.Path("secret/DOOR.SYS") : dir.Path("secret"), link);
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
    std::string path = c.placement == LAST ? dir.Path("NODE/DOOR.SYS") : dir.Path("NODE/SUB/DOOR.SYS");
    std::string lock = c.placement == LAST ? path : dir.Path("node/sub/Tilhunt.LCK");
    bool trusted = c.owner == 0;

    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), trusted ? 0 : ENOENT);
    EXPECT_EQ(bytes, trusted ? "victim\r\n" : "");
    EXPECT_EQ(FileExists(path), trusted);
    EXPECT_EQ(AppendToFile(path, "+"), trusted ? 0 : ENOENT);
    {
      // A record handed in and taken back: the holder leaves the lock file empty.
      TurnLock held(lock, "x");
      EXPECT_EQ(held.error(), trusted ? 0 : ENOENT);
      held.Withdraw();
    }
    EXPECT_EQ(ReplaceFile(path, "new\r\n"), trusted ? 0 : ENOENT);
    EXPECT_EQ(WriteRecordAt(path, 0, std::vector<uint8_t>{'X'}), trusted ? 0 : ENOENT);
    if (c.placement == DIRECTORY) {
      dir.Write("secret/.Tilhunt.ADD.abcdef", " 1 ,SOMEONE\r\n");
      FileGroup handedIn(dir.Path("node/sub/.Tilhunt.ADD."));
      EXPECT_EQ(handedIn.error(), trusted ? 0 : ENOENT);
      EXPECT_EQ(handedIn.Names().size(), trusted ? 1u : 0u);
      EXPECT_EQ(handedIn.Remove(".Tilhunt.ADD.abcdef"), trusted ? 0 : ENOENT);
    }
    EXPECT_EQ(dir.Read("secret/DOOR.SYS"), trusted ? "Xew\r\n" : "victim\r\n");
    size_t inSecret = static_cast<size_t>(std::distance(fs::directory_iterator(dir.Path("secret")), fs::directory_iterator{}));
    // The lock beside the drop file when the link was followed; the hand-in there unless it was.
    EXPECT_EQ(inSecret, c.placement == DIRECTORY ? 2u : 1u);
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A group of hand-ins is the regular files that start with its prefix, and nothing is read
// through a link or from a pipe planted among them.
TEST_F(FilesTest, FileGroupHoldsOnlyItsOwnRegularFiles) {
  testing::TempDir dir;
  dir.Write(".T.ADD.b", "second\r\n");
  dir.Write(".T.ADD.a", "first\r\n");
  dir.Write(".T.OTHER", "not of the group");
  dir.Write("elsewhere", "aimed at");
  fs::create_directories(dir.Path(".T.ADD.dir"));
  fs::create_symlink(dir.Path("elsewhere"), dir.Path(".T.ADD.link"));
  ASSERT_EQ(mkfifo(dir.Path(".T.ADD.pipe").c_str(), 0600), 0);

  FileGroup group(dir.Path(".T.ADD."));
  ASSERT_EQ(group.error(), 0);
  EXPECT_EQ(group.Names(), (std::vector<std::string>{".T.ADD.a", ".T.ADD.b"}));
  std::string bytes;
  EXPECT_EQ(group.Read(".T.ADD.b", bytes), 0);
  EXPECT_EQ(bytes, "second\r\n");
  EXPECT_EQ(group.Read(".T.ADD.link", bytes), ENOENT);
  EXPECT_EQ(group.Read(".T.ADD.pipe", bytes), ENODEV);  // at once, not waiting for a writer
  EXPECT_EQ(bytes, "");
  // Only the door's own, that no one else may change.
  fs::permissions(dir.Path(".T.ADD.b"), fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(group.Read(".T.ADD.b", bytes), EPERM);
  EXPECT_EQ(group.Remove(".T.ADD.a"), 0);
  EXPECT_EQ(group.Remove(".T.ADD.a"), ENOENT);
  EXPECT_EQ(group.Names(), (std::vector<std::string>{".T.ADD.b"}));
  EXPECT_EQ(dir.Read("elsewhere"), "aimed at");

  EXPECT_EQ(FileGroup(dir.Path("missing/.T.ADD.")).error(), ENOTDIR);
}

// A file swapped or rewritten between the read and the write-back is left as it is; a file
// unchanged since the read, or since the door's own last write, is replaced.
TEST_F(FilesTest, WriteBackOnlyToTheFileReadAndUnchanged) {
  enum Swap { NONE, REWRITTEN, REPLACED_BY_OWN_LINK, REPLACED_BY_OTHERS_LINK, REMOVED };
  struct Case {
    const char* what;
    Swap swap;
    int expected;
  };
  const Case cases[] = {
      {"unchanged", NONE, 0},
      {"rewritten by the BBS", REWRITTEN, ERRNO_FILE_CHANGED},
      {"swapped for a trusted link to another file", REPLACED_BY_OWN_LINK, ERRNO_FILE_CHANGED},
      {"swapped for another user's link", REPLACED_BY_OTHERS_LINK, ENOENT},
      {"removed", REMOVED, ERRNO_FILE_CHANGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.swap == REPLACED_BY_OTHERS_LINK && geteuid() != 0) continue;
    testing::TempDir dir;
    dir.Write("node/DOOR.SYS", "as read\r\n");
    dir.Write("secret/passwd", "victim\r\n");
    const std::string path = dir.Path("NODE/DOOR.SYS"), real = dir.Path("node/DOOR.SYS");
    std::string bytes;
    FileIdentity identity;
    ASSERT_EQ(ReadWholeFile(path, bytes, &identity), 0);
    switch (c.swap) {
      case NONE:
        break;
      case REWRITTEN: {
        // Same size, within the same second: only the checksum can tell.
        struct stat before {};
        stat(real.c_str(), &before);
        dir.Write("node/DOOR.SYS", "next one\r\n");
        timespec times[2] = {before.st_atim, before.st_mtim};
        utimensat(AT_FDCWD, real.c_str(), times, 0);
        break;
      }
      case REPLACED_BY_OWN_LINK:
      case REPLACED_BY_OTHERS_LINK:
        fs::remove(real);
        fs::create_symlink(dir.Path("secret/passwd"), real);
        if (c.swap == REPLACED_BY_OTHERS_LINK) {
          ASSERT_EQ(lchown(real.c_str(), 65534, 65534), 0);
        }
        break;
      case REMOVED:
        fs::remove(real);
        break;
    }
    std::string before = c.swap == REMOVED ? "" : dir.Read("node/DOOR.SYS");
    EXPECT_EQ(ReplaceReadFile(path, "written back\r\n", identity), c.expected);
    EXPECT_EQ(dir.Read("secret/passwd"), "victim\r\n");
    if (c.expected != 0) {
      EXPECT_EQ(c.swap == REMOVED ? "" : dir.Read("node/DOOR.SYS"), before);
      continue;
    }
    EXPECT_EQ(dir.Read("node/DOOR.SYS"), "written back\r\n");
    // Written again (a second write-back of the call): the door's own last write counts.
    EXPECT_EQ(ReplaceReadFile(path, "again\r\n", identity), 0);
    EXPECT_EQ(dir.Read("node/DOOR.SYS"), "again\r\n");
  }
}

// A record in a file shared by all nodes: only the caller's own record must be as read;
// a record file of this call must be unchanged as a whole.
TEST_F(FilesTest, RecordWriteBackChecksWhatOthersMayNotChange) {
  Make("USERS", std::string(20, 'a') + std::string(20, 'b'));
  Make("PCBOARD.SYS", std::string(10, 'p'));
  std::vector<uint8_t> mine, drop;
  FileIdentity mineId, dropId;
  ASSERT_EQ(ReadRecordAt(root_ + "/USERS", 20, 20, mine, &mineId), 0);
  ASSERT_EQ(ReadRecordAt(root_ + "/PCBOARD.SYS", 0, 10, drop, &dropId), 0);
  std::vector<uint8_t> other(20, 'c'), update(20, 'B');
  // Another node rewrites its own record: ours still goes in.
  ASSERT_EQ(WriteRecordAt(root_ + "/USERS", 0, other), 0);
  EXPECT_EQ(WriteRecordAt(root_ + "/USERS", 20, update, &mineId, RecordSharing::ALL_NODES), 0);
  EXPECT_EQ(Contents("USERS"), std::string(20, 'c') + std::string(20, 'B'));
  // Someone changes ours meanwhile: refused, theirs stays.
  ASSERT_EQ(WriteRecordAt(root_ + "/USERS", 20, std::vector<uint8_t>(20, 'z')), 0);
  EXPECT_EQ(WriteRecordAt(root_ + "/USERS", 20, update, &mineId, RecordSharing::ALL_NODES), ERRNO_FILE_CHANGED);
  EXPECT_EQ(Contents("USERS"), std::string(20, 'c') + std::string(20, 'z'));
  // The drop file grows behind the door's back (its record bytes the same): refused.
  Make("PCBOARD.SYS", std::string(10, 'p') + "more");
  EXPECT_EQ(WriteRecordAt(root_ + "/PCBOARD.SYS", 0, std::vector<uint8_t>(10, 'q'), &dropId), ERRNO_FILE_CHANGED);
  EXPECT_EQ(Contents("PCBOARD.SYS"), std::string(10, 'p') + "more");
}

// A record held locked by something that never lets go (a stuck node, or a user who can read
// the users file keeping the door from the caller's record): the door gives up after its
// limit instead of waiting for ever, also for the write-back after a hang-up.
TEST_F(FilesTest, RecordHeldForEverIsGivenUp) {
  Make("USERS", std::string(40, 'a'));
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int fd = open((root_ + "/USERS").c_str(), O_RDONLY);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 20;
    lock.l_len = 20;
    char c = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'h' : 'x';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'h');
  EXPECT_EQ(WriteRecordAt(root_ + "/USERS", 20, std::vector<uint8_t>(20, 'b')), ETIMEDOUT);
  (void)!write(done[1], "x", 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(Contents("USERS"), std::string(40, 'a'));
}

// A door killed mid-write leaves its new file behind; the next write of the same file removes
// it once it is a minute old, and nothing else (a fresh one may be another node's write).
TEST_F(FilesTest, AbandonedNewFilesGoWithTheNextWrite) {
  Make("DOOR.SYS", "x");
  Make(".DOOR.SYS.aB3xY9", "old");
  Make(".DOOR.SYS.fresh1", "new");
  Make(".DOOR.SYS.toolong1", "not ours");
  Make(".Tilhunt.ADD.aB3xY9", " 100 ,HANDED IN\r\n");
  timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  for (const char* name : {".DOOR.SYS.aB3xY9", ".DOOR.SYS.toolong1", ".Tilhunt.ADD.aB3xY9"})
    utimes((root_ + "/" + name).c_str(), old);
  ASSERT_EQ(ReplaceFile(root_ + "/DOOR.SYS", "y"), 0);
  EXPECT_FALSE(fs::exists(root_ + "/.DOOR.SYS.aB3xY9"));
  EXPECT_TRUE(fs::exists(root_ + "/.DOOR.SYS.fresh1"));
  EXPECT_TRUE(fs::exists(root_ + "/.DOOR.SYS.toolong1"));
  EXPECT_TRUE(fs::exists(root_ + "/.Tilhunt.ADD.aB3xY9"));
}

// An append that does not fit is taken back whole: no empty log made for it, no half line.
TEST_F(FilesTest, FullDiskLeavesNoEmptyLogAndNoHalfLine) {
  Make("OLD.ERR", "first line\r\n");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file-size limit fails writes past it as a full disk does (EFBIG).
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{.rlim_cur = 15, .rlim_max = RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    int fresh = AppendToFile(root_ + "/GHOUSE.ERR", std::string(40, 'e'));
    int old = AppendToFile(root_ + "/OLD.ERR", "second line\r\n");
    _exit(fresh == EFBIG && old == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(root_ + "/GHOUSE.ERR"));
  EXPECT_EQ(Contents("OLD.ERR"), "first line\r\n");
}

}  // namespace
}  // namespace gatehouse::platform
