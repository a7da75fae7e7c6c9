// Where a real-time host's keys come from: the terminal, a window's events,
// or nothing. The host's clock sleeps on it, so a key that arrives during a
// pause, a retrace wait or a wait for a key reaches the keyboard at once.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/show_end.h"

namespace vif {

class Keyboard;

// A wait's length as poll and the sleeps take it.
constexpr timespec ToTimespec(std::uint64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
}

// The input has gone (the terminal hung up, the window was closed): the
// show cannot go on; the caller hands its front end back and ends with 129,
// as a program whose terminal hangs up does. `line`: what to say, if
// anything (a window its user closed needs no word).
struct InputClosed : ShowEnd {
  explicit InputClosed(std::string line = {}) : ShowEnd(kExitHungUp, std::move(line)) {}
};

class InputSource {
 public:
  virtual ~InputSource() = default;

  // Reads what has arrived, without waiting, and presses its keys on
  // `keyboard`; true if any key (Ctrl-Break included) was pressed. Throws
  // InputClosed once the input has gone.
  virtual bool Pump(std::uint64_t now_ns, Keyboard& keyboard) = 0;
  // Sleeps until input may have arrived or `timeout_ns` has passed (no
  // limit if empty); true if input woke it.
  virtual bool Await(std::optional<std::uint64_t> timeout_ns) = 0;
  // A moment by which Pump must run again though nothing arrives (a lone
  // Esc settles into a key then).
  virtual std::optional<std::uint64_t> next_deadline_ns() const { return std::nullopt; }
  // False when no key can ever come: a wait for a key could not end.
  virtual bool can_type() const { return true; }
};

// No keyboard at all: sleeps are plain sleeps.
class NoInput : public InputSource {
 public:
  bool Pump(std::uint64_t, Keyboard&) override { return false; }
  bool Await(std::optional<std::uint64_t> timeout_ns) override;
  bool can_type() const override { return false; }
};

}  // namespace vif
