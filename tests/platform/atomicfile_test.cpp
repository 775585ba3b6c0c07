#include "platform/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/signals.h"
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

// A lock file as the door makes it: its user's alone.
void WriteLock(const testing::TempDir& dir, const std::string& bytes) {
  dir.Write("T.LCK", bytes);
  chmod(dir.Path("T.LCK").c_str(), 0600);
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
  WriteLock(dir,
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
  WriteLock(dir, longDone + "\r\n+ijklmnop  2 ,WAITING\x1e\r\n");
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

// Only the door's user may take the turn: a lock file that another user owns, or that others
// may write, is refused before anything is handed in; one of the user's own that others may
// only read (an older door made it 644) is made the user's alone and used; a new one is the
// user's alone whatever the umask.
TEST(TurnLockTest, LockFileOthersCouldOpenIsRefusedOrMadeOwnersOnly) {
  struct Case {
    const char* what;
    mode_t mode;
    bool otherOwner;
    off_t length;  // sparse: no disk is used for it
    TurnLock::Outcome outcome;
  };
  const Case cases[] = {
      {"the door's alone", 0600, false, 0, TurnLock::Outcome::HELD},
      {"readable by all", 0644, false, 0, TurnLock::Outcome::HELD},
      {"readable by its group", 0640, false, 0, TurnLock::Outcome::HELD},
      {"writable by all", 0602, false, 0, TurnLock::Outcome::REFUSED},
      {"writable by its group", 0620, false, 0, TurnLock::Outcome::REFUSED},
      {"another user's", 0600, true, 0, TurnLock::Outcome::REFUSED},
      {"longer than any the door makes", 0600, false, off_t{4} << 30, TurnLock::Outcome::REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
    testing::TempDir dir;
    WriteLock(dir, "");
    chmod(dir.Path("T.LCK").c_str(), c.mode);
    ASSERT_EQ(truncate(dir.Path("T.LCK").c_str(), c.length), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown(dir.Path("T.LCK").c_str(), 65534, 65534), 0);
    }
    TurnLock turn(dir.Path("T.LCK"), " 1 ,ME");
    EXPECT_EQ(turn.outcome(), c.outcome) << turn.why();
    if (c.outcome == TurnLock::Outcome::REFUSED) {
      EXPECT_NE(turn.why(), "");
      EXPECT_EQ(std::filesystem::file_size(dir.Path("T.LCK")), static_cast<uintmax_t>(c.length))
          << "handed in to a file that is refused";
    } else {
      struct stat st {};
      ASSERT_EQ(stat(dir.Path("T.LCK").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(turn.madeOwnersOnlyFrom(), c.mode == 0600 ? 0u : static_cast<unsigned>(c.mode));
    }
  }
  testing::TempDir dir;
  mode_t mask = umask(0);
  { TurnLock turn(dir.Path("T.LCK"), " 1 ,ME"); }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("T.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Someone holds the turn (a read lock is enough, from anyone who can open the file): the
// wait ends at its limit, naming the holder, or at once on SIGHUP or SIGTERM; either way the
// record stays handed in for the next holder.
TEST(TurnLockTest, WaitForATurnHeldByAnotherEnds) {
  InstallLineSignals();
  for (int signal : {0, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "the limit" : strsignal(signal));
    ClearHangup();
    testing::TempDir dir;
    WriteLock(dir, "");
    int said[2], told[2];
    ASSERT_EQ(pipe(said), 0);
    ASSERT_EQ(pipe(told), 0);
    const pid_t parent = getpid();
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      int fd = open(dir.Path("T.LCK").c_str(), O_RDONLY);
      struct flock first {};
      first.l_type = F_RDLCK;
      first.l_whence = SEEK_SET;
      first.l_len = 1;
      char c = fd >= 0 && fcntl(fd, F_SETLK, &first) == 0 ? 'h' : 'x';
      (void)!write(said[1], &c, 1);
      // The signal comes once the waiter's record is in, so it lands in the wait. (Read through
      // the locked descriptor: closing any other would let go of the lock.)
      char bytes[64] = {};
      while (signal != 0 && std::string(bytes, sizeof bytes).find("ME") == std::string::npos) {
        usleep(1000);
        (void)!pread(fd, bytes, sizeof bytes, 0);
      }
      if (signal != 0) kill(parent, signal);
      (void)!read(told[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(said[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');
    TurnLock::Outcome outcome;
    std::string why;
    {
      TurnLock turn(dir.Path("T.LCK"), " 5 ,ME", signal == 0 ? 0.3 : 60);
      outcome = turn.outcome();
      why = turn.why();
    }
    (void)!write(told[1], "x", 1);
    waitpid(holder, nullptr, 0);
    for (int fd : {said[0], said[1], told[0], told[1]}) close(fd);
    if (signal == 0) {
      EXPECT_EQ(outcome, TurnLock::Outcome::TIMED_OUT);
      EXPECT_NE(why.find("process " + std::to_string(holder)), std::string::npos) << why;
    } else {
      EXPECT_EQ(outcome, TurnLock::Outcome::HUNG_UP);
    }
    TurnLock next(dir.Path("T.LCK"), " 6 ,NEXT");
    ASSERT_TRUE(next.held());
    EXPECT_EQ(Texts(next.Waiting()), (std::vector<std::string>{" 5 ,ME", " 6 ,NEXT"}));
    next.Withdraw();
  }
  ClearHangup();
}

}  // namespace
}  // namespace gatehouse::platform
