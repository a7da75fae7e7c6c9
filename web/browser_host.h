// The machine's host in a browser page: real time from the page's clock,
// keys from the page's key events, frames to whatever draws the canvas.
//
// The show keeps its own time, as the real host keeps it on a terminal: on
// the PC the VGA scans its memory out while the program goes on, so drawing
// and computing cost the show nothing; its clock stands still while the
// program works, moves to each wait's deadline, and on by one bus cycle (1
// us) for each I/O port access. A pause therefore ends at its deadline
// counted from the last deadline, however late the browser let the page wake
// (its timers fire a millisecond or more late, a background tab's far
// later), and a retrace poll sees each edge exactly when the beam crosses
// it: every frame sits where the headless run has it. A wait returns only
// once the page's clock has caught up with the show's time, never before. A
// show held up for longer than a catch-up (a background tab, a suspended
// machine) goes on from where it was instead of rushing through what it
// missed.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/key_event.h"
#include "host/show_clock.h"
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

  // Real time the show may fall behind and still catch up, its waits ending
  // at once until it is back on its timeline.
  static constexpr std::uint64_t kLongestCatchUpNs = 250'000'000;

  std::uint64_t NowNs() override { return show_time_.now_ns(); }
  void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) override;
  void WaitForKey(Keyboard& keyboard) override;
  void PollKeys(Keyboard& keyboard) override { Deliver(keyboard); }
  void ChargePortAccess() override { show_time_.ChargePortAccess(); }
  void Present(const Frame& frame) override { sinks_.Show(frame); }
  void Beep() override { sinks_.Beep(show_time_.now_ns()); }

  // How far past its deadline the page's clock was when each wait returned,
  // in ns, for the benchmark.
  const std::vector<std::uint64_t>& lateness_ns() const { return lateness_ns_; }
  // How long the show has been held up in all: the page's clock less this
  // is real time on the show's scale.
  std::uint64_t held_up_ns() const { return held_up_ns_; }

 private:
  void Deliver(Keyboard& keyboard);
  std::uint64_t RealNowNs() { return clock_.NowNs() - held_up_ns_; }

  PageClock& clock_;
  FrameFanOut sinks_;
  std::deque<KeyEvent> typed_;
  ShowClock show_time_;
  std::uint64_t held_up_ns_ = 0;
  std::vector<std::uint64_t> lateness_ns_;
};

}  // namespace vif
