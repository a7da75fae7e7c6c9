/*
 * Checks writing to a file descriptor against real pipes: one that fills up while a thread drains
 * it, and one whose reader is gone.
 */
#include "terminal/fd_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace vif {
namespace {

// A test that closes an end early must set it to -1, or the destructor closes that number a second
// time.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  int read_end() const { return fds[0]; }
  int write_end() const { return fds[1]; }
};

std::string ReadAll(int fd) {
  std::string all;
  char buf[4096];
  // Read returns 0 only once the write end is closed, so this loop lasts until then.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  return all;
}

TEST(FdOutput, WritesEverythingThroughAFullNonBlockingPipe) {
  Pipe p;
  // Far more than a pipe holds, so writes come back short or would block.
  std::string frame;
  for (int i = 0; frame.size() < 1'000'000; ++i) frame += "\033[" + std::to_string(i % 50 + 1) + ";1H\xE2\x96\x88";
  ASSERT_EQ(fcntl(p.write_end(), F_SETFL, O_NONBLOCK), 0);

  std::string received;
  // The reader must run before the first write, as the pipe cannot hold the whole frame.
  std::thread reader([&] { received = ReadAll(p.read_end()); });
  FdOutput out(p.write_end());
  out.Write(frame, 0);
  out.Write("end", 1);
  EXPECT_TRUE(out.ok());
  // Without this close the reader never sees the end and join waits forever.
  close(p.fds[1]);
  p.fds[1] = -1;
  reader.join();
  EXPECT_EQ(received, frame + "end");
}

TEST(FdOutput, StopsWhenTheTerminalIsGone) {
  Pipe p;
  close(p.fds[0]);
  p.fds[0] = -1;
  // By default SIGPIPE would end the test process; ignored, the write fails with EPIPE instead.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  FdOutput out(p.write_end());
  out.Write("lost", 0);
  std::signal(SIGPIPE, old_handler);
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.error(), EPIPE);
  out.Write("dropped", 1);  // no further attempt, no crash
  EXPECT_EQ(out.error(), EPIPE);
}

}  // namespace
}  // namespace vif
