#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/play.h"
#include "config.h"
#include "display/frame.h"
#include "play_files.h"
#include "play_terminal.h"
#include "scoped_env.h"
#include "terminal/playback_terminal.h"
#include "terminal/test_session_clock.h"
#include "test_pc.h"

namespace vif::test {
namespace {

// In a terminal: refused before the terminal is touched ----------------------

// Plays on a fresh pty in this process, for runs that end before the show
// starts; the stderr line, the modes and what the terminal got come back.
struct RefusedRun {
  int code = -1;
  std::string said;
  bool modes_kept = false;
  std::string terminal_got;
};

RefusedRun PlayRefused(const Options& options, int columns = 80, int rows = 50) {
  RefusedRun r;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return r;
  termios before{};
  tcgetattr(slave, &before);
  TestSessionClock clock(0);  // a terminal that answers nothing and never resizes
  PlayHooks hooks;
  hooks.session_clock = &clock;
  testing::internal::CaptureStderr();
  r.code = PlayInTerminal(slave, slave, options, hooks);
  r.said = testing::internal::GetCapturedStderr();
  termios after{};
  tcgetattr(slave, &after);
  r.modes_kept = SameModes(before, after);
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) r.terminal_got.append(buffer, static_cast<std::size_t>(n));
  close(master);
  close(slave);
  return r;
}

TEST(PlayInTerminal, ARecordingIntoAPipeThatNoProgramReadsIsRefusedBeforeTheTerminalIsTaken) {
  ScopedEnv term("TERM", "xterm-256color");
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  const std::string fifo = TempPath("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Options o;
  o.record_path = fifo;
  const RefusedRun r = PlayRefused(o);  // before the fix: blocked here for ever, in raw mode
  unlink(fifo.c_str());
  EXPECT_EQ(r.code, kExitBadUse);
  EXPECT_EQ(r.said, "vif-intro: cannot write the recording " + fifo +
                        ": no program reads that pipe yet\n");
  EXPECT_TRUE(r.modes_kept);
  EXPECT_EQ(r.terminal_got, "") << "nothing drawn, nothing asked";
}

TEST(PlayInTerminal, ADumbTerminalOrALocaleThatIsNotUtf8IsRefusedInOneLine) {
  const struct {
    const char* term;
    const char* locale;
    const char* says;
  } cases[] = {
      {"dumb", "C.UTF-8", "TERM=dumb"},
      {"xterm-256color", "C", "not UTF-8"},
      {"xterm-256color", "POSIX", "not UTF-8"},
  };
  for (const auto& c : cases) {
    ScopedEnv term("TERM", c.term);
    ScopedEnv locale("LC_ALL", c.locale);
    const RefusedRun r = PlayRefused(Options{});
    EXPECT_EQ(r.code, kExitBadUse) << c.term << " " << c.locale;
    EXPECT_NE(r.said.find(c.says), std::string::npos) << r.said;
    EXPECT_EQ(r.said.find('\n'), r.said.size() - 1) << r.said;
    EXPECT_TRUE(r.modes_kept);
    EXPECT_EQ(r.terminal_got, "");
  }
}

// --cells in a terminal too small for the tall screen: asked to grow, it
// stays small, and the program says so.
TEST(PlayInTerminal, ATerminalTooSmallForTheCellsIsToldInOneLineThatFitsAndNamesTheWayOut) {
  ScopedEnv term("TERM", "xterm-256color");
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // The window is offered only where one could open: a build with it, and a display.
  for (const char* display : {":93", static_cast<const char*>(nullptr)}) {
    ScopedEnv x("DISPLAY", display);
    const bool offered = VIF_HAVE_SDL2 && display;
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{132, 43}, std::pair{1000, 49}}) {
      Options cells;
      cells.terminal_view = TerminalView::kCells;
      const RefusedRun r = PlayRefused(cells, columns, rows);
      EXPECT_EQ(r.code, kExitBadUse);
      const std::string line = r.said.substr(0, r.said.size() - 1);
      EXPECT_LE(line.size(), 80u) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos);
      EXPECT_NE(line.find("80x50, not " + std::to_string(columns) + "x" + std::to_string(rows)), std::string::npos)
          << line;
      EXPECT_NE(line.find("enlarge"), std::string::npos) << line;
      EXPECT_EQ(line.find("--window") != std::string::npos, offered) << line;
      EXPECT_TRUE(r.modes_kept);
    }
  }
}

