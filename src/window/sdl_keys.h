// SDL's keyboard events as a PC keyboard gives its keystrokes. A key pressed
// with Ctrl or Alt is the PC key of that name with that modifier (Ctrl-C is
// Ctrl-Break, Alt-X an extended keystroke); arrows, function keys and the
// editing keys are their extended keystrokes; whatever else a key types
// arrives as SDL's text and is typed through its code page 437 code (text
// with no code there is dropped). Alt held while digits are typed on the
// keypad types the character of that decimal code when Alt is let go, as
// the PC's BIOS does.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "host/key_event.h"
#include "host/pc_keys.h"

namespace vif {

class SdlKeyTranslator {
 public:
  // Appends what `event` types; events that are not keys give nothing.
  void Translate(const SDL_Event& event, std::vector<KeyEvent>& out);

 private:
  void KeyDown(const SDL_KeyboardEvent& key, std::vector<KeyEvent>& out);
  void KeyUp(const SDL_KeyboardEvent& key, std::vector<KeyEvent>& out);
  void Text(const char* utf8, std::vector<KeyEvent>& out) const;

  // The last key pressed went with Ctrl or Alt and made its keystroke
  // itself: the text SDL makes of the same key is not typed again.
  bool chord_ = false;
  // Alt and keypad digits: the code typed so far, if any digit was.
  std::optional<unsigned> alt_code_;
};

// A key pressed now (not a repeat, not a lone modifier or lock key): what
// ends the wait on the closing page.
bool IsKeyPress(const SDL_Event& event);

}  // namespace vif
