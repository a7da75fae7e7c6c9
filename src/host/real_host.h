// A host on the real clock: waits sleep until close to their deadline and
// finish precisely, reading the terminal's keys while they sleep.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/key_decoder.h"

namespace vif {

// The terminal the keys come from has gone (end of input or a read error):
// the show cannot go on; the caller hands the terminal back and ends.
struct InputClosed {};

class RealHost : public MachineHost {
 public:
  // `input_fd`: where keys come from (the terminal), or -1 for none. Once
  // the input has ended every wait throws InputClosed; WaitForKey throws it
  // too when there is no input at all, as no key could ever come.
  explicit RealHost(int input_fd);

  void AddSink(FrameSink* sink) { sinks_.push_back(sink); }
  // Bytes the terminal sent before this host read its input (keys typed
  // while the terminal was being asked about itself): decoded first.
  void FeedEarlyInput(std::string_view bytes);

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
  int input_fd_;
  std::vector<FrameSink*> sinks_;
  KeyDecoder decoder_;
  std::vector<std::uint64_t> lateness_ns_;
  // Reads what has arrived, decodes it and presses the keys; true if any
  // key (Ctrl-Break included) was pressed.
  bool PumpInput(Keyboard& keyboard);
  // Sleeps towards `wake_ns`, at most one slice, or until input arrives;
  // true if input woke it.
  bool SleepUntil(std::uint64_t wake_ns);
  // A sleep meant to end at `wake_ns` ended at `woke_ns`: keep the margin
  // just above how late sleeps wake.
  void LearnWakeUp(std::uint64_t wake_ns, std::uint64_t woke_ns);

  std::uint64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at construction
  std::uint64_t wake_margin_ns_;
  std::uint64_t wake_late_peak_ns_;  // recent lateness of sleeps, decaying
  bool input_closed_ = false;
  std::vector<KeyEvent> events_;
};

}  // namespace vif