struct WayOut {
  Moment moment;
  int signo;
};

class PlayInTerminalSignal : public testing::TestWithParam<WayOut> {};

TEST_P(PlayInTerminalSignal, HandsTheTerminalBackAndEndsWith128PlusN) {
  const WayOut w = GetParam();
  const std::string cast = TempPath("signal.cast");
  PtyTerminal t(Recorded(cast));
  ASSERT_TRUE(PlayUntil(t, w.moment));
  t.Signal(w.signo);
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_TRUE(end.exited) << "killed by " << end.signo;
  EXPECT_EQ(end.code, 128 + w.signo);
  ExpectHandedBackWhole(t, cast);
  std::remove(cast.c_str());
}

std::vector<WayOut> EveryMomentWith(std::initializer_list<int> signals) {
  std::vector<WayOut> ways;
  for (Moment m : {Moment::kDosScreen, Moment::kFade, Moment::kSign, Moment::kLineInput})
    for (int s : signals) ways.push_back({m, s});
  return ways;
}

INSTANTIATE_TEST_SUITE_P(Moments, PlayInTerminalSignal,
                         testing::ValuesIn(EveryMomentWith({SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, SIGALRM})),
                         [](const testing::TestParamInfo<WayOut>& i) {
                           return std::string(Name(i.param.moment)) + "_" + sigabbrev_np(i.param.signo);
                         });

class PlayInTerminalCtrlC : public testing::TestWithParam<Moment> {};

TEST_P(PlayInTerminalCtrlC, EndsTheShowBeforeTheTallScreenAndIsIgnoredAfter) {
  const Moment m = GetParam();
  const std::string cast = TempPath("ctrl_c.cast");
  PtyTerminal t(Recorded(cast));
  ASSERT_TRUE(PlayUntil(t, m));
  t.Type("\x03");  // Ctrl-C: the PC's Ctrl-Break
  const bool noted = m == Moment::kDosScreen || m == Moment::kFade;
  if (!noted) t.Type("\r");
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, noted ? 255 : 0);
  if (noted) {
    EXPECT_NE(t.Output().find("^C"), std::string::npos);
  }
  ExpectHandedBackWhole(t, cast);
  std::remove(cast.c_str());
}

INSTANTIATE_TEST_SUITE_P(Moments, PlayInTerminalCtrlC,
                         testing::Values(Moment::kDosScreen, Moment::kFade, Moment::kSign, Moment::kLineInput),
                         [](const testing::TestParamInfo<Moment>& i) { return std::string(Name(i.param)); });

class PlayInTerminalSuspend : public testing::TestWithParam<Moment> {};

TEST_P(PlayInTerminalSuspend, CtrlZHandsTheTerminalBackAndFgTakesItAgainAndRedraws) {
  const Moment m = GetParam();
  const std::string cast = TempPath("suspend.cast");
  PtyTerminal t(Recorded(cast));
  ASSERT_TRUE(PlayUntil(t, m));
  t.Type("\x1a");  // Ctrl-Z, through the terminal's own suspend key
  ASSERT_TRUE(t.WaitStopped()) << "the shell sees the job stop";
  // Stopped: the terminal as the shell had it.
  EXPECT_TRUE(SameModes(t.Modes(), t.ModesBefore()));
  EXPECT_EQ(WhatWasNotHandedBack(t.Output()), "");
  const std::size_t mark = t.OutputSize();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // 8 s of show time at 8x

  t.Continue();
  // The screen drawn again whole: once it is, the terminal is raw again and
  // the cursor hidden as the frame says.
  ASSERT_TRUE(t.WaitFor(m == Moment::kDosScreen || m == Moment::kFade ? "LoaD" : "\x1b[2J", mark));
  ASSERT_TRUE(t.WaitFor("\x1b[?25l", mark));
  EXPECT_EQ(t.Modes().c_lflag & (ICANON | ECHO), 0u) << "raw again";
  if (m == Moment::kSign) {
    // A key now is the show's, not echoed by the terminal; lowercase z is
    // in none of the show's texts, so it shows only once the line echoes it.
    const std::size_t typed = t.OutputSize();
    t.Type("z");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(t.Output().find('z', typed), std::string::npos);
    EXPECT_TRUE(t.WaitFor("z", typed)) << "echoed by the line input";
  }
  t.Type("\r");
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
  ExpectHandedBackWhole(t, cast);
  const std::string recording = ReadFile(cast);
  if (m == Moment::kSign) {
    // The show went on where it was: no stretch of show time as long as the
    // time it was stopped (the longest of its own pauses is 1.5 s).
    EXPECT_LT(LongestGapSeconds(recording), 2.0);
  }
  std::remove(cast.c_str());
}

