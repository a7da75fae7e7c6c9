// A host with a virtual clock: time moves only when the machine waits (or
// touches a port, 1 us each), so a whole show runs as fast as the machine
// can go and gives the same result every time. Keys come from a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/key_script.h"
#include "host/show_clock.h"
#include "host/show_end.h"

namespace vif {

// Thrown when the machine waits for a key and the script has none left:
// when it reads one (the line input) or tests for one that is not there (the
// sign's loop, which would go on for ever).
struct KeyScriptEnded : ShowEnd {
  KeyScriptEnded()
      : ShowEnd(kExitBadUse, "the show waits for a key after the last --key; add an Enter, such as --key 30000:\\r") {}
};

class VirtualHost : public MachineHost {
 public:
  static constexpr std::uint64_t kPortAccessNs = ShowClock::kPortAccessNs;

  explicit VirtualHost(std::vector<ScriptedKey> keys = {});

  void AddSink(FrameSink* sink) { sinks_.Add(sink); }
  FrameFanOut& sinks() { return sinks_; }

  std::uint64_t NowNs() override { return clock_.now_ns(); }
  void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) override;
  void WaitForKey(Keyboard& keyboard) override;
  void PollKeys(Keyboard& keyboard) override;
  void NoKeyWaiting(Keyboard& keyboard) override;
  void ChargePortAccess() override { clock_.ChargePortAccess(); }
  void Present(const Frame& frame) override;
  void Beep() override;

  std::size_t keys_left() const { return keys_.size() - next_key_; }

 private:
  void DeliverUpTo(std::uint64_t time_ns, Keyboard& keyboard);

  ShowClock clock_;
  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  FrameFanOut sinks_;
};

}  // namespace vif
