/*
 * Checks how a browser key event, given as a physical key code, the text it produces and the
 * modifiers held, becomes the keystroke a PC program reads. A result has two parts: `taken` says
 * whether the key is kept from the browser, and `typed` holds the keystroke, if there is one. The
 * tables give each row a fresh translator, while the Alt code test keeps one throughout, because
 * the digits build up over several KeyDown calls until KeyUp.
 */
#include "web/dom_keys.h"

#include <gtest/gtest.h>

namespace vif {
namespace {

enum Held : unsigned { kNone = 0, kCtrl = 1, kAlt = 2, kShift = 4, kMeta = 8, kAltGr = 16 };

// The flags are passed by position, so their order here must stay that of DomKey.
DomKey Key(std::string_view code, std::string_view key, unsigned held = kNone) {
  return {code, key, (held & kCtrl) != 0, (held & kAlt) != 0, (held & kShift) != 0, (held & kMeta) != 0,
          (held & kAltGr) != 0};
}

KeyEvent Stroke(std::uint8_t code, std::uint8_t scan) { return {false, {code, scan}}; }

TEST(DomKeys, GiveWhatAPcKeyboardGives) {
  // For Ctrl with a Latin letter the text decides, not the key's place: KeyY giving "z" is 26, the
  // 26th letter, with Z's scan code 0x2C. The Cyrillic row has no Latin letter in its text, so the
  // physical KeyD decides: 4, scan code 0x20.
  const struct {
    const char* what;
    DomKey key;
    std::optional<KeyEvent> typed;
  } cases[] = {
      {"a letter", Key("KeyA", "a"), KeyEvent::Code('a')},
      {"shifted", Key("Digit1", "!", kShift), KeyEvent::Code('!')},
      {"space", Key("Space", " "), KeyEvent::Code(' ')},
      {"a letter of the layout", Key("Semicolon", "\xC3\xA9"), KeyEvent::Code(0x82)},  // é
      {"AltGr's third level", Key("KeyQ", "@", kCtrl | kAlt | kAltGr), KeyEvent::Code('@')},
      {"Enter", Key("Enter", "Enter"), Stroke(13, 0x1C)},
      {"keypad Enter", Key("NumpadEnter", "Enter"), Stroke(13, 0x1C)},
      {"Ctrl-Enter", Key("Enter", "Enter", kCtrl), Stroke(10, 0x1C)},
      {"Backspace", Key("Backspace", "Backspace"), Stroke(8, 0x0E)},
      {"Shift-Tab", Key("Tab", "Tab", kShift), KeyEvent::Extended(0x0F)},
      {"Esc", Key("Escape", "Escape"), Stroke(27, 0x01)},
      {"an arrow", Key("ArrowLeft", "ArrowLeft"), KeyEvent::Extended(0x4B)},
      {"F1", Key("F1", "F1"), KeyEvent::Extended(0x3B)},
      {"Shift-F1", Key("F1", "F1", kShift), KeyEvent::Extended(0x54)},
      {"F12", Key("F12", "F12"), KeyEvent::Extended(0x86)},
      {"keypad 7, Num Lock off", Key("Numpad7", "Home"), KeyEvent::Extended(0x47)},
      {"keypad 7, Num Lock on", Key("Numpad7", "7"), KeyEvent::Code('7')},
      {"keypad point, Num Lock off", Key("NumpadDecimal", "Delete"), KeyEvent::Extended(0x53)},
      {"Ctrl-A", Key("KeyA", "a", kCtrl), Stroke(1, 0x1E)},
      {"Ctrl-Z on a German layout", Key("KeyY", "z", kCtrl), Stroke(26, 0x2C)},
      {"Ctrl-D on a Cyrillic layout", Key("KeyD", "\xD0\xB2", kCtrl), Stroke(4, 0x20)},
      {"Ctrl-[", Key("BracketLeft", "[", kCtrl), Stroke(27, 0x1A)},
      {"Ctrl-C", Key("KeyC", "c", kCtrl), KeyEvent::Break()},
      {"Ctrl-Break", Key("Pause", "Cancel", kCtrl), KeyEvent::Break()},
      {"Alt-X", Key("KeyX", "x", kAlt), KeyEvent::Extended(0x2D)},
      {"Ctrl-Home on the keypad", Key("Numpad7", "Home", kCtrl), KeyEvent::Extended(0x77)},
  };
  for (const auto& c : cases) {
    DomKeyTranslator t;
    const auto r = t.KeyDown(c.key);
    EXPECT_TRUE(r.taken) << c.what;
    EXPECT_EQ(r.typed, c.typed) << c.what;
  }
}

TEST(DomKeys, LeaveTheBrowserWhatIsNoPcKey) {
  const struct {
    const char* what;
    DomKey key;
    bool taken;  // kept from the browser, though it types nothing
  } cases[] = {
      {"the browser's copy", Key("KeyC", "c", kCtrl | kMeta), false},
      {"Shift alone", Key("ShiftLeft", "Shift", kShift), false},
      {"a dead key", Key("Quote", "Dead"), false},
      {"a key an input method takes", Key("KeyA", "Process"), false},
      {"Ctrl-1, which the BIOS drops", Key("Digit1", "1", kCtrl), true},
      {"a character with no code page 437 code", Key("Digit2", "\xE2\x82\xAC"), true},  // €
  };
  // No row types anything, so `taken` alone tells a key left to the browser from one swallowed in
  // silence.
  for (const auto& c : cases) {
    DomKeyTranslator t;
    const auto r = t.KeyDown(c.key);
    EXPECT_EQ(r.taken, c.taken) << c.what;
    EXPECT_FALSE(r.typed) << c.what;
  }
}

// The digits add up in decimal: 1, then 13, then 130. Their key text is empty here, so the digit
// has to come from the physical code.
TEST(DomKeys, AltAndKeypadDigitsTypeTheCodeWhenAltIsLetGo) {
  DomKeyTranslator t;
  EXPECT_FALSE(t.KeyDown(Key("AltLeft", "Alt", kAlt)).typed);
  for (const char* digit : {"Numpad1", "Numpad3", "Numpad0"}) {  // 130: é
    const auto r = t.KeyDown(Key(digit, "", kAlt));
    EXPECT_TRUE(r.taken);
    EXPECT_FALSE(r.typed);
  }
  EXPECT_EQ(t.KeyUp("AltLeft").typed, KeyEvent::Code(130));
  EXPECT_FALSE(t.KeyUp("AltLeft").typed);  // typed once

  // Past 255 the BIOS keeps the code modulo 256; 0 types nothing.
  for (const char* digit : {"Numpad2", "Numpad5", "Numpad6"}) t.KeyDown(Key(digit, "", kAlt));
  // 256 modulo 256 is 0, hence nothing typed. The right Alt ends a code just as the left one does.
  EXPECT_FALSE(t.KeyUp("AltRight").typed);
  // Another key between ends the code.
  t.KeyDown(Key("Numpad6", "", kAlt));
  // Without this key the release would type code 6.
  t.KeyDown(Key("KeyX", "x", kAlt));
  EXPECT_FALSE(t.KeyUp("AltLeft").typed);
}

}  // namespace
}  // namespace vif
