// A host on the real clock. The machine's time is the show's own (see
// ShowClock): it moves by deadlines exactly as on the virtual clock, and each
// wait returns once real time has caught up with it. Drawing and writing to
// the terminal take real time but no show time, so every frame of a real-time
// run sits where the headless run has it. Waits sleep on the input, so keys
// reach the machine while it waits; keys arrive with real time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/frame.h"
#include "display/machine_host.h"
#include "host/frame_sink.h"
#include "host/input_source.h"
#include "host/show_clock.h"
#include "host/wall_clock.h"

namespace vif {

class RealHost : public MachineHost {
 public:
  // Once the input has gone every wait throws InputClosed; WaitForKey throws
  // it too when the input can never type, as no key could ever come.
  // `speedup`: the show's real time runs that many times as fast as the wall
  // clock (1 for the show; more lets a test on a real terminal get through
  // it sooner); the waits' sleeps are that much shorter.
  explicit RealHost(InputSource& input, WallClock& wall = MonotonicClock(), std::uint32_t speedup = 1);

  void AddSink(FrameSink* sink) { sinks_.Add(sink); }
  FrameFanOut& sinks() { return sinks_; }

  std::uint64_t NowNs() override { return show_.now_ns(); }
  void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) override;
  void WaitForKey(Keyboard& keyboard) override;
  void PollKeys(Keyboard& keyboard) override;
  void ChargePortAccess() override { show_.ChargePortAccess(); }
  // Frames are held back until the machine waits (or beeps, or ends): a
  // burst of writes at one instant of the show reaches the terminal as one.
  void Present(const Frame& frame) override;
  void Beep() override;
  void ProgramEnded() override { ShowHeldFrame(); }

  // The show starts now: its time 0 is this moment, not when the host was
  // made, as making the machine and the front ends took real time that is
  // none of the show's. Only before the show has moved on.
  void StartShow();

  // Real time on the show's scale: 0 when the host was made or the show
  // started, less any time the show was held up for longer than
  // kLongestCatchUpNs.
  std::uint64_t RealNowNs() { return (wall_.NowNs() - origin_ns_) * speedup_; }

  // The program is stopped (a suspend): real time stands still for the show
  // until Resume, which then goes on exactly where it was, however long the
  // stop, rather than rushing through what it missed.
  void Pause();
  void Resume();

  // Real time the show may fall behind and still catch up, its waits ending
  // at once until it is back on its timeline. A show held up for longer (the
  // process was stopped, the machine was suspended) goes on from where it
  // was instead of rushing through what it missed.
  static constexpr std::uint64_t kLongestCatchUpNs = 250'000'000;

  // The wall clock's reading at show time 0 (moved on by hold-ups), so that
  // the benchmark can tell when each frame reached the terminal.
  std::uint64_t wall_origin_ns() const { return origin_ns_; }
  // How late each wait ended in real time, in ns, for the benchmark.
  const std::vector<std::uint64_t>& lateness_ns() const { return lateness_ns_; }
  // How far before its deadline a wait stops sleeping and spins, as learnt
  // from how late sleeps have woken.
  std::uint64_t spin_margin_ns() const { return spin_margin_ns_; }

 private:
  bool Pump(Keyboard& keyboard) { return input_.Pump(RealNowNs(), keyboard); }
  void ShowHeldFrame();
  // Returns once real time has reached `target` on the show's scale,
  // pressing the keys that arrive meanwhile; how late it returned.
  std::uint64_t CatchUp(std::uint64_t target, Keyboard& keyboard);
  // A sleep meant to end at `wake_ns` ended at `woke_ns`.
  void LearnWakeUp(std::uint64_t wake_ns, std::uint64_t woke_ns);

  InputSource& input_;
  WallClock& wall_;
  ShowClock show_;
  FrameFanOut sinks_;
  Frame held_frame_;
  bool frame_held_ = false;
  // The machine's keyboard, as its last wait or poll gave it: a frame that
  // waits for its moment on the way out (a beep, the program's end) presses
  // what arrives meanwhile on it.
  Keyboard* keyboard_ = nullptr;
  std::vector<std::uint64_t> lateness_ns_;
  std::uint32_t speedup_;
  std::uint64_t origin_ns_ = 0;  // the wall clock at show time 0
  std::optional<std::uint64_t> paused_at_ns_;  // the wall clock at Pause
  // How late the last few sleeps woke.
  static constexpr std::size_t kWakeSamples = 16;
  std::array<std::uint64_t, kWakeSamples> recent_wake_late_ns_{};
  std::size_t next_wake_sample_ = 0;
  std::uint64_t spin_margin_ns_ = 0;
};

}  // namespace vif
