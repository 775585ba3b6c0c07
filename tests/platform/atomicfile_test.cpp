#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tempdir.h"

namespace gatehouse::platform {
namespace {

// True when another process could take the lock on the file now. (Only asked while this
// process holds no lock of its own on it: closing the look's descriptor would drop it.)
bool LockIsFree(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  bool free = fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
  if (fd >= 0) close(fd);
  return free;
}

std::vector<std::string> Texts(const std::vector<TurnLock::HandIn>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(record.text);
  return texts;
}

// Another node: takes the turn with a record of its own, says so on the pipe, then either
// does the waiter's record (marks it done, as a holder that entered it does) and keeps the
// turn until the test writes to it, or lets go at once without doing anything.
pid_t OtherNode(const testing::TempDir& dir, bool doIt, int said[2], int told[2]) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  {
    TurnLock turn(dir.Path("T.LCK"), "theirs");
    char c = turn.error() == 0 && turn.held() ? 'h' : 'x';
    (void)!write(said[1], &c, 1);
    if (doIt) {
      for (int tries = 0; tries < 5000; ++tries) {
        std::vector<TurnLock::HandIn> waiting = turn.Waiting();
        std::erase_if(waiting, [](const TurnLock::HandIn& h) { return h.text != "mine"; });
        if (!waiting.empty()) {
          turn.MarkDone(waiting);
          break;
        }
        usleep(1000);
      }
      (void)!read(told[0], &c, 1);
    }
  }
  _exit(0);
}

// A node that hands a record in waits until the turn is free or its record has been done by
// the holder, whichever comes first, and is told which; a record the holder left undone is
// the next holder's, beside its own.
TEST(TurnLockTest, WaitEndsWithTheTurnOrWithTheRecordDone) {
  for (bool doIt : {true, false}) {
    SCOPED_TRACE(doIt ? "the holder does the waiter's record" : "the holder lets go");
    testing::TempDir dir;
    int said[2], told[2];
    ASSERT_EQ(pipe(said), 0);
    ASSERT_EQ(pipe(told), 0);
    pid_t other = OtherNode(dir, doIt, said, told);
    ASSERT_GE(other, 0);
    char c = 0;
    ASSERT_EQ(read(said[0], &c, 1), 1);
    ASSERT_EQ(c, 'h') << "the other node could not take a free turn";
    {
      TurnLock turn(dir.Path("T.LCK"), "mine");
      EXPECT_EQ(turn.error(), 0);
      EXPECT_EQ(turn.done(), doIt);
      EXPECT_EQ(turn.held(), !doIt);
      if (doIt) {
        EXPECT_FALSE(LockIsFree(dir.Path("T.LCK"))) << "done, yet the holder had let go";
      } else {
        EXPECT_EQ(Texts(turn.Waiting()), (std::vector<std::string>{"theirs", "mine"}));
      }
    }
    (void)!write(told[1], "q", 1);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(LockIsFree(dir.Path("T.LCK"))) << "the lock outlived its holders";
    for (int fd : {said[0], said[1], told[0], told[1]}) close(fd);
  }
}

// What a holder is given from the lock file: records waiting, in order; never one done, one
// cut short by its node's death (with or without its line end), or anything that is no
// record. A record done or taken back is never given to anyone again.
TEST(TurnLockTest, HolderIsGivenTheWaitingRecordsOnce) {
  testing::TempDir dir;
  dir.Write("T.LCK",
            "\r\n+abcdefgh  300 ,LEFT BEHIND\x1e\r\n"
            "\r\n-ijklmnop  400 ,ALREADY DONE\x1e\r\n"
            "\r\nnot a record\r\n"
            "\r\n+yzABCDEF  999 ,CUT SHORT BUT ENDED\r\n"
            "\r\n+qrstuvwx  512 ,CUT SH");
  {
    TurnLock turn(dir.Path("T.LCK"), " 100 ,ME");
    ASSERT_EQ(turn.error(), 0);
    ASSERT_TRUE(turn.held());
    EXPECT_FALSE(turn.done());
    std::vector<TurnLock::HandIn> waiting = turn.Waiting();
    EXPECT_EQ(Texts(waiting), (std::vector<std::string>{" 300 ,LEFT BEHIND", " 100 ,ME"}));
    EXPECT_TRUE(turn.Waiting().empty()) << "a record given twice";
    turn.MarkDone(waiting);
  }
  {
    TurnLock turn(dir.Path("T.LCK"), " 7 ,TAKEN BACK");
    ASSERT_TRUE(turn.held());
    EXPECT_EQ(Texts(turn.Waiting()), (std::vector<std::string>{" 7 ,TAKEN BACK"}));
    turn.Withdraw();
  }
  EXPECT_EQ(TurnLock(dir.Path("T.LCK"), "two\r\nlines").error(), EINVAL);
  EXPECT_EQ(TurnLock(dir.Path("T.LCK"), "an end mark \x1e").error(), EINVAL);
  TurnLock turn(dir.Path("T.LCK"), " 8 ,NEXT");
  EXPECT_EQ(Texts(turn.Waiting()), (std::vector<std::string>{" 8 ,NEXT"}));
}

// A lock file grown long is emptied by the holder that leaves every record in it done, and
// only then.
TEST(TurnLockTest, LongLockFileIsEmptiedOnceNothingWaits) {
  testing::TempDir dir;
  const std::string longDone = "\r\n-abcdefgh  1 ," + std::string(70 * 1024, 'x') + "\x1e\r\n";
  dir.Write("T.LCK", longDone + "\r\n+ijklmnop  2 ,WAITING\x1e\r\n");
  {
    TurnLock turn(dir.Path("T.LCK"), " 3 ,ME");
    ASSERT_TRUE(turn.held());
    std::vector<TurnLock::HandIn> waiting = turn.Waiting();
    ASSERT_EQ(waiting.size(), 2u);
    waiting.erase(waiting.begin());  // the waiting node's record is left undone
    turn.MarkDone(waiting);
  }
  EXPECT_GT(dir.Read("T.LCK").size(), longDone.size()) << "emptied with a record still waiting";
  {
    TurnLock turn(dir.Path("T.LCK"), " 4 ,ME AGAIN");
    turn.MarkDone(turn.Waiting());
  }
  EXPECT_EQ(dir.Read("T.LCK"), "");
}

}  // namespace
}  // namespace gatehouse::platform