INSTANTIATE_TEST_SUITE_P(Moments, PlayInTerminalSuspend,
                         testing::Values(Moment::kDosScreen, Moment::kFade, Moment::kSign, Moment::kLineInput),
                         [](const testing::TestParamInfo<Moment>& i) { return std::string(Name(i.param)); });

TEST(PlayInTerminal, EndedWhileStoppedItLeavesTheShellsTerminalAlone) {
  // kill %1 on the stopped show: SIGTERM, then SIGCONT. The terminal is the
  // shell's by then, in the shell's own modes (readline's, say).
  PtyTerminal t(PtyRun{});
  ASSERT_TRUE(PlayUntil(t, Moment::kSign));
  t.Type("\x1a");
  ASSERT_TRUE(t.WaitStopped());
  const std::size_t mark = t.OutputSize();
  termios shells = t.Modes();
  shells.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.SetModes(shells);
  t.Signal(SIGTERM);
  t.Continue();
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 128 + SIGTERM);
  EXPECT_TRUE(SameModes(t.Modes(), shells)) << "the shell's modes stay";
  EXPECT_EQ(t.Output().substr(mark), "") << "nothing written over the shell";
}

TEST(PlayInTerminal, AResizeRedrawsTheWholeScreenAndATooSmallOneIsToldOnTheScreen) {
  const std::string cast = TempPath("resize.cast");
  PtyRun cells = Recorded(cast);
  cells.options.terminal_view = TerminalView::kCells;  // the cells insist on their size
  PtyTerminal t(cells);
  ASSERT_TRUE(PlayUntil(t, Moment::kSign));

  std::size_t mark = t.OutputSize();
  t.Resize(100, 60);  // larger: all of it again, from a cleared screen
  ASSERT_TRUE(t.WaitFor("\x1b[2J", mark));
  ASSERT_TRUE(t.WaitFor("VeRMaLe \xC2\xA1S FRoSTiNe", mark)) << "the title, drawn again";

  mark = t.OutputSize();
  t.Resize(60, 20);
  ASSERT_TRUE(t.WaitFor("the show needs 80x50, not 60x20", mark));
  const std::string said = t.Output().substr(t.Output().find("\x1b[2J", mark));
  const std::string line = said.substr(said.find("the show"));
  EXPECT_LE(line.find_first_of("\x1b\r\n") == std::string::npos ? line.size() : line.find_first_of("\x1b\r\n"), 59u)
      << "one line that fits: " << line;

  mark = t.OutputSize();
  t.Resize(80, 50);
  ASSERT_TRUE(t.WaitFor("VeRMaLe \xC2\xA1S FRoSTiNe", mark)) << "large enough again: drawn whole";
  t.Type("\r");
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_EQ(end.code, 0);
  ExpectHandedBackWhole(t, cast);
  std::remove(cast.c_str());
}

