/*
 * Drives TerminalSession over the slave side of a pseudo-terminal while the test reads and answers
 * on the master side, as a terminal would. The cases cover what it refuses, the modes and bytes it
 * hands back, its end by signal, its request for a larger window and its queries. Where a call
 * waits for an answer, a second thread plays the terminal: it starts before the call and is joined
 * after it. Each session is declared after its Pty, so it is destroyed while the descriptors it
 * must restore are still open.
 */
#include "host/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace vif {
namespace {

// A pseudo-terminal: the program gets the slave side, the test plays the
// terminal on the master side.
struct Pty {
  int master = -1, slave = -1;
  Pty(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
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
    // Both ends share one window size, so setting it on the master changes what the slave reports.
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // What the program wrote, up to and including `end`; gives up after a
  // generous while so a fault fails the test instead of hanging it.
  std::string ReadUntil(std::string_view end) const {
    std::string got;
    // Compares the tail after each single byte, so nothing beyond `end` is consumed and later
    // output waits for the next call.
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      pollfd p{master, POLLIN, 0};
      // The five seconds apply to each byte, not to the whole text. On a timeout or error the part
      // read so far is returned, and the caller's comparison shows it.
      if (poll(&p, 1, 5000) <= 0) break;
      char c;
      if (read(master, &c, 1) != 1) break;
      got.push_back(c);
    }
    return got;
  }
  void Send(std::string_view bytes) const { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

// Sets an environment variable for one test.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(const char* n, const char* value) : name(n) {
    // Copied before setenv, which may invalidate the pointer getenv returned. An empty `old` means
    // the variable was unset, which differs from set to an empty string.
    if (const char* v = std::getenv(n)) old = v;
    if (value) setenv(n, value, 1);
    else unsetenv(n);
  }
  ~ScopedEnv() {
    if (old) setenv(name.c_str(), old->c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// Compares the four flag words and the control characters; speeds are left out.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(TerminalSession, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pty pty(80, 50);
  std::string error;
  // Each pipe end is paired with a real terminal, so input and output are checked separately.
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
  // With these off, bytes arrive without waiting for a line, are not echoed, and Ctrl-C is a byte
  // instead of a signal.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // Zero for both makes a read return at once, with 0 bytes when nothing is waiting.
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  std::string taken_twice;
  EXPECT_EQ(TerminalSession::Open(pty.slave, pty.slave, taken_twice), nullptr) << "one session at a time";

  // The second call replaces the first, so "old" must not reach the terminal. Two Restore calls
  // and the destructor must still write the bytes only once.
  session->SetRestoreBytes("old");
  session->SetRestoreBytes("\x1B[0m\x1B[?25h");
  session->Restore();
  session->Restore();
  session.reset();
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameModes(before, after));
  // A marker written after the restore: whatever came before it, such as a second copy, would show
  // up in the text read.
  ASSERT_EQ(write(pty.slave, "|", 1), 1);
  EXPECT_EQ(pty.ReadUntil("|"), "\x1B[0m\x1B[?25h|") << "the restore bytes, once";

  auto again = TerminalSession::Open(pty.slave, pty.slave, error);
  EXPECT_NE(again, nullptr) << "free to take once handed back";
}

TEST(TerminalSession, ASignalHandsTheTerminalBackAndEndsWith128PlusItsNumber) {
  Pty pty(80, 50);
  termios before{};
  tcgetattr(pty.slave, &before);
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    // The block runs in a child process that shares this pty, so the parent can inspect the modes
    // and bytes left behind. Codes 1 and 2 mark a failed Open and a signal that did not end the
    // child; the expected codes are 143, 130 and 129. std::_Exit runs no destructors, so only the
    // signal's handling can restore the terminal.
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
    EXPECT_EQ(pty.ReadUntil("!"), "\x1B[?25h!");
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_TRUE(SameModes(before, after)) << signo;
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
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error);
    ASSERT_NE(session, nullptr);
    // Nobody answers here, so the call has to give up by itself.
    EXPECT_FALSE(session->EnsureSize(80, 50, error));
    EXPECT_EQ(error, "the terminal is 80x24; the show needs at least 80x50 (make the window larger)");
    // The request gives rows before columns: 50, then 80.
    EXPECT_EQ(pty.ReadUntil("t"), "\x1B[8;50;80t");
  }
  {
    // Wider but too short: the request keeps the width it has.
    Pty pty(100, 30);
    std::string error;
    auto session = TerminalSession::Open(pty.slave, pty.slave, error);
    ASSERT_NE(session, nullptr);
    // A terminal that does what it is asked.
    std::thread terminal([&] {
      // Resizes only for the exact request, so a wrong one goes unanswered and EnsureSize fails.
      if (pty.ReadUntil("t") == "\x1B[8;50;100t") pty.Resize(100, 50);
    });
    EXPECT_TRUE(session->EnsureSize(80, 50, error)) << error;
    terminal.join();
  }
}

TEST(TerminalSession, QueryReadsTheTerminalsAnswers) {
  ScopedEnv term("TERM", "xterm-256color");
  ScopedEnv colorterm("COLORTERM", "truecolor");
  Pty pty(120, 52);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error);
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
  // Four hex digits per channel are scaled to eight bits: c0c0 gives 192. The palette answer has
  // two digits, and ee gives 238.
  EXPECT_EQ(info.foreground, (Rgb8{192, 192, 192}));
  EXPECT_EQ(info.background, (Rgb8{0, 0, 0}));
  EXPECT_EQ(info.palette[4], (Rgb8{0, 0, 238}));
  EXPECT_TRUE(info.synchronized_output);
}

TEST(TerminalSession, QueryOfATerminalThatNeverAnswersGivesUp) {
  ScopedEnv term("TERM", "vt100");
  // Null unsets the variable, so a COLORTERM inherited from the caller cannot raise the depth
  // expected below.
  ScopedEnv colorterm("COLORTERM", nullptr);
  Pty pty(80, 50);
  std::string error;
  auto session = TerminalSession::Open(pty.slave, pty.slave, error);
  ASSERT_NE(session, nullptr);
  // With no thread answering, term and depth still come from the environment, while what only the
  // terminal could tell stays empty.
  const TerminalInfo info = session->Query();
  EXPECT_EQ(info.term, "vt100");
  EXPECT_EQ(info.depth, ColourDepth::k16);
  EXPECT_EQ(info.cursor_row, std::nullopt);
  EXPECT_EQ(info.background, std::nullopt);
  EXPECT_FALSE(info.synchronized_output);
}

}  // namespace
}  // namespace vif
