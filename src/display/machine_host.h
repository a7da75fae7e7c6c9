// What the emulated PC needs from the computer it runs on: time, keys, and
// somewhere to show its screen. A real host backs it with a monotonic clock
// and the terminal; a virtual host with a clock that moves only when the
// machine waits, and a script of keys.
#pragma once

#include <cstdint>

namespace vif {

class Keyboard;
struct Frame;

class MachineHost {
 public:
  virtual ~MachineHost() = default;

  // Nanoseconds since the machine was switched on.
  virtual std::uint64_t NowNs() = 0;
  // Returns at or after the deadline, never before; keys that arrive
  // meanwhile are pressed on `keyboard`.
  virtual void WaitUntilNs(std::uint64_t deadline_ns, Keyboard& keyboard) = 0;
  // Returns once at least one key has been pressed on `keyboard` (at once if
  // one is queued already).
  virtual void WaitForKey(Keyboard& keyboard) = 0;
  // Presses the keys that have arrived, without waiting.
  virtual void PollKeys(Keyboard& keyboard) = 0;
  // One I/O port access: a virtual clock moves on 1 us, a real one costs nothing.
  virtual void ChargePortAccess() = 0;

  // The visible state changed: show it. A host may hold the frame back until
  // the machine next waits or the program ends, so that the writes of one
  // instant of the machine's time reach the screen together, as the VGA
  // scans out what the program wrote in between.
  virtual void Present(const Frame& frame) = 0;
  // The program has returned to DOS: show what was held back.
  virtual void ProgramEnded() {}
  // Code 7 was written.
  virtual void Beep() {}
};

}  // namespace vif
