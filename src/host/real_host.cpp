#include "host/real_host.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "display/keyboard.h"

namespace vif {

namespace {

// Sleeps wake up late, never early: by the timer slack and by however long
// the scheduler takes to run the thread again, some 50-150 us on an idle
// machine. A wait may end this late after its deadline; only what sleeps
// wake later than this is spun, so on an idle machine a wait is one sleep.
constexpr std::uint64_t kLateAllowedNs = 250'000;
constexpr std::uint64_t kMaxSpinMarginNs = 1'500'000;
// A poll with a timeout may fire late by a thousandth of the timeout (the
// kernel's slack for poll and select, whatever the thread's timer slack): 1.5
// ms on a 1.5 s pause. A long sleep ends this far before its deadline, and a
// short one, whose slack is a few microseconds at most, takes it the rest of
// the way.
constexpr std::uint64_t kLastSleepNs = 20'000'000;

// The scheduler's own struct for sched_setattr, which glibc does not wrap.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

// A thread woken from a sleep while every core is busy waits for the one it
// lands on to finish its slice, some 3 ms by default. Linux's fair scheduler
// (6.12 on) lets a thread ask for shorter slices of the same share: it then
// runs sooner when it wakes, which is all a show that sleeps between frames
// needs. Needs no privilege; older kernels take the call and change nothing.
constexpr std::uint64_t kSliceNs = 100'000;

void AskForShortSlices() {
#ifdef SYS_sched_setattr
  SchedAttr attr{};
  attr.size = sizeof attr;
  attr.sched_policy = SCHED_OTHER;
  attr.sched_nice = static_cast<std::int32_t>(getpriority(PRIO_PROCESS, 0));
  attr.sched_runtime = kSliceNs;
  (void)syscall(SYS_sched_setattr, 0, &attr, 0u);
#endif
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

RealHost::RealHost(InputSource& input, WallClock& wall, std::uint32_t speedup)
    : input_(input), wall_(wall), speedup_(speedup == 0 ? 1 : speedup) {
  // Timer slack is how late the kernel may fire a sleep's timer to batch
  // wake-ups; its 50 us default would be a good part of what is allowed.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  AskForShortSlices();
  origin_ns_ = wall_.NowNs();
}

void RealHost::StartShow() {
  if (show_.now_ns() == 0 && !paused_at_ns_) origin_ns_ = wall_.NowNs();
}

void RealHost::LearnWakeUp(std::uint64_t wake_ns, std::uint64_t woke_ns) {
  recent_wake_late_ns_[next_wake_sample_++ % recent_wake_late_ns_.size()] = woke_ns > wake_ns ? woke_ns - wake_ns : 0;
  // How late sleeps wake as a rule: the third latest of the recent ones. A
  // machine whose timers always fire late is met with a spin; a sleep that
  // was late once, because the scheduler ran something else, is not.
  std::array<std::uint64_t, kWakeSamples> sorted = recent_wake_late_ns_;
  std::nth_element(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<>());
  const std::uint64_t typical = sorted[2];
  spin_margin_ns_ = std::min(typical > kLateAllowedNs ? typical - kLateAllowedNs : 0, kMaxSpinMarginNs);
}

std::uint64_t RealHost::CatchUp(std::uint64_t target, Keyboard& keyboard) {
  Pump(keyboard);
  for (;;) {
    const std::uint64_t now = RealNowNs();
    if (now >= target) break;
    if (target - now <= spin_margin_ns_) {
      while (RealNowNs() < target) CpuRelax();
      break;
    }
    std::uint64_t wake = target - spin_margin_ns_;
    if (const auto due = input_.next_deadline_ns()) wake = std::clamp(*due, now, wake);
    const bool last = wake - now <= 2 * kLastSleepNs;
    const std::uint64_t sleep_end = last ? wake : wake - kLastSleepNs;
    const bool input = input_.Await((sleep_end - now) / speedup_);
    if (!input && last) LearnWakeUp(sleep_end, RealNowNs());
    Pump(keyboard);
  }
  std::uint64_t late = RealNowNs() - target;
  if (late > kLongestCatchUpNs) {
    origin_ns_ += late / speedup_;  // held up: the show goes on from here
    late = 0;
  }
  return late;
}

void RealHost::WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) {
  keyboard_ = &keyboard;
  ShowHeldFrame();
  show_.AdvanceTo(deadline_ns);
  lateness_ns_.push_back(CatchUp(show_.now_ns(), keyboard));
}

void RealHost::WaitForKey(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  ShowHeldFrame();
  if (keyboard.Waiting()) return;
  for (;;) {
    if (Pump(keyboard) || keyboard.Waiting()) break;
    if (!input_.can_type()) throw InputClosed{};
    std::optional<std::uint64_t> timeout;  // no key is late: wait as long as it takes
    if (const auto due = input_.next_deadline_ns()) {
      const std::uint64_t now = RealNowNs();
      timeout = (*due > now ? *due - now : 0) / speedup_;
    }
    input_.Await(timeout);
  }
  // The key came when it came: the show's time is the moment it arrived.
  show_.AdvanceTo(RealNowNs());
}

void RealHost::PollKeys(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  Pump(keyboard);
}

void RealHost::Pause() {
  if (!paused_at_ns_) paused_at_ns_ = wall_.NowNs();
}

void RealHost::Resume() {
  if (!paused_at_ns_) return;
  origin_ns_ += wall_.NowNs() - *paused_at_ns_;
  paused_at_ns_.reset();
}

void RealHost::Present(const Frame& frame) {
  held_frame_ = frame;
  frame_held_ = true;
}

void RealHost::ShowHeldFrame() {
  if (!frame_held_) return;
  frame_held_ = false;
  // The frame belongs to a moment of the show's time, which port accesses
  // move on (a fade step's palette traffic is 2 ms of it) while real time
  // hardly moves: it reaches the screen when real time has got there too,
  // as on the PC the new colours are scanned out once the writes are done.
  // The frame is final now, so its bytes are made before the wait, not
  // after it; the wait ends at its moment and they are put out.
  sinks_.Ready(held_frame_);
  if (keyboard_) {
    try {
      CatchUp(held_frame_.time_ns, *keyboard_);
    } catch (...) {
      sinks_.Show(held_frame_);  // the show ends meanwhile: what it drew stays drawn
      throw;
    }
  }
  sinks_.Show(held_frame_);
}

void RealHost::Beep() {
  ShowHeldFrame();
  sinks_.Beep(NowNs());
}

}  // namespace vif
