#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tempdir.h"

namespace gatehouse::platform {
namespace {

// True when another process could take the lock on the file now.
bool LockIsFree(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  bool free = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// Another node: takes the lock with a file of its own handed in, says so on the pipe, then
// either removes the waiter's file (as a holder that entered it does) or lets go at once, and
// keeps the lock until the test writes to it.
pid_t OtherNode(const testing::TempDir& dir, const std::string& waitersFile, bool enterIt, int said[2],
                int told[2]) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  FileLock lock(dir.Path("T.LCK"), dir.Path("theirs"));
  char c = lock.error() == 0 && !lock.handedInGone() ? 'h' : 'x';
  (void)!write(said[1], &c, 1);
  if (!enterIt) _exit(0);
  usleep(20000);  // the waiter is waiting by now as a rule; the result is the same if not
  unlink(waitersFile.c_str());
  (void)!read(told[0], &c, 1);
  _exit(0);
}

// A node that hands a file in waits until the lock is free or its file has been removed by
// the holder, whichever comes first, and is told which.
TEST(FileLockTest, WaitEndsWithTheLockOrWithTheHandedInFileGone) {
  for (bool enterIt : {true, false}) {
    SCOPED_TRACE(enterIt ? "the holder removes the waiter's file" : "the holder lets go");
    testing::TempDir dir;
    dir.Write("theirs", "x");
    dir.Write("mine", "y");
    int said[2], told[2];
    ASSERT_EQ(pipe(said), 0);
    ASSERT_EQ(pipe(told), 0);
    pid_t other = OtherNode(dir, dir.Path("mine"), enterIt, said, told);
    ASSERT_GE(other, 0);
    char c = 0;
    ASSERT_EQ(read(said[0], &c, 1), 1);
    ASSERT_EQ(c, 'h') << "the other node could not take a free lock";
    {
      FileLock lock(dir.Path("T.LCK"), dir.Path("mine"));
      EXPECT_EQ(lock.error(), 0);
      EXPECT_EQ(lock.handedInGone(), enterIt);
      // Gone means the lock was never taken: the holder still has it. (Looked at only then: a
      // lock of this process's own would be let go by the look.)
      if (enterIt) {
        EXPECT_FALSE(LockIsFree(dir.Path("T.LCK")));
      }
    }
    (void)!write(told[1], "q", 1);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(LockIsFree(dir.Path("T.LCK"))) << "the lock outlived its holders";
    for (int fd : {said[0], said[1], told[0], told[1]}) close(fd);
  }
}

}  // namespace
}  // namespace gatehouse::platform
