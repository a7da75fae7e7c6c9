#include "host/signal_watch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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

}  // namespace
}  // namespace vif
