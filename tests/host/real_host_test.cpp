#include "host/real_host.h"
#include "terminal/terminal_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/dac_palette.h"
#include "display/frame.h"
#include "display/input_status.h"
#include "display/keyboard.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "host/virtual_host.h"
#include "show/effects/fade_to_black.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#include "terminal/held_output.h"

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
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{'a', 0}, {0x82, 0}, {0, 0x48}, {13, 0x1C}}));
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
  input.Type("\x1B[12;40R\x1B" "," "z");  // a reply, and Alt with a comma, which names no key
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
  EXPECT_EQ(Drain(keyboard), (std::vector<Keystroke>{{27, 0x01}}));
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

// A computer whose clock moves only when the host sleeps on its input, and
// by a little each time it is read (so a spinning loop sees it move); sleeps
// wake a set time late, keys arrive at set moments.
struct SimulatedComputer : InputSource, WallClock {
  static constexpr std::uint64_t kStartNs = 5'000'000'000;  // the wall clock is not 0 at the start
  std::uint64_t now_ns = kStartNs;
  std::uint64_t read_step_ns = 100;
  std::uint64_t wake_late_ns = 60'000;
  std::uint64_t late_once_ns = 0;  // the next sleep wakes this late instead: the scheduler ran something else
  std::vector<std::pair<std::uint64_t, char>> keys;  // wall time from kStartNs, and the key
  std::size_t next_key = 0;
  int sleeps = 0;

  std::uint64_t NowNs() override { return now_ns += read_step_ns; }
  std::uint64_t since_start() const { return now_ns - kStartNs; }
  void Spend(std::uint64_t ns) { now_ns += ns; }  // the program works: drawing, writing

  bool Pump(std::uint64_t, Keyboard& keyboard) override {
    bool pressed = false;
    for (; next_key < keys.size() && kStartNs + keys[next_key].first <= now_ns; ++next_key, pressed = true)
      keyboard.Press({static_cast<std::uint8_t>(keys[next_key].second), 0});
    return pressed;
  }
  bool Await(std::optional<std::uint64_t> timeout_ns) override {
    ++sleeps;
    const std::uint64_t key_at = next_key < keys.size() ? kStartNs + keys[next_key].first : UINT64_MAX;
    const std::uint64_t late = std::exchange(late_once_ns, 0);
    const std::uint64_t wake = timeout_ns ? now_ns + *timeout_ns + (late ? late : wake_late_ns) : UINT64_MAX;
    EXPECT_TRUE(timeout_ns || key_at != UINT64_MAX) << "a sleep nothing would end";
    if (key_at <= wake) {
      now_ns = std::max(now_ns, key_at);
      return true;
    }
    now_ns = wake;
    return false;
  }
};

// Drawing that takes real time: every frame shown costs `cost_ns`.
struct SlowScreen : FrameSink {
  SlowScreen(SimulatedComputer& c, std::uint64_t cost) : computer(c), cost_ns(cost) {}
  SimulatedComputer& computer;
  std::uint64_t cost_ns;
  std::vector<std::uint64_t> show_ns, shown_at_ns;
  void Show(const Frame& f) override {
    show_ns.push_back(f.time_ns);
    computer.Spend(cost_ns);
    shown_at_ns.push_back(computer.since_start());
  }
};

struct SimulatedPc {
  explicit SimulatedPc(PowerOnState state = {}) : host(computer, computer), machine(host, state), console(machine) {}
  SimulatedComputer computer;
  RealHost host;
  Machine machine;
  TextConsole console;
};

TEST(RealHost, APauseEndsAtItsDeadlineCountedFromTheLastOneNotFromWhenDrawingEnded) {
  SimulatedPc pc;
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 10'000'000u);
  pc.computer.Spend(3'000'000);  // drawing and writing
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 20'000'000u);
  EXPECT_GE(pc.computer.since_start(), 20'000'000u) << "never before its deadline";
  EXPECT_LE(pc.computer.since_start(), 20'300'000u);

  // Drawing longer than the pause: that pause ends at once, and the show is
  // back on its timeline at the next.
  pc.computer.Spend(15'000'000);
  const std::uint64_t drawn = pc.computer.since_start();
  const int sleeps = pc.computer.sleeps;
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 30'000'000u);
  EXPECT_EQ(pc.computer.sleeps, sleeps) << "late already: no sleep";
  EXPECT_LE(pc.computer.since_start() - drawn, 1'000u);
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 40'000'000u);
  EXPECT_GE(pc.computer.since_start(), 40'000'000u);
  EXPECT_LE(pc.computer.since_start(), 40'300'000u);
}

