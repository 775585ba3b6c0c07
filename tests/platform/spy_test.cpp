/*
 * Runs a spy server, which shows a door's screen to viewers, against clients on Unix sockets, with
 * a forked child where another user is needed. The test plays the door: it changes the screen,
 * calls DoorTurn and only then reads on the viewer's side. Raw sockets check exact bytes and
 * hang-ups, while SpyClient checks the rebuilt screen and the keys sent back. The fixture's
 * server, screen and directories are shared by all steps of a test.
 */
#include "platform/spy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/spyclient.h"
#include "platform/wait.h"
#include "spyfixture.h"
#include "tempdir.h"

namespace gatehouse::platform {
namespace {

using gatehouse::testing::TempDir;
using namespace std::string_literals;

constexpr int NODE = SPY_TEST_NODE;

// The structure starts zeroed and the copy stops one byte short of sun_path, so the path is
// terminated at any length; a longer one is cut.
sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Goes around SpyClient so that a test sees the bytes as sent. Returns -1 when the connection
// fails; otherwise the caller has to close the descriptor.
int RawConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = Address(path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything waiting on the descriptor now.
std::string Drain(int fd) {
  std::string out;
  char buffer[65536];
  // recv gives -1 when nothing is waiting and 0 when the peer has closed. Both end the loop, so an
  // empty result does not tell them apart.
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// A socket file that nobody listens on, as a killed door leaves it.
void LeaveStaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = Address(path);
  // bind creates the file and fails if the path already exists; closing the socket does not remove
  // it, which is what makes it stale.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// Rows and columns count from 1. ASSERT leaves this function at the first differing cell instead
// of reporting a whole screen of them, but the calling test goes on.
void ExpectSameScreen(const TextScreen& seen, const TextScreen& door) {
  for (int row = 1; row <= TextScreen::ROWS; ++row)
    for (int column = 1; column <= TextScreen::COLUMNS; ++column)
      ASSERT_EQ(seen.At(row, column), door.At(row, column)) << "row " << row << " column " << column;
  EXPECT_EQ(seen.CursorRow(), door.CursorRow());
  EXPECT_EQ(seen.CursorColumn(), door.CursorColumn());
  EXPECT_EQ(seen.CursorVisible(), door.CursorVisible());
}

TEST_F(SpyTest, NewViewerGetsTheWholeScreenThenOnlyDifferences) {
  int fd = RawConnect(server.SocketPath());
  ASSERT_GE(fd, 0);
  DoorTurn();
  EXPECT_EQ(server.ViewerCount(), 1u);
  // A single turn both accepts the viewer and sends the three messages, in this order.
  EXPECT_EQ(Drain(fd), EncodeHello() + EncodeWholeScreen(screen) + EncodeCursor(CursorOf(screen)));

  DoorTurn();
  EXPECT_EQ(Drain(fd), "") << "nothing changed, nothing sent";

  screen.Put(10, 40, {'X', 0x0C});
  DoorTurn();
  // Traced: type C, length 5 with the low byte first, row 10, column 40, a run of one cell, then
  // the character and its attribute: 3 bytes of header and 5 of content. The s suffix keeps the
  // zero byte, where a plain C string would end.
  EXPECT_EQ(Drain(fd), "C\x05\x00\x0a\x28\x01X\x0C"s) << "one cell costs eight bytes";

  screen.MoveCursor(5, 6);
  DoorTurn();
  // Type U, length 3, then row 5 and column 6. No cell changed, so no C message comes with it.
  EXPECT_EQ(Drain(fd), "U\x03\x00\x05\x06\x01"s);
  close(fd);
}

TEST_F(SpyTest, ViewerSeesAllRowsAndTypesAsTheLocalKeyboard) {
  SpyClient client;
  ASSERT_TRUE(Attach(client));
  EXPECT_TRUE(client.TakeChanged());
  ExpectSameScreen(client.Screen(), screen);

  screen.Write("\x1b[5;33mhunt");
  screen.Put(25, 1, {0xB0, 0x1E});
  screen.SetScrollRegion(1, 25);
  screen.MoveCursor(25, 2);
  DoorTurn();
  ASSERT_TRUE(client.Receive());
  ExpectSameScreen(client.Screen(), screen);

  const std::string keys[] = {"w", "\r", "\x1b", "\b", ExtendedKey(SCAN_UP), ExtendedKey(SCAN_HOME),
                              ExtendedKey(SCAN_F1 + 2), ExtendedKey(SCAN_F1 + 9), AltKey('n'), AltKey('x')};
  for (const std::string& key : keys) ASSERT_TRUE(client.SendKey(key));
  // SendKey takes one key at a time: "two" is three letters, and the empty ReadKey at the end
  // shows that none of them got through.
  EXPECT_FALSE(client.SendKey("two"));
  // All keys were sent before the first is read, so they must arrive whole, apart from each other
  // and in order.
  for (const std::string& key : keys) EXPECT_EQ(server.ReadKey(), key);
  EXPECT_EQ(server.ReadKey(), "");
}

TEST_F(SpyTest, SeveralViewersWatchOneNodeAndALateOneGetsEverything) {
  SpyClient first, second;
  ASSERT_TRUE(Attach(first));
  ASSERT_TRUE(Attach(second));
  EXPECT_EQ(server.ViewerCount(), 2u);

  screen.Write("GUESS");
  DoorTurn();
  ASSERT_TRUE(first.Receive());
  ASSERT_TRUE(second.Receive());
  ExpectSameScreen(first.Screen(), screen);
  ExpectSameScreen(second.Screen(), screen);

  SpyClient late;
  // Joins after GUESS went out to the others, so differences alone could not give it this screen.
  ASSERT_TRUE(Attach(late));
  ExpectSameScreen(late.Screen(), screen);

  ASSERT_TRUE(first.SendKey("a"));
  ASSERT_TRUE(late.SendKey("b"));
  std::string typed = server.ReadKey();
  typed += server.ReadKey();
  // A connection keeps the order of its own keys only; between two viewers either may be read
  // first, so the test sorts them.
  std::sort(typed.begin(), typed.end());
  EXPECT_EQ(typed, "ab");
}

TEST_F(SpyTest, ViewerThatVanishesIsDroppedAndTheOthersCarryOn) {
  // SIGPIPE keeps its default here: a send without MSG_NOSIGNAL would end the test process.
  SpyClient stays;
  ASSERT_TRUE(Attach(stays));
  int killed = RawConnect(server.SocketPath());
  DoorTurn();
  ASSERT_EQ(server.ViewerCount(), 2u);
  close(killed);  // with the screen unread: the door's next send meets a reset

  screen.Write("still here");
  DoorTurn();
  // A second change forces a second send, so a viewer whose loss shows only then is also gone
  // before the count.
  screen.Write("!");
  DoorTurn();
  EXPECT_EQ(server.ViewerCount(), 1u);
  // A hung-up socket polls as readable until it is closed; left among the watched ones it would
  // make each wait return at once.
  EXPECT_FALSE(DescriptorReadable(server.Descriptor())) << "a viewer gone must not keep waking the door";
  ASSERT_TRUE(stays.Receive());
  ExpectSameScreen(stays.Screen(), screen);

  // Leaving leaves the call as it is: the door keeps its socket for the next viewer.
  stays.Close();
  DoorTurn();
  EXPECT_EQ(server.ViewerCount(), 0u);
  EXPECT_EQ(ListSpyNodes(dir), std::vector<int>{NODE});
}

TEST_F(SpyTest, SlowViewerNeverBlocksTheDoorAndCatchesUpAfterwards) {
  int slow = RawConnect(server.SocketPath());
  ASSERT_GE(slow, 0);
  // The viewer reads nothing during these rounds, so its socket buffer fills and the server has to
  // go on without it. A server that waited for room would hang the test here.
  const int ROUNDS = 2000;
  for (int round = 0; round < ROUNDS; ++round) {
    // Each round changes every cell, so each update is a whole screen.
    screen.ClearRows(1, 25, static_cast<uint8_t>(round % 2 == 0 ? 0x17 : 0x71));
    DoorTurn();
  }
  // The viewer wakes up and reads; the door sends what it still owes as it can.
  std::string received;
  // Each read frees buffer space and the turn after it may fill it again. The loop ends when a
  // read got nothing and the following turn brought nothing either; the limit of 1000 stops it if
  // data never ceases.
  for (int i = 0; i < 1000; ++i) {
    std::string more = Drain(slow);
    received += more;
    DoorTurn();
    if (more.empty() && !DescriptorReadable(slow)) break;
  }
  size_t whole = EncodeWholeScreen(screen).size();
  // The bound is 500 whole screens for 2000 published. A door that queued each update would send
  // about 2000.
  EXPECT_LT(received.size(), ROUNDS * whole / 4) << "the door queued updates for a viewer that did not read";

  TextScreen seen;
  SpyDecoder decoder;
  // Decodes the stream from its first byte: an update may be skipped but not cut off in the
  // middle, or the decoder would lose its place in the messages.
  decoder.Feed(received);
  while (std::optional<SpyMessage> m = decoder.Next()) ApplyRuns(seen, m->runs);
  EXPECT_FALSE(decoder.Broken());
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(seen.RowText(row), screen.RowText(row));
  EXPECT_EQ(seen.At(1, 1), screen.At(1, 1));
  close(slow);
}

TEST_F(SpyTest, SocketAndDirectoryAreOwnerOnly) {
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask 07777 includes the set-id and sticky bits, so those must be clear too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // lstat does not follow links, so a link to a socket would not pass the next check.
  ASSERT_EQ(lstat(server.SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A directory others may write in could hold anybody's socket: refused.
  std::string shared = temp.Path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  // mkdir's mode is cut down by the umask (0777 under 022 gives 0755), so chmod has to set the
  // write bits this check depends on.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  SpyServer other;
  std::string why;
  EXPECT_FALSE(other.Start(shared, 1, why));
  EXPECT_NE(why.find("other users"), std::string::npos) << why;
}

TEST_F(SpyTest, StaleSocketIsCleanedButALiveOneNeverStolen) {
  // A second door on the same node is turned away and the first keeps serving.
  SpyServer second;
  std::string why;
  EXPECT_FALSE(second.Start(dir, NODE, why));
  EXPECT_NE(why.find("another door"), std::string::npos) << why;
  SpyClient client;
  ASSERT_TRUE(Attach(client));

  // Something else in the socket's place stays.
  temp.Write("spy/node4.sock", "sysop's file");
  EXPECT_FALSE(second.Start(dir, 4, why));
  EXPECT_EQ(temp.Read("spy/node4.sock"), "sysop's file");

  // A killed door's socket is replaced by the next door, and dropped from the list.
  LeaveStaleSocket(SpySocketPath(dir, 5));
  LeaveStaleSocket(SpySocketPath(dir, 6));
  // Listing also cleans up: both stale files, 5 and 6, are removed by this call.
  EXPECT_EQ(ListSpyNodes(dir), std::vector<int>{NODE});
  EXPECT_NE(access(SpySocketPath(dir, 6).c_str(), F_OK), 0) << "the stale socket was left";
  // The listing took node 5's file away, so it is planted again; otherwise Start would find the
  // place empty and replace nothing.
  LeaveStaleSocket(SpySocketPath(dir, 5));
  ASSERT_TRUE(second.Start(dir, 5, why)) << why;
  EXPECT_EQ(ListSpyNodes(dir), (std::vector<int>{NODE, 5}));

  // A door that ends takes its socket with it, and its viewers learn it.
  server.Stop();
  // Receive returns false once the door has closed the connection. Node 5 belongs to `second` and
  // stays listed.
  EXPECT_FALSE(client.Receive());
  EXPECT_EQ(ListSpyNodes(dir), std::vector<int>{5});
  EXPECT_NE(access(SpySocketPath(dir, NODE).c_str(), F_OK), 0);
}

TEST_F(SpyTest, ViewerTurnsAwayADoorThatSpeaksNonsense) {
  // A listener that answers with a screen but never said who it is.
  std::string path = SpySocketPath(dir, 8);
  int fake = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = Address(path);
  ASSERT_EQ(bind(fake, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fake, 1), 0);
  SpyClient client;
  std::string why;
  // Connecting succeeds as soon as the listener's queue takes the viewer, before a byte has
  // arrived, so the missing hello can only show in Receive.
  ASSERT_TRUE(client.Connect(dir, 8, why)) << why;
  int door = accept(fake, nullptr, nullptr);
  std::string cells = EncodeWholeScreen(screen);
  // The cells are properly encoded, so only the missing hello is wrong with this stream.
  ASSERT_EQ(send(door, cells.data(), cells.size(), 0), static_cast<ssize_t>(cells.size()));
  EXPECT_FALSE(client.Receive());
  EXPECT_FALSE(client.Connected());
  close(door);
  close(fake);
}

// Runs as 'nobody' in a child: 0 when the door hung up without a byte, 10 when connect was
// refused by the file system, other numbers for anything else.
int ConnectAsNobody(const std::string& path, SpyServer& server) {
  passwd* nobody = getpwnam("nobody");
  // Negative results come from the parent: -1 for no such account, -2 for a child still running at
  // the end of the wait, -3 for one ended by a signal.
  if (nobody == nullptr) return -1;
  pid_t child = fork();
  if (child == 0) {
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(20);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = Address(path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(errno == EACCES ? 10 : 11);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) _exit(12);
    char byte;
    _exit(recv(fd, &byte, 1, 0) == 0 ? 0 : 13);
  }
  int status = 0;
  // The parent has to keep serving, as nobody else would answer the child. That is at most 100
  // turns of up to 50 ms, 5 seconds in all. WNOHANG gives 0 while the child is still running.
  for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    pollfd p{server.Descriptor(), POLLIN, 0};
    poll(&p, 1, 50);
    server.Service();
  }
  // If the loop has already collected the child, this call returns -1 and leaves status alone; 0
  // means it is still running.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST_F(SpyTest, AnotherUserIsTurnedAwayEvenWhenTheFileLetsThemIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  EXPECT_EQ(ConnectAsNobody(server.SocketPath(), server), 10) << "the socket's permissions let another user connect";

  // Permissions opened by mistake: the peer check still keeps them out.
  ASSERT_EQ(chmod(temp.Path().c_str(), 0711), 0);
  // Connecting needs search permission on both directories and write permission on the socket. If
  // one were missing, the file system would refuse first and the peer check would not be reached.
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  ASSERT_EQ(chmod(server.SocketPath().c_str(), 0666), 0);
  SpyClient sysop;
  ASSERT_TRUE(Attach(sysop));
  EXPECT_EQ(ConnectAsNobody(server.SocketPath(), server), 0) << "the other user got data or was kept waiting";
  // Only the sysop counts; the connection turned away left no viewer behind.
  EXPECT_EQ(server.ViewerCount(), 1u);
  screen.Write("x");
  DoorTurn();
  ASSERT_TRUE(sysop.Receive());
  ExpectSameScreen(sysop.Screen(), screen);
}

TEST(SpyPeers, ViewerTrustsItsOwnDoorsAndForRootThoseOfTheDirectorysOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir temp;
  ASSERT_EQ(chmod(temp.Path().c_str(), 0711), 0);
  std::string theirs = temp.Path("theirs"), shared = temp.Path("shared");
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);

  // The other user runs a door in their own directory and plants a socket in root's.
  int ready[2], done[2];
  // `ready` carries a byte once both sockets exist. `done` carries none: the parent closes its
  // end, and the child sees the hang-up in poll.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    // The child's own copy of the write end has to go, or the parent's close would never reach
    // done[0] as a hang-up.
    close(done[1]);
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(1);
    SpyServer door;
    std::string why;
    if (!door.Start(theirs, 1, why)) _exit(2);
    int planted = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = Address(SpySocketPath(shared, 2));
    if (bind(planted, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(planted, 4) != 0) _exit(3);
    chmod(SpySocketPath(shared, 2).c_str(), 0666);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    TextScreen screen;
    screen.Write("theirs");
    for (;;) {
      pollfd fds[2] = {{door.Descriptor(), POLLIN, 0}, {done[0], POLLIN, 0}};
      // Leaves on the parent's close, or after 5 idle seconds, so a test that failed early does
      // not leave the child running.
      if (poll(fds, 2, 5000) <= 0 || fds[1].revents != 0) break;
      door.Service();
      door.Publish(screen);
    }
    // _exit skips exit handlers and buffered output copied from the parent, and leaves the removal
    // of `temp` to it.
    _exit(0);
  }
  // While the parent holds a write end, a child that died early would leave the read below waiting
  // for ever; without it the read returns 0 and the assertion fails.
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  SpyClient client;
  std::string why;
  ASSERT_TRUE(client.Connect(theirs, 1, why)) << why;
  // The first screen may need several turns to arrive, so the loop waits until row 1 starts with
  // the word, at most 100 times.
  for (int i = 0; i < 100 && client.Screen().RowText(1).rfind("theirs", 0) != 0; ++i) {
    WaitForInputOrTimeout({client.Descriptor()}, 0.05);
    ASSERT_TRUE(client.Receive());
  }
  EXPECT_EQ(client.Screen().RowText(1).substr(0, 6), "theirs");

  SpyClient fooled;
  // Root owns this directory but the listener is the other user, so it is neither the viewer's own
  // door nor the directory owner's.
  EXPECT_FALSE(fooled.Connect(shared, 2, why));
  EXPECT_NE(why.find("another user"), std::string::npos) << why;

  close(done[1]);
  int status = -1;
  waitpid(child, &status, 0);
  // A raw status of 0 means a normal exit with code 0; codes 1 to 4 tell which step of the child
  // failed.
  EXPECT_EQ(status, 0);
  close(ready[0]);
}

}  // namespace
}  // namespace gatehouse::platform