// A terminal that draws no pictures and is too small for the cells plays
// the show anyway, in symbols: it is asked to grow, but not waited for;
// grown to 80x50 it shows the exact cells, made small again the symbols.
TEST(PlayInTerminal, ATerminalTooSmallForTheCellsPlaysInSymbolsAndTheCellsOnceItGrows) {
  const std::string cast = TempPath("symbols.cast");
  PtyRun run = Recorded(cast);
  run.columns = 80;
  run.rows = 24;
  PtyTerminal t(run);
  const std::string title = "VeRMaLe \xC2\xA1S FRoSTiNe";
  const std::string block = "\xE2\x96";  // U+2580-U+25BF: the block elements
  ASSERT_TRUE(t.WaitFor("\x1b[8;50;80t")) << "asked to grow";
  ASSERT_TRUE(t.WaitFor("\x1b]10;rgb:cccc/cccc/cccc\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]104\x1b\\"))
      << "the first mode set gives the terminal's colours back, as it answered them";
  std::size_t mark = t.OutputSize();
  ASSERT_TRUE(t.WaitFor(block, mark));
  EXPECT_EQ(t.Output().find(title), std::string::npos) << "the title is in the picture";
  EXPECT_EQ(t.Output().find("the show needs"), std::string::npos);

  mark = t.OutputSize();
  t.Resize(80, 50);
  ASSERT_TRUE(t.WaitFor(title, mark)) << "grown: the cells";

  mark = t.OutputSize();
  t.Resize(80, 24);
  ASSERT_TRUE(t.WaitFor(block, mark)) << "small again: the symbols";
  EXPECT_EQ(t.Output().find("the show needs", mark), std::string::npos);

  t.Type("\r");
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_EQ(end.code, 0);
  ExpectHandedBackWhole(t, cast);
  const std::string recorded = ReadFile(cast);
  EXPECT_EQ(recorded.rfind("{\"version\": 2, \"width\": 80, \"height\": 50, ", 0), 0u) << "an 80x50 terminal's cells";
  std::remove(cast.c_str());
}

TEST(PlayInTerminal, ALateAnswerToTheStartUpQuestionsIsNoKey) {
  // The cursor report comes long after the wait for it ended, as row 1,
  // column 5: the same bytes as Ctrl-F3. Read as a key, it would stop the
  // sign at its first key test.
  PtyRun run;
  run.answers = Answers::kLate;
  PtyTerminal t(run);
  ASSERT_TRUE(t.WaitFor("THa"));
  // Two key tests pass (14.3 s and 21.3 s into the sign, under 3 s at 8x):
  // the sign still runs, and the close-down has not begun.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(t.Output().find("VeRMaLe.\xC2\xA1S.FRoSTiNe"), std::string::npos) << "the logo page came: a key was read";
  t.Type("\r");
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_EQ(end.code, 0);
  ExpectHandedBackWhole(t, "");
}

