#include "terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "terminal/questions/question_bytes.h"
#include "terminal/questions/view_choice.h"
#include "terminal/test_session_clock.h"
#include "scoped_env.h"

namespace vif {
namespace {

using test::ScopedEnv;

// A pseudo-terminal: the program gets the slave side, the test plays the
// terminal on the master side.
struct Pty {
  int master = -1, slave = -1;
  Pty(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void Resize(int columns, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // What the program wrote, up to and including `end`; gives up after a
  // generous while so a fault fails the test instead of hanging it.
  std::string ReadUntil(std::string_view end) const {
    std::string got;
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char c;
      if (read(master, &c, 1) != 1) break;
      got.push_back(c);
    }
    return got;
  }
  void Send(std::string_view bytes) const { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

void (*Disposition(int signo))(int) {
  struct sigaction now {};
  sigaction(signo, nullptr, &now);
  return now.sa_handler;
}

TEST(TerminalSession, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pty pty(80, 50);
  std::string error;
  EXPECT_EQ(TerminalSession::Open(fds[0], pty.slave, error), nullptr);
  EXPECT_EQ(error, "standard input and output must be a terminal (run it in a terminal, or use --headless)");
  error.clear();
  EXPECT_EQ(TerminalSession::Open(pty.slave, fds[1], error), nullptr);
  EXPECT_FALSE(error.empty());
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalSession, RawWhileOpenAndHandedBackAsItWas) {
  Pty pty(80, 50);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error);
  ASSERT_NE(session, nullptr) << error;

  termios raw{};
  tcgetattr(pty.slave, &raw);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  // The one signal key left is the suspend key, for the shell's job
  // control; Ctrl-C and Ctrl-\ reach the program as keys, and nothing typed
  // is flushed by a Ctrl-Z.
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_NE(raw.c_lflag & NOFLSH, 0u);
  EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VSUSP], before.c_cc[VSUSP]);

  std::string taken_twice;
  EXPECT_EQ(TerminalSession::Open(pty.slave, pty.slave, taken_twice), nullptr) << "one session at a time";

  session->SetRestoreBytes("old");
  session->SetRestoreBytes("\x1B[0m\x1B[?25h");
  session->Restore();
  session->Restore();
  session.reset();
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameModes(before, after));
  ASSERT_EQ(write(pty.slave, "|", 1), 1);
  EXPECT_EQ(pty.ReadUntil("|"), "\x1B[0m\x1B[?25h|") << "the restore bytes, once";

  auto again = TerminalSession::Open(pty.slave, pty.slave, error);
  EXPECT_NE(again, nullptr) << "free to take once handed back";
}

// Every signal whose default action ends a process, sent at a session that
// has taken the terminal: the terminal comes back whole (CAN and ST first, to
// end whatever sequence a frame cut short left open), and the exit code is 128+N.
TEST(TerminalSession, EverySignalThatEndsTheProgramHandsTheTerminalBackFirst) {
  Pty pty(80, 50);
  termios before{};
  tcgetattr(pty.slave, &before);
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
                    SIGPWR, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
    SCOPED_TRACE(signo);
    EXPECT_EXIT(
        {
          std::string error;
          auto session = TerminalSession::Open(pty.slave, pty.slave, error);
          if (!session) std::_Exit(1);
          session->SetRestoreBytes("\x1B[?25h!");
          raise(signo);
          std::_Exit(2);
        },
        testing::ExitedWithCode(128 + signo), "");
    EXPECT_EQ(pty.ReadUntil("!"), std::string(kCloseCutString) + "\x1B[?25h!");
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_TRUE(SameModes(before, after));
  }
}

