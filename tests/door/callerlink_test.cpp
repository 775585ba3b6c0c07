// A CallerLink of its own per test, on a socket pair: the link says what happened on the line
// and leaves the call to act on it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "door/call.h"
#include "door/link.h"
#include "fixtures.h"
#include "platform/keyboard.h"

namespace gatehouse {
namespace {

// A link of its own on one end of a socket pair with small buffers; the test is the peer.
struct LinkOnSocket {
  int fds[2] = {-1, -1};
  CallerLink link;

  LinkOnSocket() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    link.Attach(fds[0]);
  }
  ~LinkOnSocket() {
    link.Detach();
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void PeerCloses() {
    close(fds[1]);
    fds[1] = -1;
  }
  // Everything the peer can read now.
  std::string PeerReads() {
    std::string got;
    char buf[4096];
    pollfd p{fds[1], POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      ssize_t n = read(fds[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

using CallerLinkTest = testing::DoorTest;

TEST_F(CallerLinkTest, SendsAndReadsReportWhatHappenedOnTheLine) {
  struct Case {
    const char* what;
    bool peerCloses;
    std::string sent;
    LinkEvent sending, reading;
  };
  const Case cases[] = {
      {"a peer that reads", false, "hello", LinkEvent::NONE, LinkEvent::NONE},
      {"a peer that stopped reading", false, std::string(1 << 20, 'x'), LinkEvent::OUTPUT_STALLED, LinkEvent::NONE},
      {"a peer that hung up", true, "hello", LinkEvent::CARRIER_LOST, LinkEvent::CARRIER_LOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkOnSocket line;
    if (c.peerCloses) line.PeerCloses();
    EXPECT_EQ(line.link.Send(c.sent), c.sending);
    EXPECT_EQ(line.link.Receive(), c.reading);
    EXPECT_EQ(line.link.SignalRaised(), c.peerCloses);
    EXPECT_EQ(line.link.Descriptor() < 0, c.peerCloses);
    if (c.sending == LinkEvent::NONE) EXPECT_EQ(line.PeerReads(), c.sent);
  }
}

// Held-up output stays in the link, in order, until the line takes it again; nothing of it
// ends the process, and the time it was held up is the link's to tell.
TEST_F(CallerLinkTest, StalledOutputGoesOnOnceThePeerReads) {
  LinkOnSocket line;
  const std::string sent = std::string(1 << 18, 'x') + "the end";
  ASSERT_EQ(line.link.Send(sent), LinkEvent::OUTPUT_STALLED);
  EXPECT_EQ(line.link.Flush(), LinkEvent::OUTPUT_STALLED);  // after a second's wait
  EXPECT_GE(line.link.StalledSeconds(), 0.9);
  std::string got;
  for (LinkEvent e = LinkEvent::OUTPUT_STALLED; e == LinkEvent::OUTPUT_STALLED; e = line.link.Flush())
    got += line.PeerReads();
  got += line.PeerReads();
  EXPECT_EQ(got, sent);
  EXPECT_EQ(line.link.StalledSeconds(), 0);
}

TEST_F(CallerLinkTest, AHangUpWhileReadingIsReportedOnceAndEndsNothing) {
  LinkOnSocket line;
  ASSERT_EQ(write(line.fds[1], "ab", 2), 2);
  EXPECT_EQ(line.link.ReadKey(platform::CallerText::CP437), 'a');
  line.PeerCloses();
  EXPECT_EQ(line.link.ReadKey(platform::CallerText::CP437), 'b');  // typed before the hang-up
  EXPECT_FALSE(line.link.InputWaiting());
  EXPECT_TRUE(line.link.NoCarrier());
  EXPECT_TRUE(line.link.SignalPending());  // armed by Attach
  line.link.TakeSignal();
  EXPECT_FALSE(line.link.SignalPending());
  EXPECT_EQ(line.link.Send("gone"), LinkEvent::CARRIER_LOST);
}

}  // namespace
}  // namespace gatehouse