TEST(PlayInTerminal, APasteOfAHundredThousandCharactersLosesNothing) {
  PtyTerminal t(PtyRun{});
  ASSERT_TRUE(PlayUntil(t, Moment::kSign));
  // Pasted in one go; the terminal takes it as fast as the program reads.
  t.Type(std::string(100'000, 'p') + "\r");
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_EQ(end.code, 0) << "the Enter after the paste ended the line";
  EXPECT_NE(t.Output().find("- Souce Unknown"), std::string::npos);
  ExpectHandedBackWhole(t, "");
}

TEST(PlayInTerminal, ARecordingWhoseReaderQuitsEndsTheShowAtOnce) {
  const std::string fifo = TempPath("reader.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::atomic<bool> quit{false};
  std::thread reading([&] {
    char buffer[65536];
    while (!quit) {
      pollfd p{reader, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) (void)!read(reader, buffer, sizeof buffer);
    }
    close(reader);  // the reader quits: the next line meets a broken pipe
  });
  PtyRun run;
  run.options.record_path = fifo;
  PtyTerminal t(run);
  const bool reached = PlayUntil(t, Moment::kSign);
  quit = true;
  reading.join();
  ASSERT_TRUE(reached);
  const PtyTerminal::End end = t.WaitEnd();
  unlink(fifo.c_str());
  EXPECT_EQ(t.Output().find("- Souce Unknown"), std::string::npos) << "ended at once, not at the show's end";
  EXPECT_TRUE(end.exited) << "killed by " << end.signo;
  EXPECT_EQ(end.code, kExitBadUse);
  EXPECT_EQ(t.Stderr(), "vif-intro: cannot write the recording " + fifo +
                            ": Broken pipe (the program reading it has quit)\n");
  ExpectHandedBackWhole(t, "");
}

TEST(PlayInTerminal, ARecordingPastTheFileSizeLimitEndsTheShowAtOnceAndStaysWhole) {
  const std::string cast = TempPath("limit.cast");
  PtyRun run = Recorded(cast);
  run.before_play = [] {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64 * 1024;  // the first screens fit, not the show
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  PtyTerminal t(run);
  const PtyTerminal::End end = t.WaitEnd();
  EXPECT_EQ(t.Output().find("- Souce Unknown"), std::string::npos) << "ended at once, not at the show's end";
  EXPECT_TRUE(end.exited) << "killed by " << end.signo;
  EXPECT_EQ(end.code, kExitBadUse);
  EXPECT_EQ(t.Stderr(), "vif-intro: cannot write the recording " + cast + ": File too large (the file-size limit)\n");
  ExpectHandedBackWhole(t, cast);
  std::remove(cast.c_str());
}

// In a terminal that draws pictures ------------------------------------------

// The events of an asciicast file, the header passed over.
std::vector<CastEvent> CastEvents(const std::string& cast) {
  std::vector<CastEvent> events;
  std::istringstream lines(cast);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    CastEvent e;
    EXPECT_TRUE(ParseCastEvent(line, e)) << line;
    events.push_back(std::move(e));
  }
  return events;
}

TEST(PlayInTerminal, ASixelTerminalGetsPicturesAndTheRecordingBesideThemIsTheHeadlessRunsScreen) {
  // The picture view records an 80x50 terminal's cells, as a headless run
  // does: played back, the two show the same screen at every moment (the
  // real clock writes what one instant drew as one event).
  const std::string cast = TempPath("pictures.cast");
  const std::string headless_cast = TempPath("headless.cast");
  PtyRun run = Recorded(cast);
  run.sixel = true;
  run.options.keys = Keys({"0:\\r"});
  PtyTerminal t(run);
  const PtyTerminal::End end = t.WaitEnd();
  ASSERT_TRUE(end.exited) << "killed by " << end.signo;
  ASSERT_EQ(end.code, kExitShowEnded) << t.Stderr();
  EXPECT_GT(PtyTerminal::Count(t.Output(), "\x1bP"), 100) << "the show's pictures, in sixel";
  ExpectHandedBackWhole(t, cast);
  Options headless = HeadlessRecording(headless_cast);
  headless.keys = run.options.keys;
  ASSERT_EQ(PlayHeadless(headless), kExitShowEnded);

  const std::string recorded = ReadFile(cast);
  EXPECT_EQ(recorded.rfind("{\"version\": 2, \"width\": 80, \"height\": 50, ", 0), 0u) << recorded.substr(0, 80);
  EXPECT_NE(recorded.find("\"env\": {\"TERM\": \"xterm-256color\"}}\n"), std::string::npos);
  const std::vector<CastEvent> beside = CastEvents(recorded);
  const std::vector<CastEvent> alone = CastEvents(ReadFile(headless_cast));
  std::remove(cast.c_str());
  std::remove(headless_cast.c_str());
  ASSERT_FALSE(beside.empty());
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(beside.back().time_us, alone.back().time_us);
  PlaybackTerminal a(80, 50), b(80, 50);
  std::size_t i = 0, j = 0;
  int moments = 0;
  while (i < beside.size() || j < alone.size()) {
    const std::uint64_t at_us = std::min(i < beside.size() ? beside[i].time_us : UINT64_MAX,
                                         j < alone.size() ? alone[j].time_us : UINT64_MAX);
    while (i < beside.size() && beside[i].time_us == at_us) a.Feed(beside[i++].bytes);
    while (j < alone.size() && alone[j].time_us == at_us) b.Feed(alone[j++].bytes);
    ++moments;
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 80; ++c)
        ASSERT_EQ(Seen(a.at(c, r)), Seen(b.at(c, r))) << "at " << at_us << " us, cell " << c << "," << r;
  }
  EXPECT_GT(moments, 300);
}

}  // namespace
}  // namespace vif::test