TEST(TerminalSession, AFaultHandsTheTerminalBackAndStillEndsAsAFault) {
  Pty pty(80, 50);
  termios before{};
  tcgetattr(pty.slave, &before);
  EXPECT_EXIT(
      {
        std::string error;
        auto session = TerminalSession::Open(pty.slave, pty.slave, error);
        if (!session) std::_Exit(1);
        session->SetRestoreBytes("\x1B[?25h!");
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(pty.ReadUntil("!"), std::string(kCloseCutString) + "\x1B[?25h!");
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameModes(before, after));
}

TEST(TerminalSession, WriteSignalsAreIgnoredAndWhatTheParentIgnoredStaysIgnored) {
  Pty pty(80, 50);
  auto* hangup_before = std::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
  {
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error);
    ASSERT_NE(session, nullptr) << error;
    // A write into a pipe whose reader quit, or past the file-size limit,
    // fails with an error the writer reports; the signal would kill first.
    EXPECT_EQ(Disposition(SIGPIPE), SIG_IGN);
    EXPECT_EQ(Disposition(SIGXFSZ), SIG_IGN);
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    raise(SIGPIPE);
    raise(SIGHUP);
  }
  EXPECT_EQ(Disposition(SIGPIPE), SIG_DFL) << "handed back with the terminal";
  EXPECT_EQ(Disposition(SIGXFSZ), SIG_DFL);
  EXPECT_EQ(Disposition(SIGTSTP), SIG_DFL);
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
  std::signal(SIGHUP, hangup_before);
}

TEST(TerminalSession, JobControlAndResizesAreNotedAndWakeTheWaits) {
  Pty pty(80, 50);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error);
  ASSERT_NE(session, nullptr) << error;
  SignalWatch& signals = session->signals();
  EXPECT_FALSE(signals.pending());
  raise(SIGWINCH);
  raise(SIGCONT);
  pollfd p{signals.wake_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1) << "a wait sleeping on the input wakes";
  EXPECT_TRUE(signals.pending());
  const SignalNotes notes = signals.Take();
  EXPECT_TRUE(notes.resized);
  EXPECT_TRUE(notes.resumed);
  EXPECT_FALSE(notes.suspend);
  EXPECT_FALSE(signals.pending());
  EXPECT_EQ(poll(&p, 1, 0), 0);
  for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    raise(signo);  // noted, not stopped: the program hands the terminal back first
    EXPECT_TRUE(signals.Take().suspend) << signo;
  }
}

TEST(TerminalSession, EnsureSizeAsksASmallTerminalToGrowAndStopsIfItStaysSmall) {
  {
    Pty pty(80, 50);
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->EnsureSize(80, 50, error));
    pty.Resize(132, 60);
    EXPECT_TRUE(session->EnsureSize(80, 50, error));
  }
  {
    Pty pty(80, 24);
    TestSessionClock clock(0);  // a terminal that never does it: given up at once
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->EnsureSize(80, 50, error));
    EXPECT_EQ("vif-intro: " + error, "vif-intro: the show needs 80x50, not 80x24: enlarge the terminal or use --window");
    EXPECT_EQ(pty.ReadUntil("t"), "\x1B[8;50;80t");
  }
  {
    // Wider but too short: the request keeps the width it has.
    Pty pty(100, 30);
    TestSessionClock clock(kPatientMs);  // however slowly the terminal does it
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
    ASSERT_NE(session, nullptr);
    // A terminal that does what it is asked.
    std::thread terminal([&] {
      if (pty.ReadUntil("t") == "\x1B[8;50;100t") pty.Resize(100, 50);
    });
    EXPECT_TRUE(session->EnsureSize(80, 50, error)) << error;
    terminal.join();
  }
}

TEST(TerminalSession, TheTooSmallLineFitsItsWidthAndNamesTheWayOut) {
  for (int width : {69, 60, 40, 20, 10, 3}) {
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{1000, 40}, std::pair{12, 3}}) {
      const std::string line = TooSmallLine(80, 50, columns, rows, width);
      EXPECT_LE(static_cast<int>(line.size()), width) << line;
      EXPECT_FALSE(line.empty());
    }
  }
  EXPECT_EQ(TooSmallLine(80, 50, 80, 24, 69), "the show needs 80x50, not 80x24: enlarge the terminal or use --window");
  EXPECT_EQ(TooSmallLine(80, 50, 1000, 40, 69), "the show needs 80x50, not 1000x40: enlarge it or use --window");
  EXPECT_EQ(TooSmallLine(80, 50, 80, 24, 40), "the show needs 80x50, not 80x24");
  EXPECT_EQ(TooSmallLine(80, 50, 80, 24, 69, false), "the show needs 80x50, not 80x24: enlarge the terminal");
}

