// How a run in a window ends when something goes wrong under it: its
// recording refused (the file-size limit, a full disk, a reader that quits)
// ends it as a terminal's or a headless run's does, and a window destroyed
// by another program ends it as a closed one does, with a line. And the
// scripted keys of --key type into it in real time.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/play.h"
#include "config.h"
#include "pty_terminal.h"
#include "window_child.h"
#include "xvfb.h"
#if VIF_TEST_HAVE_XTEST
#include "x_client.h"
#endif

namespace vif::test {
namespace {

#if VIF_HAVE_SDL2 && VIF_TEST_HAVE_XTEST

using namespace std::chrono_literals;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowEnds : public testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = XvfbServer::Start(why_not);
    if (!server_) GTEST_SKIP() << why_not;
    x_ = XClient::Open(server_->display());
    ASSERT_TRUE(x_) << "cannot open " << server_->display();
  }
  Window WaitForWindow(Child& child) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && child.Running()) {
      if (const Window w = x_->WindowOf(child.pid())) return w;
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }
  std::string TempName(const char* what) {
    const std::string name = testing::TempDir() + "vif-window-" + what + "-" + std::to_string(getpid());
    unlink(name.c_str());
    return name;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XClient> x_;
};

TEST_F(WindowEnds, ARecordingPastTheFileSizeLimitEndsWithTwoAndOneLineAndStaysWhole) {
  const std::string cast = TempName("limit.cast");
  Child child({"--window", "--scale", "1", "--record", cast}, server_->display(), "", [] {
    rlimit limit{4096, 4096};  // the header and the first screens fit, not the show
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(child.WaitExit(30s), kExitBadUse) << child.State();
  EXPECT_EQ(child.Stderr(), "vif-intro: cannot write the recording " + cast + ": File too large (the file-size limit)\n");
  EXPECT_EQ(WhatIsWrongWithTheRecording(Slurp(cast)), "");
  unlink(cast.c_str());
}

TEST_F(WindowEnds, ARecordingOnAFullDiskEndsWithTwoAndOneLine) {
  Child child({"--window", "--scale", "1", "--record", "/dev/full"}, server_->display());
  EXPECT_EQ(child.WaitExit(30s), kExitBadUse) << child.State();
  EXPECT_EQ(child.Stderr(), "vif-intro: cannot write the recording /dev/full: No space left on device\n");
}

TEST_F(WindowEnds, ARecordingWhoseReaderQuitsEndsWithTwoAndOneLine) {
  const std::string fifo = TempName("reader.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // the child's is no reader
  ASSERT_GE(reader, 0);
  Child child({"--window", "--scale", "1", "--record", fifo}, server_->display());
  ASSERT_NE(WaitForWindow(child), 0u) << child.State();
  // It reads the first lines, then quits.
  std::string got;
  char buffer[65536];
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (got.size() < 4096 && std::chrono::steady_clock::now() < until) {
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(reader);
  EXPECT_EQ(child.WaitExit(30s), kExitBadUse) << child.State();
  EXPECT_EQ(child.Stderr(), "vif-intro: cannot write the recording " + fifo +
                                ": Broken pipe (the program reading it has quit)\n");
  unlink(fifo.c_str());
}

TEST_F(WindowEnds, AWindowDestroyedByAnotherProgramEndsWith129AndOneLine) {
  Child child({"--window", "--scale", "1"}, server_->display());
  const Window w = WaitForWindow(child);
  ASSERT_NE(w, 0u) << child.State();
  std::this_thread::sleep_for(1500ms);  // well into the show
  x_->Destroy(w);
  EXPECT_EQ(child.WaitExit(5s), kExitWindowClosed) << child.State();
  EXPECT_EQ(child.Stderr(), "vif-intro: the window was destroyed by another program on the display\n");
}

TEST_F(WindowEnds, ScriptedKeysEndTheShowAndThenTheWindowWithNoOneTyping) {
  // Enter at 0 ms stops the sign at its first key test; the show ends some
  // 25 s in, and the x at 28 s dismisses the closing page.
  Child child({"--window", "--scale", "1", "--key", "0:\\r", "--key=28000:x"}, server_->display());
  ASSERT_NE(WaitForWindow(child), 0u) << child.State();
  EXPECT_EQ(child.WaitExit(45s), kExitShowEnded) << child.State();
  EXPECT_EQ(child.Stderr(), "");
}

#endif  // VIF_HAVE_SDL2 && VIF_TEST_HAVE_XTEST

}  // namespace
}  // namespace vif::test