// Making the machine and the front ends takes real time before the show
// starts: its first pause is counted from the start, not from the host.
TEST(RealHost, TheShowsTimeStartsWhenTheShowDoes) {
  SimulatedPc pc;
  pc.computer.Spend(2'000'000);  // the front ends are made
  pc.host.StartShow();
  const std::uint64_t started = pc.computer.since_start();
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 10'000'000u);
  EXPECT_GE(pc.computer.since_start() - started, 10'000'000u);
  EXPECT_LE(pc.computer.since_start() - started, 10'300'000u);
  // Once the show has moved on, its start stays where it was.
  pc.computer.Spend(1'000'000);
  pc.host.StartShow();
  pc.console.PauseMs(10);
  EXPECT_LE(pc.computer.since_start() - started, 20'300'000u);
}

TEST(RealHost, ARetraceWaitFindsTheEdgeTheShowsTimeHasReached) {
  SimulatedPc pc;
  WaitRetrace(pc.machine);
  const std::uint64_t first = InputStatus::NextRetraceStart(0);
  EXPECT_GE(pc.host.NowNs(), first);
  EXPECT_LE(pc.host.NowNs(), first + 5'000);
  pc.console.PauseMs(10);
  // Real time runs past the next retrace while the program draws; the show's
  // time has not, so that retrace is the one the wait finds, not the next.
  pc.computer.Spend(5'000'000);
  ASSERT_GT(pc.computer.since_start(), first + InputStatus::kFrameNs);
  WaitRetrace(pc.machine);
  EXPECT_GE(pc.host.NowNs(), first + InputStatus::kFrameNs);
  EXPECT_LE(pc.host.NowNs(), first + InputStatus::kFrameNs + 5'000);
}

TEST(RealHost, EveryFrameSitsWhereTheHeadlessRunHasItHoweverLongDrawingTakes) {
  // The whole show, Enter typed at once, on a computer that takes 3 ms to
  // show each frame, and on the virtual clock.
  SimulatedPc pc;
  pc.computer.keys = {{0, '\r'}};
  SlowScreen screen(pc.computer, 3'000'000);
  pc.host.AddSink(&screen);
  Show show(pc.machine, pc.console);
  EXPECT_THROW(RunIntro(show), ProgramExit);

  VirtualHost virtual_host({{0, KeyEvent::Code(13)}});
  Machine machine(virtual_host);
  TextConsole console(machine);
  std::vector<std::uint64_t> headless_ns;
  struct Times : FrameSink {
    std::vector<std::uint64_t>& ns;
    explicit Times(std::vector<std::uint64_t>& n) : ns(n) {}
    void Show(const Frame& f) override { ns.push_back(f.time_ns); }
  } times(headless_ns);
  virtual_host.AddSink(&times);
  Show headless(machine, console);
  EXPECT_THROW(RunIntro(headless), ProgramExit);

  // The writes of one instant reach the screen together: the last frame of
  // each instant of the headless run, at its time.
  std::vector<std::uint64_t> instants;
  for (std::size_t i = 0; i < headless_ns.size(); ++i)
    if (i + 1 == headless_ns.size() || headless_ns[i + 1] != headless_ns[i]) instants.push_back(headless_ns[i]);
  EXPECT_EQ(screen.show_ns, instants);
  // And in real time each frame is shown as soon as it is due, plus its
  // drawing: the delays never add up, and the show ends on time.
  ASSERT_EQ(screen.shown_at_ns.size(), instants.size());
  for (std::size_t i = 0; i < instants.size(); ++i) {
    EXPECT_GE(screen.shown_at_ns[i], instants[i]);
    EXPECT_LE(screen.shown_at_ns[i], instants[i] + 3'000'000 + 300'000) << i;
  }
  EXPECT_NEAR(static_cast<double>(pc.host.NowNs()) / 1e9, 25.0, 0.1);
}

// Notes when each frame reaches it, on the simulated computer's clock, and
// takes no time to show it.
struct ScreenClock : FrameSink {
  explicit ScreenClock(SimulatedComputer& c) : computer(c) {}
  SimulatedComputer& computer;
  std::vector<std::uint64_t> show_ns, shown_at_ns;
  void Show(const Frame& f) override {
    show_ns.push_back(f.time_ns);
    shown_at_ns.push_back(computer.since_start());
  }
};

TEST(RealHost, AFrameAfterPortTrafficReachesTheScreenWhenTheTrafficIsDoneNotBefore) {
  // A fade step: the retrace wait returns at the edge, then 2,040 palette
  // port accesses move the show's time on by 2 ms while the computer does
  // them in next to no time. The step's frame belongs to the end of that
  // traffic, where the virtual clock has it.
  SimulatedPc pc;
  ScreenClock screen(pc.computer);
  pc.host.AddSink(&screen);
  Show show(pc.machine, pc.console);
  FadeToBlack(show);

  VirtualHost virtual_host;
  Machine machine(virtual_host);
  TextConsole console(machine);
  struct Times : FrameSink {
    std::vector<std::uint64_t> ns;
    void Show(const Frame& f) override { ns.push_back(f.time_ns); }
  } headless;
  virtual_host.AddSink(&headless);
  Show virtual_show(machine, console);
  FadeToBlack(virtual_show);

  EXPECT_EQ(screen.show_ns, headless.ns);
  ASSERT_EQ(screen.show_ns.size(), 65u) << "the screen as the machine starts, then a frame a step";
  for (std::size_t step = 1; step < screen.show_ns.size(); ++step) {
    const std::uint64_t due = screen.show_ns[step];
    EXPECT_GE(due - InputStatus::NextRetraceStart(due - 3'000'000), 2'040'000u) << "after the traffic: " << step;
    EXPECT_GE(screen.shown_at_ns[step], due) << "not before its moment: step " << step;
    EXPECT_LE(screen.shown_at_ns[step], due + 300'000) << "step " << step;
  }

  // The same on the way out: the last frame waits for its moment too.
  for (int i = 0; i < 3000; ++i) pc.machine.Out(DacPalette::kDataPort, 0);
  pc.console.WriteText("x");
  EXPECT_THROW(pc.console.Terminate(0), ProgramExit);
  ASSERT_EQ(screen.show_ns.size(), 66u);
  EXPECT_GE(screen.shown_at_ns.back(), screen.show_ns.back());
  EXPECT_LE(screen.shown_at_ns.back(), screen.show_ns.back() + 300'000);
}

TEST(RealHost, AFramesBytesAreMadeBeforeItsMomentAndWrittenAtIt) {
  // A fade step by step, on a front end that takes 1.5 ms to make a frame's
  // bytes (a whole picture rasterised and encoded): each frame is final at
  // the retrace edge, due 2 ms later, after its palette traffic. Its bytes
  // are made meanwhile and reach the terminal at its moment, not 1.5 ms after.
  SimulatedPc pc;
  struct Terminal : TerminalOutput {
    explicit Terminal(SimulatedComputer& c) : computer(c) {}
    SimulatedComputer& computer;
    std::vector<std::uint64_t> stamps_ns, written_at_ns;
    void Write(std::string_view, std::uint64_t time_ns) override {
      stamps_ns.push_back(time_ns);
      written_at_ns.push_back(computer.since_start());
    }
  } terminal(pc.computer);
  HeldOutput held(terminal);
  struct Encoder : FrameSink {
    Encoder(SimulatedComputer& c, TerminalOutput& o) : computer(c), out(o) {}
    SimulatedComputer& computer;
    TerminalOutput& out;
    std::vector<std::uint64_t> made_at_ns;
    void Show(const Frame& f) override {
      computer.Spend(1'500'000);
      made_at_ns.push_back(computer.since_start());
      out.Write("frame", f.time_ns);
    }
  } encoder(pc.computer, held);
  DrawnAhead front_end(encoder, held);
  pc.host.AddSink(&front_end);
  Show show(pc.machine, pc.console);
  FadeToBlack(show);

  ASSERT_EQ(terminal.stamps_ns.size(), 65u);
  ASSERT_EQ(encoder.made_at_ns.size(), 65u);
  for (std::size_t step = 1; step < terminal.stamps_ns.size(); ++step) {
    const std::uint64_t due = terminal.stamps_ns[step];
    EXPECT_LT(encoder.made_at_ns[step], due) << "made before its moment: step " << step;
    EXPECT_GE(terminal.written_at_ns[step], due) << "not written before it: step " << step;
    EXPECT_LE(terminal.written_at_ns[step], due + 300'000) << "written at it: step " << step;
  }
}

TEST(HeldOutput, PassesWritesOnExceptWhileHeldThenWritesThemAsTheyCameWithTheirTimes) {
  struct Log : TerminalOutput {
    std::vector<std::pair<std::string, std::uint64_t>> writes;
    void Write(std::string_view b, std::uint64_t t) override { writes.emplace_back(std::string(b), t); }
  } log;
  HeldOutput held(log);
  held.Write("a", 1);
  held.Hold();
  held.Write("bc", 2);
  held.Write("d", 3);
  EXPECT_EQ(log.writes.size(), 1u) << "nothing reaches the terminal while held";
  held.Release();
  held.Write("e", 4);
  using W = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(log.writes, (W{{"a", 1}, {"bc", 2}, {"d", 3}, {"e", 4}}));

  // On the virtual clock no frame is made ready: Show draws and writes.
  struct Drawer : FrameSink {
    explicit Drawer(TerminalOutput& o) : out(o) {}
    TerminalOutput& out;
    void Show(const Frame& f) override { out.Write("f", f.time_ns); }
  } drawer(held);
  DrawnAhead ahead(drawer, held);
  log.writes.clear();
  Frame f;
  f.time_ns = 7;
  ahead.Show(f);
  ahead.Ready(f);
  EXPECT_EQ(log.writes, (W{{"f", 7}}));
  held.Write("tick", 8);  // a blink turn while the frame waits for its moment: after it
  ahead.Show(f);
  EXPECT_EQ(log.writes, (W{{"f", 7}, {"f", 7}, {"tick", 8}}));
}

TEST(RealHost, TheWritesOfOneInstantReachTheScreenTogether) {
  SimulatedPc pc;
  struct Screen : FrameSink {
    std::vector<std::string> events;
    void Show(const Frame& f) override {
      std::string row;
      for (int c = 0; c < 3; ++c) row.push_back(static_cast<char>(f.character(c, 0)));
      events.push_back(row);
    }
    void Beep(std::uint64_t) override { events.push_back("beep"); }
  } screen;
  pc.host.AddSink(&screen);
  pc.console.WriteText("a");
  pc.console.WriteText("b");
  EXPECT_TRUE(screen.events.empty());
  pc.console.PauseMs(1);  // shown as the machine waits
  pc.console.WriteText("c");
  pc.console.WriteChar(7);  // shown before the beep
  pc.console.GoToCell(1, 1);
  pc.console.WriteText("x");
  EXPECT_THROW(pc.console.Terminate(0), ProgramExit);  // and when the program ends
  EXPECT_EQ(screen.events, (std::vector<std::string>{"ab ", "abc", "beep", "xbc"}));
}

TEST(RealHost, KeysArriveWithRealTime) {
  SimulatedPc pc;
  pc.computer.keys = {{500'000'000, 'k'}};
  pc.console.PauseMs(100);
  pc.machine.WaitForKey();
  EXPECT_GE(pc.host.NowNs(), 500'000'000u);
  EXPECT_LE(pc.host.NowNs(), 500'010'000u);
  EXPECT_EQ(pc.machine.keyboard().Take(), (Keystroke{'k', 0}));
  pc.console.PauseMs(10);
  EXPECT_GE(pc.computer.since_start(), 510'000'000u);
}

TEST(RealHost, AShowHeldUpGoesOnFromWhereItWasInsteadOfRushing) {
  SimulatedPc pc;
  pc.console.PauseMs(10);
  pc.computer.Spend(5'000'000'000);  // stopped (Ctrl-Z), or the machine was suspended
  pc.console.PauseMs(10);
  const std::uint64_t resumed = pc.computer.since_start();
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 30'000'000u);
  EXPECT_GE(pc.computer.since_start() - resumed, 10'000'000u) << "the pause after is a whole pause";
  // A short hold-up is caught up: the next pause ends at once.
  pc.computer.Spend(RealHost::kLongestCatchUpNs / 2);
  const std::uint64_t held = pc.computer.since_start();
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 40'000'000u);
  EXPECT_LE(pc.computer.since_start() - held, 1'000u);
}

TEST(RealHost, SpinsOnlyForWhatSleepsWakeLateBeyondWhatIsAllowed) {
  struct Case {
    std::uint64_t wake_late_ns;
    std::uint64_t margin_ns;  // learnt after a few waits
  };
  // The few reads of the clock a wait takes move it on a little as well.
  constexpr std::uint64_t kReadsNs = 2'000;
  for (const Case& c : {Case{60'000, 0}, Case{600'000, 350'000}}) {
    SCOPED_TRACE(c.wake_late_ns);
    SimulatedPc pc;
    pc.computer.wake_late_ns = c.wake_late_ns;
    for (int i = 0; i < 5; ++i) pc.console.PauseMs(10);
    EXPECT_NEAR(static_cast<double>(pc.host.spin_margin_ns()), static_cast<double>(c.margin_ns), kReadsNs);
    for (int i = 0; i < 5; ++i) {
      pc.console.PauseMs(10);
      EXPECT_GE(pc.computer.since_start(), pc.host.NowNs());
      EXPECT_LE(pc.computer.since_start(), pc.host.NowNs() + 250'000 + kReadsNs);
    }
  }
  // One sleep that woke very late is no reason to spin.
  SimulatedPc pc;
  pc.computer.late_once_ns = 3'000'000;
  for (int i = 0; i < 5; ++i) pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.spin_margin_ns(), 0u);
}

TEST(RealHost, AStopBetweenPauseAndResumeCostsTheShowNoTimeHoweverShort) {
  // Stopped for less than a catch-up: without being told, the show would
  // rush through the next pause to make up for it.
  SimulatedPc pc;
  pc.console.PauseMs(10);
  pc.host.Pause();
  pc.computer.Spend(RealHost::kLongestCatchUpNs / 2);  // Ctrl-Z, then fg
  pc.host.Resume();
  const std::uint64_t resumed = pc.computer.since_start();
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.host.NowNs(), 20'000'000u);
  // A whole pause after the stop, but for the few reads of the clock before it.
  EXPECT_GE(pc.computer.since_start() - resumed, 9'990'000u);
  EXPECT_LE(pc.computer.since_start() - resumed, 10'300'000u);
}

TEST(RealHost, PresentAndBeepReachEachSink) {
  struct Probe : FrameSink {
    std::vector<std::uint64_t> frames, beeps;
    void Show(const Frame& f) override { frames.push_back(f.time_ns); }
    void Beep(std::uint64_t t) override { beeps.push_back(t); }
  } a, b;
  TerminalInput terminal(-1);
  RealHost host(terminal);
  host.AddSink(&a);
  host.AddSink(&b);
  Frame f;
  f.time_ns = 42;
  host.Present(f);
  host.Beep();  // shows the frame held back, then beeps
  for (const Probe* p : {&a, &b}) {
    EXPECT_EQ(p->frames, std::vector<std::uint64_t>{42});
    EXPECT_EQ(p->beeps.size(), 1u);
  }
  EXPECT_EQ(host.sinks().last()->time_ns, 42u);
}

}  // namespace
}  // namespace vif