TEST(TerminalSession, QueryReadsTheTerminalsAnswers) {
  ScopedEnv term("TERM", "xterm-256color");
  ScopedEnv colorterm("COLORTERM", "truecolor");
  Pty pty(120, 52);
  TestSessionClock clock(kPatientMs);  // the round is over when the fence comes, not before
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
  ASSERT_NE(session, nullptr);
  std::thread terminal([&] {
    pty.ReadUntil("\x1B[c");
    // Answers in pieces, a key typed among them.
    pty.Send("\x1B[7;3");
    pty.Send("R\x1B]10;rgb:c0c0/c0c0/c0c0\x1B\\x\x1B]11;rgb:0000/0000/0000\x1B\\\x1B]4;4;rgb:00/00/ee\x1B\\");
    pty.Send("\x1B[?2026;1$y\x1B[?65;1;9c");
  });
  const TerminalInfo info = session->Query();
  terminal.join();
  EXPECT_EQ(info.term, "xterm-256color");
  EXPECT_EQ(info.depth, ColourDepth::kTrueColour);
  EXPECT_EQ(info.columns, 120);
  EXPECT_EQ(info.rows, 52);
  EXPECT_EQ(info.cursor_row, 7);
  EXPECT_EQ(info.cursor_column, 3);
  EXPECT_EQ(info.foreground, (Rgb8{192, 192, 192}));
  EXPECT_EQ(info.background, (Rgb8{0, 0, 0}));
  EXPECT_EQ(info.palette[4], (Rgb8{0, 0, 238}));
  EXPECT_TRUE(info.synchronized_output);
  EXPECT_FALSE(session->replies_outstanding());
  EXPECT_EQ(session->TakeTypedInput(), "x");
}

// A terminal that names itself (XTVERSION) as one that speaks kitty's
// protocol is asked kitty's questions and the mode request in a second
// round; kitty's answers then count.
TEST(TerminalSession, ATerminalThatNamesItselfIsAskedASecondRound) {
  ScopedEnv term("TERM", "xterm-256color");
  Pty pty(100, 30);
  TestSessionClock clock(kPatientMs);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
  ASSERT_NE(session, nullptr);
  std::string first, second;
  std::thread terminal([&] {
    first = pty.ReadUntil("\x1B[c");
    pty.Send("\x1B[1;1R\x1B[6;20;9t\x1BP>|kitty(0.26.5)\x1B\\\x1B[?62;c");
    second = pty.ReadUntil("\x1B[c");
    pty.Send("\x1B[?2026;2$y\x1B_Gi=7301;OK\x1B\\y\x1B_Gi=7302;OK\x1B\\\x1B[?62;c");
  });
  const TerminalInfo info = session->Query(TerminalView::kAuto, {});
  terminal.join();
  EXPECT_EQ(first, FirstRoundQuestions({}, false));
  EXPECT_EQ(second, SecondRoundQuestions({true, true}));
  EXPECT_EQ(info.pictures.terminal_name, "kitty(0.26.5)");
  EXPECT_TRUE(info.pictures.kitty);
  EXPECT_TRUE(info.pictures.kitty_frames);
  EXPECT_EQ(info.pictures.cell, (PixelSize{9, 20}));
  EXPECT_TRUE(info.synchronized_output);
  EXPECT_EQ(ChooseView(TerminalView::kAuto, info.pictures, {}).shown_as, ShownAs::kKitty);
  EXPECT_FALSE(session->replies_outstanding());
  EXPECT_EQ(session->TakeTypedInput(), "y");
}

