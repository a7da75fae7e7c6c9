// A host on the real clock: waits sleep until close to their deadline and
// finish precisely, reading the terminal's keys while they sleep.
#pragma once

#include <cstdint>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/key_decoder.h"

namespace vif {

class RealHost : public MachineHost {
 public:
  // `input_fd`: where keys come from (the terminal), or -1 for none.
  explicit RealHost(int input_fd);

  void AddSink(FrameSink* sink) { sinks_.push_back(sink); }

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
  // (the implementation adds its clock origin, wake-up margin, ...)
};

}  // namespace vif
