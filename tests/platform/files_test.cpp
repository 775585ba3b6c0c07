#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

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

TEST_F(FilesTest, ReplacingThroughALinkReplacesItsTarget) {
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
  ASSERT_EQ(WriteAt(root_ + "/F.BIN", 1, "ZZ"), 0);
  EXPECT_EQ(Contents("f.bin"), std::string("aZZ\x00\xff\x1a", 6));
  int error = 0;
  EXPECT_EQ(FileLength(root_ + "/f.BIN", error), 6);
  EXPECT_EQ(FileLength(root_ + "/missing", error), -1);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(ReadWholeFile(root_ + "/missing", read), ENOENT);
  EXPECT_EQ(ReadWholeFile(root_ + "/NO/SUCH/DIR/F.BIN", read), ENOTDIR);  // "Path not found"
  EXPECT_EQ(ReadAt(root_ + "/NODIR/F.BIN", 0, 1, read), ENOTDIR);
  // A directory or a pipe named by mistake fails at once instead of hanging.
  EXPECT_EQ(ReadWholeFile(root_, read), EISDIR);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(root_ + "/PIPE", read), ENODEV);
}

}  // namespace
}  // namespace gatehouse::platform
