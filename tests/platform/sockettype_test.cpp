/*
 * Opens descriptors of many sorts on the running system and checks the kind JudgeDescriptor gives
 * each. Keep records a descriptor and hands it back, so a test can open and judge in one
 * expression, and TearDown closes the recorded ones even after an ASSERT has left the test early.
 */
#include "platform/sockettype.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gatehouse::platform {
namespace {

// Every descriptor a test opens is closed at its end.
class Descriptors : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : open_) close(fd);
  }
  // A failed open fails the test but is still returned, so the surrounding call runs on with -1.
  // What is stored here is closed by TearDown, so the test must not close it as well.
  int Keep(int fd) {
    EXPECT_GE(fd, 0);
    if (fd >= 0) open_.push_back(fd);
    return fd;
  }
  std::vector<int> open_;
};

TEST_F(Descriptors, PipesTerminalsFilesAndDevices) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Keep(fds[0]);
  Keep(fds[1]);
  EXPECT_EQ(JudgeDescriptor(fds[0]), DescriptorKind::PIPE);
  EXPECT_EQ(JudgeDescriptor(fds[1]), DescriptorKind::PIPE);

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Keep(master);
  Keep(slave);
  EXPECT_EQ(JudgeDescriptor(slave), DescriptorKind::TERMINAL);
  EXPECT_EQ(JudgeDescriptor(master), DescriptorKind::TERMINAL);

  EXPECT_EQ(JudgeDescriptor(Keep(open("/dev/null", O_RDWR))), DescriptorKind::CHARACTER_DEVICE);
  EXPECT_EQ(JudgeDescriptor(Keep(open("/", O_RDONLY | O_DIRECTORY))), DescriptorKind::OTHER);

  // The FILE owns its descriptor and fclose closes it, so it is not given to Keep.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(JudgeDescriptor(fileno(file)), DescriptorKind::REGULAR_FILE);
  std::fclose(file);

  char directory[] = "/tmp/sockettype-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string fifo = std::string(directory) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With O_RDWR a FIFO opens on Linux without another process at the far end.
  EXPECT_EQ(JudgeDescriptor(Keep(open(fifo.c_str(), O_RDWR | O_NONBLOCK))), DescriptorKind::PIPE);
  unlink(fifo.c_str());
  rmdir(directory);
}

TEST_F(Descriptors, NotOpen) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // Closed by hand, so Keep is not used. Nothing is opened before the check, or the same number
  // could be valid again.
  close(fd);
  EXPECT_EQ(JudgeDescriptor(fd), DescriptorKind::NOT_OPEN);
  EXPECT_EQ(JudgeDescriptor(-1), DescriptorKind::NOT_OPEN);
}

TEST_F(Descriptors, UnixSocketsOfEitherType) {
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, type, 0, fds), 0);
    Keep(fds[0]);
    Keep(fds[1]);
    EXPECT_EQ(JudgeDescriptor(fds[0]), DescriptorKind::UNIX_SOCKET);
    EXPECT_EQ(JudgeDescriptor(fds[1]), DescriptorKind::UNIX_SOCKET);
  }
}

TEST_F(Descriptors, TcpConnectionOnLoopbackBothEnds) {
  int listener = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free one; getsockname below writes it into address for connect
  // to use.
  address.sin_port = 0;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  int client = Keep(socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes the connection in the listen queue, so one thread can connect first and
  // accept afterwards.
  int accepted = Keep(accept(listener, nullptr, nullptr));
  EXPECT_EQ(JudgeDescriptor(accepted), DescriptorKind::TCP_SOCKET);
  EXPECT_EQ(JudgeDescriptor(client), DescriptorKind::TCP_SOCKET);

  // A datagram socket of the same family is not a telnet line.
  EXPECT_EQ(JudgeDescriptor(Keep(socket(AF_INET, SOCK_DGRAM, 0))), DescriptorKind::OTHER_SOCKET);
}

TEST_F(Descriptors, TcpOverIpv6) {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) GTEST_SKIP() << "no IPv6 on this machine";
  // Recorded only after the skip, since Keep would count a machine without IPv6 as a failure.
  Keep(fd);
  // The socket is neither bound nor connected: its family and type are enough.
  EXPECT_EQ(JudgeDescriptor(fd), DescriptorKind::TCP_SOCKET);
}

}  // namespace
}  // namespace gatehouse::platform
