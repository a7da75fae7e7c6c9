// The browser host on a page clock that wakes late, as a browser's timers do.
#include "web/browser_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "display/cell_look.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#include "test_pc.h"

namespace vif::test {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

// A page whose timers fire between 0 and `most_late_ns` late, and whose
// key events come when a test says.
class LatePage : public PageClock {
 public:
  explicit LatePage(std::uint64_t most_late_ns) : late_(0, most_late_ns) {}

  std::uint64_t NowNs() override { return now_ns; }
  void SleepUntilNs(std::uint64_t wake_ns) override {
    ++sleeps;
    now_ns = std::max(now_ns, wake_ns) + late_(rng_);
    if (on_wake) on_wake();
  }
  void SleepUntilTyped() override {
    ++sleeps;
    now_ns += 250 * kMs;
    if (on_wake) on_wake();
  }

  std::uint64_t now_ns = 0;
  int sleeps = 0;
  std::function<void()> on_wake;

 private:
  std::mt19937_64 rng_{7};
  std::uniform_int_distribution<std::uint64_t> late_;
};

TEST(BrowserHost, APauseEndsAtItsDeadlineCountedFromTheLastOneHoweverLateThePageWakes) {
  LatePage page(4 * kMs);
  BrowserHost host(page);
  Machine machine(host);
  TextConsole console(machine);
  for (int i = 0; i < 100; ++i) console.PauseMs(10);
  EXPECT_EQ(host.NowNs(), 1000 * kMs);  // no drift
  EXPECT_GE(page.now_ns, 1000 * kMs);
  ASSERT_EQ(host.lateness_ns().size(), 100u);
  for (std::uint64_t late : host.lateness_ns()) EXPECT_LE(late, 4 * kMs);
}

TEST(BrowserHost, AShowHeldUpForLongGoesOnFromWhereItWas) {
  LatePage page(0);
  BrowserHost host(page);
  Keyboard keyboard;
  host.WaitUntilNs(10 * kMs, keyboard);
  page.now_ns += 100 * kMs;  // behind by less than a catch-up: the next wait ends at once
  page.sleeps = 0;
  host.WaitUntilNs(20 * kMs, keyboard);
  EXPECT_EQ(page.sleeps, 0);
  EXPECT_EQ(host.lateness_ns().back(), 90 * kMs);

  page.now_ns += 2000 * kMs;  // a background tab: the show goes on from here
  host.WaitUntilNs(30 * kMs, keyboard);
  EXPECT_EQ(host.lateness_ns().back(), 0u);
  EXPECT_EQ(host.held_up_ns(), page.now_ns - 30 * kMs);
  page.sleeps = 0;
  host.WaitUntilNs(40 * kMs, keyboard);  // a whole pause, not rushed
  EXPECT_EQ(page.sleeps, 1);
  EXPECT_EQ(page.now_ns, host.held_up_ns() + 40 * kMs);
}

TEST(BrowserHost, NeverEndsAWaitBeforeThePageClockReachesItAndSkipsTheBrowserWhenItHas) {
  // A timer that fires early (a coarse clock) is slept again.
  struct EarlyPage : PageClock {
    std::uint64_t now = 0;
    int sleeps = 0;
    std::uint64_t NowNs() override { return now; }
    void SleepUntilNs(std::uint64_t wake_ns) override {
      ++sleeps;
      now = wake_ns - std::min<std::uint64_t>(wake_ns - now, 100'000) / 2;
    }
    void SleepUntilTyped() override {}
  } page;
  BrowserHost host(page);
  Keyboard keyboard;
  host.WaitUntilNs(5 * kMs, keyboard);
  EXPECT_GE(page.now, 5 * kMs);
  EXPECT_GT(page.sleeps, 1);

  page.now = 20 * kMs;  // the page was busy: the show is behind
  page.sleeps = 0;
  host.WaitUntilNs(6 * kMs, keyboard);
  EXPECT_EQ(page.sleeps, 0);
  EXPECT_EQ(host.NowNs(), 6 * kMs);
  EXPECT_EQ(host.lateness_ns().back(), 14 * kMs);
}

TEST(BrowserHost, KeysTypedDuringAWaitReachTheKeyboardWhenItEndsAndAKeyWaitFollowsThePageClock) {
  LatePage page(1 * kMs);
  BrowserHost host(page);
  Keyboard keyboard;
  page.on_wake = [&] {
    if (page.sleeps == 1) host.Type(KeyEvent::Code('x'));
  };
  host.WaitUntilNs(10 * kMs, keyboard);
  ASSERT_TRUE(keyboard.Waiting());
  EXPECT_EQ(keyboard.Take().code, 'x');

  // Nothing queued: the wait sleeps until the page has a key, and the show's
  // time moves on to when it came.
  page.sleeps = 0;
  page.on_wake = [&] {
    if (page.sleeps == 3) host.Type(KeyEvent::Code(13));
  };
  host.WaitForKey(keyboard);
  EXPECT_EQ(page.sleeps, 3);
  ASSERT_TRUE(keyboard.Waiting());
  EXPECT_EQ(keyboard.Take().code, 13);
  EXPECT_EQ(host.NowNs(), page.now_ns);
}

// The fade of each step, as the frames show it: how far the palette has come down.
std::vector<int> FadeDepths(const FrameLog& log) {
  std::vector<int> depths;
  for (const Frame& f : log.frames) depths.push_back(FadeDepth(f));
  return depths;
}

TEST(BrowserHost, TheWholeShowOnALatePageShowsEveryFrameOfTheHeadlessRunAtItsTime) {
  // A page that wakes up to 5 ms late, a third of a display frame: the
  // fades still step once a retrace, and the show keeps its length.
  LatePage page(5 * kMs);
  BrowserHost host(page);
  host.Type(KeyEvent::Code(13));
  FrameLog live;
  host.AddSink(&live);
  Machine machine(host);
  TextConsole console(machine);
  Show show(machine, console);
  int code = -1;
  try {
    RunIntro(show);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);

  TestPc pc(Keys({"0:\\r"}));
  FrameLog virt;
  pc.host.AddSink(&virt);
  try {
    RunIntro(pc.show);
  } catch (const ProgramExit&) {
  }

  ASSERT_EQ(live.frames.size(), virt.frames.size());
  EXPECT_EQ(FadeDepths(live), FadeDepths(virt));
  for (std::size_t i = 0; i < live.frames.size(); ++i) {
    ASSERT_EQ(live.frames[i].cells, virt.frames[i].cells) << i;
    ASSERT_EQ(live.frames[i].time_ns, virt.frames[i].time_ns) << i;
  }
  EXPECT_EQ(host.NowNs(), pc.host.NowNs());
  EXPECT_LE(page.now_ns - host.NowNs(), 5 * kMs);
  EXPECT_EQ(host.held_up_ns(), 0u);
}

}  // namespace
}  // namespace vif::test
