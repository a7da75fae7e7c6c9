// The PC keyboard as the BIOS keyboard service (INT 16h) gives it: each key
// of the 101/102-key keyboard, and the keystroke (character code and scan
// code) it makes alone, with Shift, with Ctrl and with Alt. A front end that
// knows which key was pressed (a window's key events, a browser's key codes)
// asks here; text that a layout makes of keys comes in as characters through
// code page 437 instead.
//
// As the BIOS's keyboard interrupt decides it: Alt wins over Ctrl, Ctrl over
// Shift. A combination the BIOS drops (Ctrl with most punctuation, Shift on
// nothing) gives no keystroke. Ctrl-C and Ctrl-Break (Ctrl with Pause/Break)
// raise the break interrupt, as this program's DOS treats them both.
#pragma once

#include <cstdint>
#include <optional>

#include "host/key_event.h"

namespace vif {

enum class PcKey : std::uint8_t {
  // The typewriter block, in scan-code order.
  kEsc, k1, k2, k3, k4, k5, k6, k7, k8, k9, k0, kMinus, kEquals, kBackspace,
  kTab, kQ, kW, kE, kR, kT, kY, kU, kI, kO, kP, kLeftBracket, kRightBracket, kEnter,
  kA, kS, kD, kF, kG, kH, kJ, kK, kL, kSemicolon, kApostrophe, kBackquote,
  kBackslash, kZ, kX, kC, kV, kB, kN, kM, kComma, kPeriod, kSlash, kSpace,
  // Function keys.
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  // The editing and cursor keys (the grey block, or the keypad with Num Lock off).
  kInsert, kDelete, kHome, kEnd, kPageUp, kPageDown, kUp, kDown, kLeft, kRight,
  kKeypadCentre,  // keypad 5 with Num Lock off
  // The keypad's own keys (its digits and point with Num Lock on type text).
  kKeypadSlash, kKeypadStar, kKeypadMinus, kKeypadPlus, kKeypadEnter,
  kPause,  // Pause/Break: with Ctrl, Ctrl-Break
};

struct PcModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The keystroke `key` gives with `held`, or nothing when the BIOS gives none.
std::optional<KeyEvent> PcKeystroke(PcKey key, PcModifiers held);

// The key a letter or digit is on: 'a'-'z', 'A'-'Z', '0'-'9'.
std::optional<PcKey> PcKeyOfCharacter(char c);

}  // namespace vif
