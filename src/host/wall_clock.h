// The computer's own clock: monotonic nanoseconds, never set back. The real
// host measures against it how far real time has come; tests put a clock of
// their own in its place, so no test depends on how fast the machine runs.
#pragma once

#include <cstdint>

namespace vif {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::uint64_t NowNs() = 0;
};

// CLOCK_MONOTONIC.
WallClock& MonotonicClock();

}  // namespace vif
