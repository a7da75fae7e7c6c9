#include "host/signal_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace vif {
namespace {

// Runs `body` in a child of its own (signals end it) and gives how it ended:
// the exit code, or minus the signal that killed it.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(SignalWatch, SeveralSignalsWhileALineIsWrittenEndWithTheFirstOnesCode) {
  // A recording line is being written when they come: the program ends
  // after it, as the first signal asked.
  const struct {
    int first, second;
  } cases[] = {{SIGUSR1, SIGTERM}, {SIGTERM, SIGUSR1}, {SIGHUP, SIGINT}};
  for (const auto& c : cases) {
    const int code = InChild([&] {
      const auto watch = SignalWatch::Install(false);
      {
        WholeWrite line;
        raise(c.first);
        raise(c.second);
        if (!WholeWrite::EndPending()) _exit(3);
      }
      _exit(4);  // not reached: the end of the line ends the program
    });
    EXPECT_EQ(code, 128 + c.first) << strsignal(c.first) << " then " << strsignal(c.second);
  }
}

TEST(SignalWatch, ASignalOutsideALineEndsAtOnceWith128PlusN) {
  for (int signo : {SIGTERM, SIGQUIT, SIGUSR2, SIGRTMIN + 3}) {
    const int code = InChild([&] {
      const auto watch = SignalWatch::Install(false);
      raise(signo);
      _exit(4);
    });
    EXPECT_EQ(code, 128 + signo) << signo;
  }
}

// A terminal that reads nothing any more (a suspended emulator, a frozen
// link): the program is blocked writing a frame to it when the signal comes.
// The hand-back gives up on its bytes within a second, the modes go back, the
// exit code is the signal's, and the terminal's descriptor, which the shell
// shares, is not left non-blocking.
TEST(SignalWatch, ATerminalThatReadsNothingCannotHoldTheHandBack) {
  int master = -1, terminal = -1;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  termios shells{};
  ASSERT_EQ(tcgetattr(terminal, &shells), 0);
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const auto watch = SignalWatch::Install(true);
      termios raw = shells;
      cfmakeraw(&raw);
      tcsetattr(terminal, TCSANOW, &raw);
      static const char kRestore[] = "\x1b[0m\x1b[?25h";
      watch->SetHandBack(terminal, terminal, shells, kRestore, sizeof kRestore - 1);
      // Full to the last byte (through a description of its own, non-blocking),
      // then a frame's write waits for room.
      const int filler = open(ttyname(terminal), O_WRONLY | O_NONBLOCK | O_NOCTTY);
      const std::string frame(1 << 16, 'x');
      while (write(filler, frame.data(), frame.size()) > 0 || errno == EINTR) {
      }
      while (write(filler, frame.data(), 1) > 0) {
      }
      for (;;) (void)!write(terminal, frame.data(), 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, signo);
    int status = 0;
    // A child held for good by the terminal would hold the test too.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(signo) << ": killed by " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signo) << strsignal(signo);
    EXPECT_LT(seconds, 5.0) << strsignal(signo);  // a bound, not a timing: without it the child never ends
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, shells.c_lflag) << strsignal(signo);
    EXPECT_EQ(after.c_iflag, shells.c_iflag) << strsignal(signo);
    EXPECT_EQ(fcntl(terminal, F_GETFL) & O_NONBLOCK, 0) << strsignal(signo);
    // What the child wrote, for the next round to start on an empty terminal.
    pollfd p{master, POLLIN, 0};
    char drain[65536];
    while (poll(&p, 1, 0) > 0 && read(master, drain, sizeof drain) > 0) {
    }
  }
  close(terminal);
  close(master);
}

}  // namespace
}  // namespace vif
