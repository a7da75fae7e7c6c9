// How a run in a terminal ends: the screen Ctrl-Break leaves, the hand-back
// written once, the terminal's size given back, a hang-up, and scripted keys
// in real time.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/options.h"
#include "app/play.h"
#include "play_terminal.h"
#include "terminal/playback_terminal.h"

namespace vif::test {
namespace {

Options Parsed(const std::vector<std::string>& args) {
  std::string error;
  auto o = ParseOptions(args, error);
  EXPECT_TRUE(o) << error;
  return o.value_or(Options{});
}

class CtrlBreakLeavesTheScreen : public testing::TestWithParam<Moment> {};

TEST_P(CtrlBreakLeavesTheScreen, AsItIsWithThePromptOnTheRowAfterTheCaret) {
  PtyTerminal t(PtyRun{});
  ASSERT_TRUE(PlayUntil(t, GetParam()));
  t.Type("\x03");
  const PtyTerminal::End end = t.WaitEnd();
  ASSERT_EQ(end.code, kExitCtrlBreak);
  const std::string out = t.Output();
  const std::size_t caret = out.rfind("^C");
  ASSERT_NE(caret, std::string::npos);
  EXPECT_EQ(out.find("\x1b[J", caret), std::string::npos) << "no erase below: the tall screen stays whole";
  EXPECT_EQ(out.find("\x1b[2J", caret), std::string::npos);
  ExpectHandedBackWhole(t, "");

  // Played back: the hand-back changes no cell of the screen the break
  // left, and the cursor ends at the start of the row after the caret's.
  // From the tall screen's clear on: the start-up questions before it are
  // no drawing.
  const std::size_t clear = out.rfind("\x1b[2J", caret);
  const std::size_t hand_back = out.rfind("\x1b[0m\x1b[?25h");
  ASSERT_NE(clear, std::string::npos);
  ASSERT_GT(hand_back, caret);
  PlaybackTerminal screen(80, 50);
  screen.Feed(std::string_view(out).substr(clear, hand_back - clear));
  const PlaybackTerminal before = screen;
  screen.Feed(std::string_view(out).substr(hand_back));
  int caret_row = -1;
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(Seen(screen.at(c, r)), Seen(before.at(c, r))) << "cell " << c << "," << r;
      if (c + 1 < 80 && screen.at(c, r).glyph == U'^' && screen.at(c + 1, r).glyph == U'C') caret_row = r;
    }
  ASSERT_GE(caret_row, 0);
  EXPECT_EQ(screen.row(), std::min(caret_row + 1, 49));
  EXPECT_EQ(screen.column(), 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, CtrlBreakLeavesTheScreen, testing::Values(Moment::kDosScreen, Moment::kFade),
                         [](const testing::TestParamInfo<Moment>& i) { return std::string(Name(i.param)); });

TEST(PlayInTerminalEnd, TheHandBackIsWrittenOnceAndTheClosingPageCleansBelowIt) {
  PtyTerminal t(PtyRun{});
  ASSERT_TRUE(PlayUntil(t, Moment::kSign));
  t.Type("\r");
  ASSERT_EQ(t.WaitEnd().code, kExitShowEnded);
  const std::string out = t.Output();
  // The colours the terminal answered go back as it wrote them, then the resets.
  EXPECT_EQ(PtyTerminal::Count(out, "\x1b[0m\x1b[?25h\x1b]10;rgb:cccc/cccc/cccc\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\"
                                    "\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\"),
            1)
      << "the pen, the cursor and the terminal's own colours back, once";
  EXPECT_EQ(PtyTerminal::Count(out, "\x1b[0m\x1b[?25h"), 1) << "the pen and cursor reset, once";
  const std::size_t reset = out.rfind("\x1b[0m\x1b[?25h");
  EXPECT_NE(out.find("\x1b[J", reset), std::string::npos) << "the 80x25 closing page cleans the rows below it";
  ExpectHandedBackWhole(t, "");
}

TEST(PlayInTerminalEnd, ATerminalThatGrewOnRequestIsGivenItsSizeBack) {
  for (const bool ends_by_signal : {false, true}) {
    SCOPED_TRACE(ends_by_signal ? "SIGTERM" : "Enter");
    PtyRun run;
    run.rows = 30;
    run.columns = 100;
    run.obeys_resize = true;
    PtyTerminal t(run);
    ASSERT_TRUE(t.WaitFor("\x1b[8;50;100t"));
    ASSERT_TRUE(PlayUntil(t, Moment::kSign));
    EXPECT_EQ(t.Size(), (std::pair{100, 50}));
    if (ends_by_signal) t.Signal(SIGTERM);
    else t.Type("\r");
    const PtyTerminal::End end = t.WaitEnd();
    EXPECT_EQ(end.code, ends_by_signal ? 128 + SIGTERM : kExitShowEnded);
    const std::string out = t.Output();
    EXPECT_GT(Last(out, "\x1b[8;30;100t"), Last(out, "\x1b[?25h")) << "asked back after the hand-back";
    EXPECT_EQ(t.Size(), (std::pair{100, 30}));
    ExpectHandedBackWhole(t, "");
  }
}

TEST(PlayInTerminalEnd, ATerminalAlreadyLargeEnoughIsNotAskedToResize) {
  PtyRun run;
  run.obeys_resize = true;
  PtyTerminal t(run);
  ASSERT_TRUE(PlayUntil(t, Moment::kSign));
  t.Type("\r");
  ASSERT_EQ(t.WaitEnd().code, kExitShowEnded);
  EXPECT_EQ(t.Output().find("\x1b[8;"), std::string::npos);
}

TEST(PlayInTerminalEnd, AScriptedKeyTypesInRealTimeBesideWhatIsTyped) {
  // The script alone ends the show: Enter at 0 ms stops the sign at its
  // first key test and ends the line.
  {
    PtyRun run;
    run.options = Parsed({"--key", "0:\\r"});
    PtyTerminal t(run);
    const PtyTerminal::End end = t.WaitEnd();
    EXPECT_EQ(end.code, kExitShowEnded);
    EXPECT_NE(t.Output().find("- Souce Unknown"), std::string::npos) << "the closing page";
  }
  // A script that types late leaves the person's Enter to end it.
  {
    PtyRun run;
    run.options = Parsed({"--key", "3600000:\\r"});
    PtyTerminal t(run);
    ASSERT_TRUE(PlayUntil(t, Moment::kSign));
    t.Type("\r");
    EXPECT_EQ(t.WaitEnd(20'000).code, kExitShowEnded);
  }
}

// A terminal closed under the program, without a hang-up signal (the
// program is not of the terminal's session): its input ends.
TEST(PlayInTerminalEnd, AClosedTerminalEndsWith129AndOneLine) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 50;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the close sends no SIGHUP
    close(master);
    dup2(err[1], STDERR_FILENO);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    PlayHooks hooks;
    hooks.clock_speedup = 8;
    const int code = PlayInTerminal(slave, slave, Options{}, hooks);
    std::fflush(stderr);
    _exit(code);
  }
  close(slave);
  close(err[1]);
  std::string seen;
  char buffer[65536];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.find("THa") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ASSERT_NE(seen.find("THa"), std::string::npos) << "the sign";
  close(master);  // the terminal's window goes
  int status = 0;
  waitpid(pid, &status, 0);
  std::string said;
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kExitHungUp);
  EXPECT_EQ(said, "vif-intro: the terminal closed during the show\n");
}

}  // namespace
}  // namespace vif::test
