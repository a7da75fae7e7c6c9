/*
 * Turns the two-part time of CLOCK_MONOTONIC into one nanosecond count, read through a shared
 * object built on first use.
 */
#include "host/wall_clock.h"

#include <time.h>

namespace vif {

namespace {

class Monotonic : public WallClock {
 public:
  std::uint64_t NowNs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
  }
};

}  // namespace

WallClock& MonotonicClock() {
  static Monotonic clock;
  return clock;
}

}  // namespace vif
