#include "host/real_host.h"

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

timespec ToTimespec(std::uint64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000u);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000u);
  return ts;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

RealHost::RealHost(int input_fd)
    : input_fd_(input_fd),
      wake_margin_ns_(kStartMarginNs),
      wake_late_peak_ns_(kStartMarginNs - kMarginHeadroomNs) {
  // Timer slack is how late the kernel may fire a sleep's timer to batch
  // wake-ups; at its 50 us default it is a good part of the margin.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  origin_ns_ = MonotonicNs();
}

std::uint64_t RealHost::NowNs() { return MonotonicNs() - origin_ns_; }

void RealHost::FeedEarlyInput(std::string_view bytes) { decoder_.Feed(bytes, NowNs(), events_); }

bool RealHost::PumpInput(Keyboard& keyboard) {
  if (input_closed_) throw InputClosed{};
  bool closed = false;
  if (input_fd_ >= 0) {
    char buffer[4096];
    for (;;) {
      pollfd p{input_fd_, POLLIN, 0};
      const int ready = poll(&p, 1, 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        closed = true;
        break;
      }
      if (ready == 0) break;
      if (p.revents & POLLNVAL) {
        closed = true;
        break;
      }
      const ssize_t n = read(input_fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), NowNs(), events_);
        if (static_cast<std::size_t>(n) < sizeof buffer) break;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Readable but nothing to read, or an error: the terminal has hung up.
      closed = true;
      break;
    }
  }
  decoder_.Tick(NowNs(), events_);
  const bool pressed = !events_.empty();
  for (const KeyEvent& e : events_) e.PressOn(keyboard);
  events_.clear();
  if (closed) {
    input_closed_ = true;
    throw InputClosed{};
  }
  return pressed;
}

bool RealHost::SleepUntil(std::uint64_t wake_ns) {
  const std::uint64_t now = NowNs();
  if (wake_ns <= now) return false;
  wake_ns = std::min(wake_ns, now + kMaxSleepSliceNs);
  if (input_fd_ >= 0 && !input_closed_) {
    pollfd p{input_fd_, POLLIN, 0};
    const timespec timeout = ToTimespec(wake_ns - now);
    return ppoll(&p, 1, &timeout, nullptr) > 0;
  }
  const timespec until = ToTimespec(origin_ns_ + wake_ns);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  return false;
}

void RealHost::LearnWakeUp(std::uint64_t wake_ns, std::uint64_t woke_ns) {
  const std::uint64_t late = woke_ns > wake_ns ? woke_ns - wake_ns : 0;
  // A peak that decays by 1/16 a sleep: one slow wake-up widens the margin at
  // once, and it narrows again over a few dozen quiet ones.
  wake_late_peak_ns_ = std::max(late, wake_late_peak_ns_ - wake_late_peak_ns_ / 16);
  wake_margin_ns_ = std::clamp(wake_late_peak_ns_ + kMarginHeadroomNs, kMinMarginNs, kMaxMarginNs);
}

void RealHost::WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) {
  PumpInput(keyboard);
  for (;;) {
    const std::uint64_t now = NowNs();
    if (now >= deadline_ns) break;
    if (deadline_ns - now <= wake_margin_ns_) {
      while (NowNs() < deadline_ns) CpuRelax();
      break;
    }
    std::uint64_t wake = deadline_ns - wake_margin_ns_;
    if (const auto esc = decoder_.deadline_ns()) wake = std::clamp(*esc, now, wake);
    const bool input = SleepUntil(wake);
    if (!input) LearnWakeUp(wake, NowNs());
    PumpInput(keyboard);
  }
  lateness_ns_.push_back(NowNs() - deadline_ns);
}

void RealHost::WaitForKey(Keyboard& keyboard) {
  if (keyboard.Waiting()) return;
  for (;;) {
    if (PumpInput(keyboard) || keyboard.Waiting()) return;
    if (input_fd_ < 0 || input_closed_) throw InputClosed{};
    pollfd p{input_fd_, POLLIN, 0};
    timespec timeout{};
    const timespec* bound = nullptr;  // no key is late: wait as long as it takes
    if (const auto esc = decoder_.deadline_ns()) {
      const std::uint64_t now = NowNs();
      timeout = ToTimespec(*esc > now ? *esc - now : 0);
      bound = &timeout;
    }
    ppoll(&p, 1, bound, nullptr);
  }
}

void RealHost::PollKeys(Keyboard& keyboard) { PumpInput(keyboard); }

void RealHost::Present(const Frame& frame) {
  for (FrameSink* s : sinks_) s->Show(frame);
}

void RealHost::Beep() {
  const std::uint64_t now = NowNs();
  for (FrameSink* s : sinks_) s->Beep(now);
}

}  // namespace vif
