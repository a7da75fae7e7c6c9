// The machine's time as the show keeps it, on a real clock as on a virtual
// one. On the PC the VGA scans its memory out while the program goes on, so
// drawing and computing cost the show no time: the clock stands still while
// the program works, moves to each wait's deadline, and on by one bus cycle
// for each I/O port access (the palette traffic of a fade step is 2,040 of
// them). A pause therefore ends at its deadline counted from the last
// deadline, and a retrace wait finds the edge the show's time has reached.
#pragma once

#include <cstdint>

namespace vif {

class ShowClock {
 public:
  // An ISA bus I/O cycle, about a microsecond: what makes a polling loop on
  // a port move on.
  static constexpr std::uint64_t kPortAccessNs = 1000;

  std::uint64_t now_ns() const { return now_ns_; }
  // Never back: a deadline already passed leaves the clock where it is.
  void AdvanceTo(std::uint64_t time_ns) {
    if (time_ns > now_ns_) now_ns_ = time_ns;
  }
  void ChargePortAccess() { now_ns_ += kPortAccessNs; }

 private:
  std::uint64_t now_ns_ = 0;
};

}  // namespace vif
