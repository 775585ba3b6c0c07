// Read-modify-write of files that several nodes share: turns at a lock held across processes
// for the whole update, and deletion. The replacement itself is ReplaceFile (platform/files.h),
// which renames a finished new file over the old one, so readers never see half a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::platform {

// Turns at an update of files that several nodes share, under a lock file (created when
// missing, never deleted, so every process locks the same file). A node hands in what it
// wants done as a record appended to the lock file, then waits: either it gets the lock and
// does the work of every record waiting (its own among them), or the holder before it does
// its work and marks its record done. Nodes that arrive together wait for one or two turns,
// not for one turn each, and the hand-ins make no new files: a turn that waits for the disk
// waits for nothing they did. The kernel drops the lock when its process ends, however it
// ends; a record whose node died is done by the next holder.
//
// Only the door's user may hold the turn: the lock file is created for that user alone, and
// one that belongs to someone else or that other users may read or write (anyone who can open
// it can lock it) is refused before anything is handed in. The wait always ends: at once on
// SIGHUP or SIGTERM, and after a bounded time; either way the record stays handed in, for the
// next holder to do.
//
// A record is a line of its own: "+" ("-" once done), eight random letters and digits, a
// blank, the text, the end mark 0x1E and CR LF; a line without the end mark (a record cut
// short) is passed over. Nodes append side by side, except on a file system shared over the
// network, where they append one at a time. A holder that leaves with every record done
// empties the lock file once it has grown past 64 KiB. A process has one at a time: closing
// any descriptor of a file lets go of the process's locks on it.
class TurnLock {
 public:
  // A record still waiting, where it starts in the lock file, and its text.
  struct HandIn {
    int64_t offset = 0;
    std::string text;
  };

  // How the wait ended.
  enum class Outcome {
    HELD,       // the turn is this node's (its record may be done already: done())
    DONE,       // a holder did the record; the turn was not needed
    FAILED,     // the lock file could not be opened or the record not handed in: error()
    REFUSED,    // the lock file is another user's, others may write it, or it is overlong: why()
    HUNG_UP,    // SIGHUP or SIGTERM came during the wait; the record stays handed in (unless it
                // came while the record was being handed in)
    TIMED_OUT,  // another held the turn past the wait's limit (why() says who); the record stays
  };

  // No update holds the turn for anything like this long: a holder that does is stuck, or
  // someone is holding the turn to stop the others.
  static constexpr double WAIT_LIMIT_SECONDS = 10;

  // Hands the text in (one line, no control bytes: EINVAL otherwise) and waits until the lock
  // is held or a holder has marked the record done, for at most waitLimitSeconds.
  TurnLock(std::string_view lockPath, std::string_view text, double waitLimitSeconds = WAIT_LIMIT_SECONDS);
  ~TurnLock();
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // 0 unless the hand-in or the wait failed, otherwise its errno value.
  int error() const { return error_; }
  // For REFUSED and TIMED_OUT, in words for the sysop's log.
  const std::string& why() const { return why_; }
  bool held() const { return outcome_ == Outcome::HELD; }
  bool done() const { return done_; }
  // The mode the lock file had when others could read it but not write it (an older door made
  // it 644): it is the door user's own, so it was made 600 before anything was handed in; 0
  // when it was left as it was. A descriptor someone opened before that can hold the turn
  // only until the wait's limit.
  unsigned madeOwnersOnlyFrom() const { return madeOwnersOnlyFrom_; }

  // For the holder: the records waiting that it has not been given yet, in the order they
  // came (call again for those handed in since). A record still being written is left for
  // a later look. When the first look finds records of other nodes beside the holder's own,
  // it waits while more keep arriving (until none has come for 0.3 ms, 1 ms at most), so
  // that one turn serves the nodes that finish together.
  std::vector<HandIn> Waiting();
  // For the holder, once the work of the records is safe: marks them done. Their nodes learn
  // it when the holder lets go (at destruction), which wakes every waiting node.
  void MarkDone(const std::vector<HandIn>& records);
  // Takes this node's own record back (a failed visit leaves nothing to be done later).
  void Withdraw();

 private:
  int AppendRecord(std::string_view text);
  void Look(std::vector<HandIn>& found);
  std::string OwnPath() const;  // the lock file, through this process's descriptor
  bool OwnRecordDone();
  void EmptyWhenAllDone();

  Outcome Enter(std::string_view lockPath, std::string_view text, double waitLimitSeconds);
  bool Refused();

  int fd_ = -1;
  int error_ = 0;
  std::string why_;
  unsigned madeOwnersOnlyFrom_ = 0;
  bool done_ = false;
  int64_t ownOffset_ = -1;
  std::string ownRecord_;
  int64_t scanned_ = 0;  // the holder has been given the records before this offset
  Outcome outcome_;      // last: Enter, which gives it, works on the members before it
};

// Deletes the file (found as ResolveExisting finds it). Returns 0 or an errno value.
int RemoveFile(std::string_view path);

}  // namespace gatehouse::platform