// A terminal that does not name itself, with nothing in its environment
// that names it, gets one round: nothing of kitty's and no mode request
// reaches it. Inside tmux a kitty underneath changes nothing.
TEST(TerminalSession, AnUnknownTerminalGetsOneRound) {
  ScopedEnv term("TERM", "xterm-256color");
  struct Case {
    const char* name;
    TerminalSetting setting;
    const char* answer;
  };
  TerminalSetting tmux;
  tmux.multiplexer = true;
  tmux.kitty_by_environment = true;
  const Case cases[] = {
      {"pyte", {}, "\x1B[1;1R\x1B[?6c"},
      {"tmux in kitty", tmux, "\x1B[1;1R\x1BP>|tmux 3.3a\x1B\\\x1B[?62;c"},
  };
  for (const Case& c : cases) {
    Pty pty(80, 50);
    TestSessionClock clock(kPatientMs);
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
    ASSERT_NE(session, nullptr);
    std::string second;
    std::thread terminal([&] {
      pty.ReadUntil("\x1B[c");
      pty.Send(c.answer);
      if (!c.setting.multiplexer) return;
      second = pty.ReadUntil("\x1B[c");
      pty.Send("\x1B[?2026;0$y\x1B[?62;c");
    });
    const TerminalInfo info = session->Query(TerminalView::kAuto, c.setting);
    terminal.join();
    ASSERT_EQ(write(pty.slave, "|", 1), 1);
    EXPECT_EQ(pty.ReadUntil("|"), "|") << c.name << ": nothing more";
    if (c.setting.multiplexer) {
      EXPECT_EQ(second, "\x1B[?2026$p\x1B[c") << c.name << ": the mode request only";
    }
    EXPECT_FALSE(session->replies_outstanding()) << c.name;
    EXPECT_FALSE(info.pictures.kitty) << c.name;
  }
}

TEST(TerminalSession, QueryOfATerminalThatNeverAnswersGivesUp) {
  ScopedEnv term("TERM", "vt100");
  ScopedEnv colorterm("COLORTERM", nullptr);
  Pty pty(80, 50);
  TestSessionClock clock(0);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
  ASSERT_NE(session, nullptr);
  const TerminalInfo info = session->Query();
  EXPECT_EQ(info.term, "vt100");
  EXPECT_EQ(info.depth, ColourDepth::k16);
  EXPECT_EQ(info.cursor_row, std::nullopt);
  EXPECT_EQ(info.background, std::nullopt);
  EXPECT_FALSE(info.synchronized_output);
  EXPECT_TRUE(session->replies_outstanding()) << "its answers may still come";
}

TEST(TerminalSession, AnAnswerCutShortByTheWaitIsHandedOnToTheKeys) {
  ScopedEnv term("TERM", "xterm");
  Pty pty(80, 50);
  TestSessionClock clock(0);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error, &clock);
  ASSERT_NE(session, nullptr);
  pty.Send("q\x1B[12;");  // in the input before the wait ends; the rest comes later
  session->Query();
  EXPECT_TRUE(session->replies_outstanding());
  EXPECT_EQ(session->TakeTypedInput(), "q\x1B[12;");
}

TEST(TerminalSession, ADumbTerminalOrALocaleThatIsNotUtf8IsRefusedInOneLine) {
  ScopedEnv all("LC_ALL", nullptr);
  {
    ScopedEnv term("TERM", "xterm-256color");
    ScopedEnv ctype("LC_CTYPE", "C.UTF-8");
    EXPECT_EQ(TerminalRefusal(), "");
  }
  {
    ScopedEnv term("TERM", "dumb");
    ScopedEnv ctype("LC_CTYPE", "C.UTF-8");
    EXPECT_NE(TerminalRefusal().find("TERM=dumb"), std::string::npos);
  }
  {
    ScopedEnv term("TERM", "xterm-256color");
    ScopedEnv ctype("LC_CTYPE", "C");
    const std::string refusal = TerminalRefusal();
    EXPECT_NE(refusal.find("ANSI_X3.4-1968 here, not UTF-8"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("LANG=C.UTF-8"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace vif
