// Turns the bytes a terminal sends into PC keystrokes: text as its code page
// 437 code, Enter 13, Backspace 8, Esc 27, Ctrl-A..Z 1-26, each arrow or
// function key one extended keystroke, Ctrl-C as Ctrl-Break. Terminal
// replies (cursor reports, device attributes, colour and mode reports) and
// keys no PC key gives are dropped. A lone Esc is told from the start of a
// sequence by time: it counts as a key once 50 ms pass with nothing after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_event.h"

namespace vif {

class KeyDecoder {
 public:
  static constexpr std::uint64_t kEscTimeoutNs = 50'000'000;

  // Bytes that arrived at `now_ns`; complete keys are appended to `out`.
  void Feed(std::string_view bytes, std::uint64_t now_ns, std::vector<KeyEvent>& out);
  // Time has passed with no more bytes: a pending lone Esc becomes a key once
  // its timeout is reached.
  void Tick(std::uint64_t now_ns, std::vector<KeyEvent>& out);
  // When Tick next has something to decide, if anything is pending.
  std::optional<std::uint64_t> deadline_ns() const;

 private:
  // (the implementation keeps its state machine here)
};

}  // namespace vif
