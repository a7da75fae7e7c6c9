// A key as the host hands it to the machine: a PC keystroke, or Ctrl-Break,
// which raises the break interrupt instead of queueing a keystroke.
#pragma once

#include "display/keyboard.h"

namespace vif {

struct KeyEvent {
  bool ctrl_break = false;
  Keystroke key{};

  static KeyEvent Break() { return {true, {}}; }
  static KeyEvent Code(std::uint8_t code) { return {false, {code, 0}}; }
  static KeyEvent Extended(std::uint8_t scan) { return {false, {0, scan}}; }

  void PressOn(Keyboard& keyboard) const {
    if (ctrl_break) keyboard.PressBreak();
    else keyboard.Press(key);
  }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace vif
