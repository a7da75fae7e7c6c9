#include "app/play.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "display/cp437.h"
#include "display/frame.h"
#include "export/export_files.h"
#include "export/png_writer.h"
#include "export/read_gif.h"
#include "terminal/playback_terminal.h"
#include "terminal/test_session_clock.h"
#include "pty_terminal.h"
#include "render/rasteriser.h"
#include "scoped_env.h"
#include "test_pc.h"

namespace vif::test {
namespace {

std::string TempPath(const std::string& name) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : test)
    if (c == '/') c = '_';
  return testing::TempDir() + "vif_" + test + "_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The longest stretch of machine time between two events of a recording.
double LongestGapSeconds(const std::string& recording) {
  double longest = 0, previous = -1;
  for (std::size_t at = recording.find("\n["); at != std::string::npos; at = recording.find("\n[", at + 2)) {
    const double t = std::stod(recording.substr(at + 2));
    if (previous >= 0) longest = std::max(longest, t - previous);
    previous = t;
  }
  return longest;
}

Options HeadlessRecording(const std::string& path) {
  Options o;
  o.headless = true;
  o.keys.push_back({0, KeyEvent::Code(13)});
  o.record_path = path;
  return o;
}

// Headless --------------------------------------------------------------------

// One output event of an asciicast v2 file: its time in microseconds and
// its bytes, the JSON string decoded.
struct CastEvent {
  std::uint64_t time_us = 0;
  std::string bytes;
};

// Reads `[seconds, "o", "text"]`; false if the line is not such an event.
bool ParseCastEvent(const std::string& line, CastEvent& event) {
  std::size_t i = line.find('[');
  const std::size_t dot = line.find('.', i);
  const std::size_t comma = line.find(", \"o\", \"", i);
  if (i != 0 || dot == std::string::npos || comma == std::string::npos || comma - dot != 7) return false;
  event.time_us = std::stoull(line.substr(1, dot - 1)) * 1'000'000 + std::stoull(line.substr(dot + 1, 6));
  event.bytes.clear();
  for (i = comma + 8; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      event.bytes.push_back(line[i]);
      continue;
    }
    const char e = line[++i];
    switch (e) {
      case 'n': event.bytes.push_back('\n'); break;
      case 'r': event.bytes.push_back('\r'); break;
      case 't': event.bytes.push_back('\t'); break;
      case 'b': event.bytes.push_back('\b'); break;
      case 'f': event.bytes.push_back('\f'); break;
      case 'u': {
        const auto code = static_cast<char32_t>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        AppendUtf8(event.bytes, code);
        break;
      }
      default: event.bytes.push_back(e); break;
    }
  }
  return line.substr(std::min(i, line.size())) == "\"]";
}

TEST(PlayHeadless, TheRecordingPlaysBackToEveryFrameTheMachineShowed) {
  // The whole show with a typed line, recorded; then the file is read back
  // into a terminal that must look as the machine did at every moment.
  const std::string path = testing::TempDir() + "play_whole_" + std::to_string(getpid()) + ".cast";
  Options options = HeadlessRecording(path);
  options.keys = test::Keys({"12000:x\\b\\r"});
  test::FrameLog log;
  PlayStats stats;
  ASSERT_EQ(PlayHeadless(options, {{&log}, &stats}), kExitShowEnded);

  std::ifstream file(path);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line.rfind("{\"version\": 2, \"width\": 80, \"height\": 50, ", 0), 0u) << line;
  std::vector<CastEvent> events;
  std::uint64_t bytes = 0;
  while (std::getline(file, line)) {
    CastEvent e;
    ASSERT_TRUE(ParseCastEvent(line, e)) << line;
    bytes += e.bytes.size();
    events.push_back(std::move(e));
  }
  std::remove(path.c_str());
  EXPECT_EQ(bytes, stats.bytes_written);

  test::PlaybackTerminal terminal(80, 50);
  std::size_t next_event = 0;
  int moments = 0;
  for (std::size_t f = 0; f < log.frames.size(); ++f) {
    const Frame& frame = log.frames[f];
    const std::uint64_t at_us = (frame.time_ns + 500) / 1000;
    // Frames of one moment are seen as its last.
    if (f + 1 < log.frames.size() && (log.frames[f + 1].time_ns + 500) / 1000 == at_us) continue;
    while (next_event < stats.frames_written && events[next_event].time_us <= at_us)
      terminal.Feed(events[next_event++].bytes);
    ++moments;
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 80; ++c) {
        const test::SeenCell expected = r < frame.rows ? test::Seen(frame, c, r) : test::SeenCell{U' ', 0, 0};
        ASSERT_EQ(test::Seen(terminal.at(c, r)), expected) << "at " << at_us << " us, cell " << c << "," << r;
      }
  }
  EXPECT_GT(moments, 300);
  // The hand-back, the last event: the closing page above the cursor on
  // row 21, the terminal's own colours from there down.
  EXPECT_EQ(next_event + 1, events.size());
  while (next_event < events.size()) terminal.Feed(events[next_event++].bytes);
  EXPECT_TRUE(terminal.cursor_shown());
  EXPECT_EQ(terminal.row(), 20);
  EXPECT_EQ(test::Seen(terminal.at(0, 20)), (test::SeenCell{U' ', 0, test::PlaybackTerminal::kOwnBg}));
  EXPECT_EQ(terminal.at(0, 0).glyph, U'i');
}

