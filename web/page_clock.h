// The page's side of time: its clock (performance.now()) and a way to give
// the browser its thread back until a moment or until a key comes. The show
// runs on the page's one thread, so every wait must yield, or nothing would
// be drawn and no key would arrive.
#pragma once

#include <cstdint>

namespace vif {

class PageClock {
 public:
  virtual ~PageClock() = default;

  // Nanoseconds of the page's clock since the show started.
  virtual std::uint64_t NowNs() = 0;
  // Yields to the browser; returns at `wake_ns` or later (the browser's
  // timers are late, never early).
  virtual void SleepUntilNs(std::uint64_t wake_ns) = 0;
  // Yields to the browser until a key has been typed (it may return sooner).
  virtual void SleepUntilTyped() = 0;
};

}  // namespace vif
