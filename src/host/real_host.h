// A host on the real clock: waits sleep on the input until close to their
// deadline and finish precisely, so keys reach the machine while it waits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/input_source.h"

namespace vif {

class RealHost : public MachineHost {
 public:
  // Once the input has gone every wait throws InputClosed; WaitForKey throws
  // it too when the input can never type, as no key could ever come.
  // `speedup`: the machine's clock runs that many times as fast as the real
  // one (1 for the show; more lets a test on a real terminal get through it
  // sooner).
  explicit RealHost(InputSource& input, std::uint32_t speedup = 1);

  void AddSink(FrameSink* sink) { sinks_.Add(sink); }
  FrameFanOut& sinks() { return sinks_; }

  // Monotonic, from construction, leaving out the time between Pause and Resume.
  std::uint64_t NowNs() override;
  // The program is stopped (a suspend): the machine's time stands still
  // until Resume, so the show goes on where it was instead of jumping ahead.
  void Pause();
  void Resume();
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
  std::uint32_t speedup_;
  std::uint64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at construction
  std::uint64_t paused_ns_ = 0;  // real time spent between Pause and Resume
  std::optional<std::uint64_t> paused_at_ns_;
  std::uint64_t wake_margin_ns_;
  std::uint64_t wake_late_peak_ns_;  // recent lateness of sleeps, decaying
};

}  // namespace vif
