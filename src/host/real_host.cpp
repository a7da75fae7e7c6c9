#include "host/real_host.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

#include "display/keyboard.h"

namespace vif {

namespace {

// Sleeps wake up late, never early: by the timer slack (50 us unless
// lowered) and by however long the scheduler takes. A wait sleeps to a margin
// before its deadline and spins the rest; the margin follows how late the
// sleeps have been waking, within these bounds.
constexpr std::uint64_t kStartMarginNs = 200'000;
constexpr std::uint64_t kMinMarginNs = 50'000;
constexpr std::uint64_t kMaxMarginNs = 1'500'000;
constexpr std::uint64_t kMarginHeadroomNs = 30'000;
// A poll with a timeout may fire late by a thousandth of the timeout (the
// kernel's slack for poll and select, whatever the thread's timer slack): 1.5
// ms on a 1.5 s pause. Long sleeps are taken in slices short enough that this
// stays within the margin.
constexpr std::uint64_t kMaxSleepSliceNs = 20'000'000;

std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

RealHost::RealHost(InputSource& input)
    : input_(input), wake_margin_ns_(kStartMarginNs), wake_late_peak_ns_(kStartMarginNs - kMarginHeadroomNs) {
  // Timer slack is how late the kernel may fire a sleep's timer to batch
  // wake-ups; at its 50 us default it is a good part of the margin.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  origin_ns_ = MonotonicNs();
}

std::uint64_t RealHost::NowNs() { return MonotonicNs() - origin_ns_; }

bool RealHost::SleepUntil(std::uint64_t wake_ns) {
  const std::uint64_t now = NowNs();
  if (wake_ns <= now) return false;
  return input_.Await(std::min(wake_ns - now, kMaxSleepSliceNs));
}

void RealHost::LearnWakeUp(std::uint64_t wake_ns, std::uint64_t woke_ns) {
  const std::uint64_t late = woke_ns > wake_ns ? woke_ns - wake_ns : 0;
  // A peak that decays by 1/16 a sleep: one slow wake-up widens the margin at
  // once, and it narrows again over a few dozen quiet ones.
  wake_late_peak_ns_ = std::max(late, wake_late_peak_ns_ - wake_late_peak_ns_ / 16);
  wake_margin_ns_ = std::clamp(wake_late_peak_ns_ + kMarginHeadroomNs, kMinMarginNs, kMaxMarginNs);
}

void RealHost::WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) {
  Pump(keyboard);
  for (;;) {
    const std::uint64_t now = NowNs();
    if (now >= deadline_ns) break;
    if (deadline_ns - now <= wake_margin_ns_) {
      while (NowNs() < deadline_ns) CpuRelax();
      break;
    }
    std::uint64_t wake = deadline_ns - wake_margin_ns_;
    if (const auto due = input_.next_deadline_ns()) wake = std::clamp(*due, now, wake);
    const std::uint64_t slice_end = std::min(wake, now + kMaxSleepSliceNs);
    const bool input = SleepUntil(wake);
    if (!input) LearnWakeUp(slice_end, NowNs());
    Pump(keyboard);
  }
  lateness_ns_.push_back(NowNs() - deadline_ns);
}

void RealHost::WaitForKey(Keyboard& keyboard) {
  if (keyboard.Waiting()) return;
  for (;;) {
    if (Pump(keyboard) || keyboard.Waiting()) return;
    if (!input_.can_type()) throw InputClosed{};
    std::optional<std::uint64_t> timeout;  // no key is late: wait as long as it takes
    if (const auto due = input_.next_deadline_ns()) {
      const std::uint64_t now = NowNs();
      timeout = *due > now ? *due - now : 0;
    }
    input_.Await(timeout);
  }
}

void RealHost::PollKeys(Keyboard& keyboard) { Pump(keyboard); }

void RealHost::Present(const Frame& frame) { sinks_.Show(frame); }

void RealHost::Beep() { sinks_.Beep(NowNs()); }

}  // namespace vif
