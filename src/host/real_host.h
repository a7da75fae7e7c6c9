// A host on the real clock: waits sleep on the input until close to their
// deadline and finish precisely, so keys reach the machine while it waits.
#pragma once

#include <cstdint>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/input_source.h"

namespace vif {

class RealHost : public MachineHost {
 public:
  // Once the input has gone every wait throws InputClosed; WaitForKey throws
  // it too when the input can never type, as no key could ever come.
  explicit RealHost(InputSource& input);

  void AddSink(FrameSink* sink) { sinks_.Add(sink); }
  FrameFanOut& sinks() { return sinks_; }

  std::uint64_t NowNs() override;  // monotonic, from construction
  void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) override;
  void WaitForKey(Keyboard& keyboard) override;
  void PollKeys(Keyboard& keyboard) override;
  void ChargePortAccess() override {}
  void Present(const Frame& frame) override;
  void Beep() override;

  // How late each wait ended, in ns, for the benchmark.
  const std::vector<std::uint64_t>& lateness_ns() const { return lateness_ns_; }

 private:
  bool Pump(Keyboard& keyboard) { return input_.Pump(NowNs(), keyboard); }
  // Sleeps towards `wake_ns`, at most one slice, or until input arrives;
  // true if input woke it.
  bool SleepUntil(std::uint64_t wake_ns);
  // A sleep meant to end at `wake_ns` ended at `woke_ns`: keep the margin
  // just above how late sleeps wake.
  void LearnWakeUp(std::uint64_t wake_ns, std::uint64_t woke_ns);

  InputSource& input_;
  FrameFanOut sinks_;
  std::vector<std::uint64_t> lateness_ns_;
  std::uint64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at construction
  std::uint64_t wake_margin_ns_;
  std::uint64_t wake_late_peak_ns_;  // recent lateness of sleeps, decaying
};

}  // namespace vif
