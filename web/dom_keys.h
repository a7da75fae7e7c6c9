// Keys from the page as a PC keyboard gives them, through the PC key table
// the window uses too (host/pc_keys.h). A browser reports each key press as
// a KeyboardEvent: `code` names the physical key ("KeyA", "Enter",
// "Numpad7"), `key` what it types in the user's layout ("a", "é", "Home").
// A key pressed with Ctrl or Alt is the PC key of that name with that
// modifier (Ctrl-C is Ctrl-Break, Alt-X an extended keystroke); arrows,
// function keys and the editing keys are their extended keystrokes; whatever
// else a key types is typed through its code page 437 code (text with no
// code there is dropped). Alt held while digits are typed on the keypad
// types the character of that decimal code when Alt is let go, as the PC's
// BIOS does.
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
  bool meta = false;   // the Windows or Command key: the browser's and the desktop's, not the PC's
  bool altgr = false;  // getModifierState("AltGraph"): the layout's third level, not a PC Alt
};

class DomKeyTranslator {
 public:
  struct Result {
    bool taken = false;            // a PC key: the page keeps it from the browser
    std::optional<KeyEvent> typed;  // the keystroke, if it makes one now
  };
  Result KeyDown(const DomKey& key);
  // A key let go: Alt ends a code typed on the keypad.
  Result KeyUp(std::string_view code);

 private:
  std::optional<unsigned> alt_code_;  // Alt and keypad digits: the code typed so far
};

}  // namespace vif
