// The machine's host in a browser page: real time from the page's clock,
// keys from the page's key events, frames to whatever draws the canvas.
//
// The show keeps its own timeline, as a DOS PC's busy waits do: a pause ends
// at its deadline, counted from the deadline before it, however late the
// browser let the page wake. The page's timers fire a millisecond or more
// late (and far later in a background tab), so the machine's clock reads the
// deadline the show asked for, not the moment the page woke; nothing drifts,
// and a status-register poll sees each retrace edge exactly when the beam
// crosses it. The show never runs ahead of the page's clock: a wait returns
// only once the page's clock has reached its deadline.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/key_event.h"
#include "web/page_clock.h"

namespace vif {

class BrowserHost : public MachineHost {
 public:
  explicit BrowserHost(PageClock& clock) : clock_(clock) {}

  void AddSink(FrameSink* sink) { sinks_.Add(sink); }
  FrameFanOut& sinks() { return sinks_; }

  // A key typed on the page: it reaches the machine's keyboard at its next
  // wait or poll.
  void Type(const KeyEvent& key) { typed_.push_back(key); }

  std::uint64_t NowNs() override { return now_ns_; }
  void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) override;
  void WaitForKey(Keyboard& keyboard) override;
  void PollKeys(Keyboard& keyboard) override { Deliver(keyboard); }
  void ChargePortAccess() override {}
  void Present(const Frame& frame) override { sinks_.Show(frame); }
  void Beep() override { sinks_.Beep(now_ns_); }

  // How far past its deadline the page's clock was when each wait returned,
  // in ns, for the benchmark.
  const std::vector<std::uint64_t>& lateness_ns() const { return lateness_ns_; }

 private:
  void Deliver(Keyboard& keyboard);

  PageClock& clock_;
  FrameFanOut sinks_;
  std::deque<KeyEvent> typed_;
  std::uint64_t now_ns_ = 0;  // the show's timeline
  std::vector<std::uint64_t> lateness_ns_;
};

}  // namespace vif
