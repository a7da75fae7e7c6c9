// A clock for the terminal session's short waits that moves only when
// nothing happens: a wait that sees no input for `patience_ms` of real time
// moves the clock to the wait's end. With patience, a terminal that answers
// is heard however slowly the machine runs the test; with none, one that
// never answers is given up on at once.
#pragma once

#include <poll.h>

#include <cstdint>

#include "terminal/terminal_session.h"

namespace vif {

constexpr int kPatientMs = 10'000;

class TestSessionClock : public SessionClock {
 public:
  explicit TestSessionClock(int patience_ms) : patience_ms_(patience_ms) {}
  std::uint64_t NowMs() override { return now_ms_; }
  int Wait(int fd, int timeout_ms) override {
    int ready = 0;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      ready = poll(&p, 1, patience_ms_);
    } else if (patience_ms_ > 0) {
      poll(nullptr, 0, 1);  // a moment for whatever the test runs beside
    }
    // Without a descriptor each wait is 1 ms of real time: patience counts them.
    if (ready == 0 && (fd >= 0 || patience_ms_ == 0 || ++idle_waits_ >= patience_ms_)) {
      now_ms_ += static_cast<std::uint64_t>(timeout_ms);
      idle_waits_ = 0;
    }
    return ready;
  }

 private:
  int patience_ms_;
  int idle_waits_ = 0;
  std::uint64_t now_ms_ = 1'000;
};

}  // namespace vif