TEST(PlayHeadless, ARecordingCutShortEndsTheShowAtOnceAndStaysWholeLineByLine) {
  // A file that may not grow past 4 KiB stands for a full disk: the header
  // and the first frames fit, the rest of the show does not. The signal the
  // limit raises is ignored: the failed write is what says so.
  const std::string path = TempPath("cut.cast");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  struct Last : FrameSink {
    std::uint64_t time_ns = 0;
    void Show(const Frame& f) override { time_ns = f.time_ns; }
  } last;
  testing::internal::CaptureStderr();
  const int code = PlayHeadless(HeadlessRecording(path), {{&last}, nullptr});
  const std::string said = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  const std::string cast = ReadFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(code, kExitBadUse);
  EXPECT_EQ(said, "vif-intro: cannot write the recording " + path + ": File too large (the file-size limit)\n");
  EXPECT_LT(last.time_ns, 5'000'000'000u) << "ended at once, not at the show's end";
  EXPECT_EQ(WhatIsWrongWithTheRecording(cast), "");
  EXPECT_LE(cast.size(), 4096u);
}

TEST(PlayHeadless, AScriptThatRunsOutWhileTheSignWaitsStopsAtOnce) {
  // The only key is a Ctrl-Break after the switch to 80x50, which ignores
  // it: the sign would wait for a key for ever. (The command line refuses
  // such a script; the run stops by itself all the same.)
  struct Runaway : FrameSink {
    void Show(const Frame& f) override {
      if (f.time_ns > 120'000'000'000ull) throw std::runtime_error("still playing two minutes in");
    }
  } runaway;
  Options o;
  o.headless = true;
  o.keys.push_back({5000, KeyEvent::Break()});
  testing::internal::CaptureStderr();
  int code = -1;
  EXPECT_NO_THROW(code = PlayHeadless(o, {{&runaway}, nullptr}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitBadUse);
  EXPECT_EQ(said, "vif-intro: the show waits for a key after the last --key; add an Enter, such as --key 30000:\\r\n");
}

TEST(PlayHeadless, AThousandKeysBeforeTheEnterAreAllKept) {
  Options o;
  o.headless = true;
  for (int i = 0; i < 1'100; ++i) o.keys.push_back({0, KeyEvent::Code('k')});
  o.keys.push_back({6000, KeyEvent::Code(13)});
  struct Last : FrameSink {
    Frame frame;
    void Show(const Frame& f) override { frame = f; }
  } last;
  EXPECT_EQ(PlayHeadless(o, {{&last}, nullptr}), kExitShowEnded);
  // The echo wrapped to row 2 (126 characters), which the closing page leaves.
  std::string row2;
  for (int c = 0; c < 47; ++c) row2.push_back(static_cast<char>(last.frame.character(c, 1)));
  EXPECT_EQ(row2, std::string(46, 'k') + ' ');
}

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

TEST(PlayInTerminal, ATerminalTooSmallIsToldInOneLineThatFitsAndNamesTheWayOut) {
  ScopedEnv term("TERM", "xterm-256color");
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // The window is offered only where one could open: a build with it, and a display.
  for (const char* display : {":93", static_cast<const char*>(nullptr)}) {
    ScopedEnv x("DISPLAY", display);
    const bool offered = VIF_HAVE_SDL2 && display;
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{132, 43}, std::pair{1000, 49}}) {
      const RefusedRun r = PlayRefused(Options{}, columns, rows);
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

// In a terminal, on a pseudo-terminal with a shell ---------------------------

// The moments of the show at which a way out is tried, each known by what
// the terminal has been sent by then.
enum class Moment { kDosScreen, kFade, kSign, kLineInput };

const char* Name(Moment m) {
  switch (m) {
    case Moment::kDosScreen: return "DosScreen";
    case Moment::kFade: return "Fade";
    case Moment::kSign: return "Sign";
    case Moment::kLineInput: return "LineInput";
  }
  return "";
}

// Plays until `m`; false if the show never got there.
bool PlayUntil(PtyTerminal& t, Moment m) {
  switch (m) {
    case Moment::kDosScreen:
      return t.WaitFor("LoaD");  // its blanks are the terminal's own: passed over, not drawn
    case Moment::kFade:  // the first step lowers the terminal's own colours
      return t.WaitFor("\x1b]10;rgb:");
    case Moment::kSign:
      return t.WaitFor("THa");
    case Moment::kLineInput:
      // A key stops the sign; the line input waits on the blank 80x25 screen
      // for its Enter, after the second mode set's clear.
      if (!t.WaitFor("THa")) return false;
      t.Type("q");
      return t.WaitForCount("\x1b[2J", 2);
  }
  return false;
}

PtyRun Recorded(const std::string& cast) {
  PtyRun run;
  run.options.record_path = cast;
  return run;
}

// Every check of a terminal handed back, after the program has ended.
void ExpectHandedBackWhole(PtyTerminal& t, const std::string& cast) {
  EXPECT_TRUE(SameModes(t.Modes(), t.ModesBefore())) << "the terminal's modes as they were";
  EXPECT_EQ(WhatWasNotHandedBack(t.Output()), "");
  if (!cast.empty()) {
    EXPECT_EQ(WhatIsWrongWithTheRecording(ReadFile(cast)), "");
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
  PtyTerminal t(Recorded(cast));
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

}  // namespace
}  // namespace vif::test

// Exports ---------------------------------------------------------------------

namespace vif {
namespace {

// The frames the machine presents, for comparing an export against.
struct FrameLog : FrameSink {
  std::vector<Frame> frames;
  void Show(const Frame& f) override { frames.push_back(f); }
  // The frame on the screen at `time_ns`.
  const Frame& At(std::uint64_t time_ns) const {
    const Frame* on = &frames.front();
    for (const Frame& f : frames)
      if (f.time_ns <= time_ns) on = &f;
    return *on;
  }
};

Options Export(const std::string& path, std::optional<std::uint64_t> at_ms = std::nullopt) {
  Options o;
  o.headless = true;
  o.keys.push_back({0, KeyEvent::Code(13)});
  o.export_path = path;
  o.at_ms = at_ms;
  return o;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#if VIF_HAVE_PNG
TEST(PlayExport, AStillIsTheScreenAtItsMomentAsTheRasteriserDrawsIt) {
  test::ExportDirectory dir;
  FrameLog log;
  PlayStats stats;
  ASSERT_EQ(PlayExport(Export(dir.File("sign.png"), 10'000), {{&log}, &stats}), kExitShowEnded);
  Picture expected;
  RasteriseFrame(log.At(10'000'000'000), 10'000'000'000, expected);
  std::vector<std::uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePng(expected, png, error)) << error;
  EXPECT_EQ(Bytes(dir.File("sign.png")), png);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"sign.png"});
}
#endif

#if VIF_HAVE_GIF
TEST(PlayExport, TheWholeShowAsAGifLastsAsLongAsTheShowAndEndsOnItsLastScreen) {
  test::ExportDirectory dir;
  FrameLog log;
  PlayStats stats;
  ASSERT_EQ(PlayExport(Export(dir.File("show.gif")), {{&log}, &stats}), kExitShowEnded);
  const test::ReadGif gif = test::ReadGifFile(dir.File("show.gif"));
  // To the hundredth: the rounding is carried, not summed.
  EXPECT_EQ(gif.total_cs(), static_cast<int>((stats.show_ns + 5'000'000) / 10'000'000));
  EXPECT_GT(stats.show_ns, 20'000'000'000u);
  // Fewer frames than the machine presented (those of one moment, and fade
  // steps under 2 hundredths, give way), but every pass of the sign's.
  EXPECT_GT(gif.images.size(), 200u);
  EXPECT_LT(gif.images.size(), log.frames.size());
  Picture last;
  RasteriseFrame(log.frames.back(), stats.show_ns, last);
  EXPECT_TRUE(gif.screen == last);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"show.gif"});
}

TEST(PlayExport, ADiskThatFillsEndsTheExportWithExit2AndNoFile) {
  test::ExportDirectory dir;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    rlimit small{32 * 1024, 32 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    _exit(PlayExport(Export(dir.File("show.gif"))));
  }
  close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitBadUse);
  EXPECT_EQ(said, "vif-intro: cannot write " + dir.File("show.gif") + ": File too large\n");
  EXPECT_TRUE(dir.Entries().empty());
}
#endif

#if VIF_HAVE_PNG
TEST(PlayExport, ANameItCannotWriteIsOneLineAndExit2BeforeTheShowRuns) {
  test::ExportDirectory dir;
  std::ofstream(dir.File("plain")) << "a file, not a directory";
  ASSERT_EQ(symlink("/dev/full", dir.File("full.png").c_str()), 0);  // a device is never replaced
  for (const std::string& path : {dir.File("missing/show.png"), dir.File("plain/show.png"), dir.File("full.png")}) {
    FrameLog log;
    testing::internal::CaptureStderr();
    const int code = PlayExport(Export(path), {{&log}, nullptr});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitBadUse) << path;
    EXPECT_EQ(said.rfind("vif-intro: cannot write " + path + ": ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_TRUE(log.frames.empty()) << path;
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"full.png", "plain"}));
}
#endif

}  // namespace
}  // namespace vif
