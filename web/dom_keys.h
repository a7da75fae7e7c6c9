// Keys from the page as a PC keyboard gives them. A browser reports each key
// press as a KeyboardEvent: `code` names the physical key ("KeyA", "Enter",
// "ArrowUp"), `key` what it types in the user's layout ("a", "é", "Enter").
// Text becomes its code page 437 code (what has none is dropped), Enter 13,
// Backspace 8, Tab 9, Esc 27, Ctrl-A..Z 1-26, each arrow, editing or
// function key one extended keystroke, and Ctrl-C or Ctrl-Pause Ctrl-Break.
#pragma once

#include <optional>
#include <string_view>

#include "host/key_event.h"

namespace vif {

struct DomKey {
  std::string_view code;  // KeyboardEvent.code
  std::string_view key;   // KeyboardEvent.key, as UTF-8
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;  // the Windows or Command key: the browser's and the desktop's, not the PC's
};

// The PC keystroke of a key press, or nothing for keys a PC would not give
// (modifiers alone, dead keys, Alt with text, anything with Meta).
std::optional<KeyEvent> PcKeyOf(const DomKey& key);

}  // namespace vif
