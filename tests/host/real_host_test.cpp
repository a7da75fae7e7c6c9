#include "host/real_host.h"
#include "host/terminal/terminal_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "display/frame.h"
#include "display/keyboard.h"

namespace vif {
namespace {

// Keys typed into a pipe, as a terminal would send them.
struct TypedInput {
  int fds[2] = {-1, -1};
  TypedInput() { EXPECT_EQ(pipe(fds), 0); }
  ~TypedInput() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  int read_end() const { return fds[0]; }
  void Type(std::string_view bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void Hang() {
    close(fds[1]);
    fds[1] = -1;
  }
};

std::vector<Keystroke> Drain(Keyboard& keyboard) {
  std::vector<Keystroke> keys;
  while (keyboard.Waiting()) keys.push_back(keyboard.Take());
  return keys;
}

TEST(RealHost, PollKeysPressesWhatTheTerminalSent) {
  TypedInput input;
  TerminalInput terminal(input.read_end());
  RealHost host(terminal);
  Keyboard keyboard;
  int breaks = 0;
  keyboard.break_handler = [&] { ++breaks; };

  host.PollKeys(keyboard);
  EXPECT_FALSE(keyboard.Waiting());

  input.Type("a\xC3\xA9\x1B[A\x1B[?62c\r\x03");
  host.PollKeys(keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'a', 0}, {0x82, 0}, {0, 0x48}, {13, 0}}));
  EXPECT_EQ(breaks, 1) << "Ctrl-C raises the break interrupt and queues nothing";
}

TEST(RealHost, WaitForKeyReturnsOnceAKeyOrABreakArrives) {
  TypedInput input;
  TerminalInput terminal(input.read_end());
  RealHost host(terminal);
  Keyboard keyboard;
  int breaks = 0;
  keyboard.break_handler = [&] { ++breaks; };

  keyboard.Press({'q', 0});
  input.Type("x");
  host.WaitForKey(keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'q', 0}})) << "a queued key is enough; input stays unread";

  host.WaitForKey(keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'x', 0}}));

  input.Type("\x03");
  host.WaitForKey(keyboard);
  EXPECT_EQ(breaks, 1);
  EXPECT_FALSE(keyboard.Waiting());

  // A terminal reply is not a key: the wait goes on past it to the key.
  input.Type("\x1B[12;40R\x1B" "b" "z");
  host.WaitForKey(keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'z', 0}}));
}

TEST(RealHost, WaitForKeyTurnsALoneEscIntoAKeyAfterItsTimeout) {
  TypedInput input;
  TerminalInput terminal(input.read_end());
  RealHost host(terminal);
  Keyboard keyboard;
  input.Type("\x1B");
  const std::uint64_t typed_ns = host.NowNs();
  host.WaitForKey(keyboard);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{27, 0}}));
  EXPECT_GE(host.NowNs() - typed_ns, KeyDecoder::kEscTimeoutNs);
}

TEST(RealHost, InputThatEndsOrIsMissingEndsTheWaitForAKey) {
  {
    TypedInput input;
    TerminalInput terminal(input.read_end());
    RealHost host(terminal);
    Keyboard keyboard;
    input.Type("k");
    input.Hang();
    host.WaitForKey(keyboard);
    EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'k', 0}})) << "what came before the end is still a key";
    EXPECT_THROW(host.WaitForKey(keyboard), InputClosed);
    EXPECT_THROW(host.PollKeys(keyboard), InputClosed);
  }
  {
    TypedInput input;
    TerminalInput terminal(input.read_end());
    RealHost host(terminal);
    Keyboard keyboard;
    input.Hang();
    EXPECT_THROW(host.WaitUntilNs(host.NowNs() + 5'000'000, keyboard), InputClosed);
  }
  {
    TerminalInput terminal(-1);
    RealHost host(terminal);
    Keyboard keyboard;
    EXPECT_THROW(host.WaitForKey(keyboard), InputClosed);
    host.PollKeys(keyboard);  // nothing to read, nothing to fail
    const std::uint64_t deadline = host.NowNs() + 1'000'000;
    host.WaitUntilNs(deadline, keyboard);
    EXPECT_GE(host.NowNs(), deadline);
  }
}

TEST(RealHost, WaitsNeverEndBeforeTheirDeadlineAndPressKeysMeanwhile) {
  TypedInput input;
  TerminalInput terminal(input.read_end());
  RealHost host(terminal);
  Keyboard keyboard;
  input.Type("w");
  // Past, now, within the spin margin, and far enough to sleep.
  for (std::uint64_t ahead_ns : {0ull, 100'000ull, 3'000'000ull}) {
    const std::uint64_t deadline = host.NowNs() + ahead_ns;
    host.WaitUntilNs(deadline, keyboard);
    EXPECT_GE(host.NowNs(), deadline) << ahead_ns;
  }
  host.WaitUntilNs(0, keyboard);
  EXPECT_EQ(host.lateness_ns().size(), 4u);
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'w', 0}}));
}

TEST(RealHost, PresentAndBeepReachEverySink) {
  struct Probe : FrameSink {
    int frames = 0, beeps = 0;
    void Show(const Frame&) override { ++frames; }
    void Beep(std::uint64_t) override { ++beeps; }
  } a, b;
  TerminalInput terminal(-1);
  RealHost host(terminal);
  host.AddSink(&a);
  host.AddSink(&b);
  host.Present(Frame{});
  host.Beep();
  EXPECT_EQ(a.frames + b.frames, 2);
  EXPECT_EQ(a.beeps + b.beeps, 2);
}

}  // namespace
}  // namespace vif
