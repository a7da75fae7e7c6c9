/*
 * Feeds bytes to a TerminalInput through a pipe in place of a terminal and checks which keystrokes
 * reach the Keyboard. Times are passed in as plain numbers, so a minute's delay costs no waiting.
 */
#include "terminal/terminal_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "display/keyboard.h"

namespace vif {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

// Holding the write end open keeps an empty pipe from reading as end of file. Declare it before
// the TerminalInput that uses its descriptor, so that it is closed last.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  void Type(std::string_view bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

std::vector<Keystroke> Drain(Keyboard& keyboard) {
  std::vector<Keystroke> keys;
  while (keyboard.Waiting()) keys.push_back(keyboard.Take());
  return keys;
}

TEST(TerminalInput, TheRestOfAnAnswerCutShortAtTheStartIsNoKeyHoweverLate) {
  // The wait for the start-up answers ended inside the cursor report; its
  // rest comes a minute later, and then a key.
  Pipe terminal;
  TerminalInput input(terminal.fds[0]);
  Keyboard keyboard;
  input.FeedEarlyInput("q\x1B", 0, /*replies_outstanding=*/true);
  EXPECT_EQ(input.next_deadline_ns(), std::nullopt) << "the Esc waits for the rest, not 50 ms";
  input.Pump(60'000 * kMs, keyboard);
  // Joined to the early Esc, the first five bytes complete the cursor report; a whole second
  // answer follows, and only "w" is typed.
  terminal.Type("[1;5R\x1B[?62;22cw");
  input.Pump(60'001 * kMs, keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'q', 0}, {'w', 0}}));
}

TEST(TerminalInput, WithEveryAnswerInAnEscAtTheStartIsAKey) {
  Pipe terminal;
  TerminalInput input(terminal.fds[0]);
  Keyboard keyboard;
  input.FeedEarlyInput("\x1B", 0);
  // Fed at time 0, the Esc is due at exactly the timeout, so the limit is inclusive.
  input.Pump(KeyDecoder::kEscTimeoutNs, keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{27, 0x01}}));
}

TEST(TerminalInput, ASignalWakesTheWaitAndIsAttendedBeforeTheKeys) {
  Pipe terminal;
  TerminalInput input(terminal.fds[0]);
  auto watch = SignalWatch::Install(true);
  ASSERT_NE(watch, nullptr);
  Keyboard keyboard;
  std::vector<std::string> seen;
  input.AttendSignals(watch.get(), [&](const SignalNotes& n) {
    // Keys decoded before this call would add " with keys" and fail the comparison below.
    seen.push_back(std::string(n.resized ? "resized" : "") + (keyboard.Waiting() ? " with keys" : ""));
  });
  // Raised before the wait begins: were the signal not remembered, Await would block forever.
  raise(SIGWINCH);
  EXPECT_TRUE(input.Await(std::nullopt)) << "woken with no key, and no limit to the wait";
  terminal.Type("k");
  input.Pump(0, keyboard);
  EXPECT_EQ(seen, std::vector<std::string>{"resized"});
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'k', 0}}));
  input.Pump(0, keyboard);
  EXPECT_EQ(seen.size(), 1u) << "once";
}

}  // namespace
}  // namespace vif
