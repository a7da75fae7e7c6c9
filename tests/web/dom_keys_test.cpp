#include "web/dom_keys.h"

#include <gtest/gtest.h>

namespace vif {
namespace {

struct Case {
  DomKey key;
  std::optional<KeyEvent> pc;
};

DomKey Key(std::string_view code, std::string_view key, bool ctrl = false, bool alt = false, bool shift = false,
           bool meta = false) {
  return {code, key, ctrl, alt, shift, meta};
}

TEST(DomKeys, GiveWhatAPcKeyboardGives) {
  const Case cases[] = {
      {Key("KeyA", "a"), KeyEvent::Code('a')},
      {Key("KeyA", "A", false, false, true), KeyEvent::Code('A')},
      {Key("Digit1", "!", false, false, true), KeyEvent::Code('!')},
      {Key("Space", " "), KeyEvent::Code(' ')},
      {Key("Semicolon", "\xC3\xA9"), KeyEvent::Code(0x82)},          // é in code page 437
      {Key("Digit2", "\xE2\x82\xAC"), std::nullopt},                  // € has no code
      {Key("Enter", "Enter"), KeyEvent::Code(13)},
      {Key("NumpadEnter", "Enter"), KeyEvent::Code(13)},
      {Key("Enter", "Enter", true), KeyEvent::Code(10)},
      {Key("Backspace", "Backspace"), KeyEvent::Code(8)},
      {Key("Backspace", "Backspace", true), KeyEvent::Code(127)},
      {Key("Tab", "Tab"), KeyEvent::Code(9)},
      {Key("Tab", "Tab", false, false, true), KeyEvent::Extended(0x0F)},
      {Key("Escape", "Escape"), KeyEvent::Code(27)},
      {Key("ArrowUp", "ArrowUp"), KeyEvent::Extended(0x48)},
      {Key("ArrowLeft", "ArrowLeft"), KeyEvent::Extended(0x4B)},
      {Key("Delete", "Delete"), KeyEvent::Extended(0x53)},
      {Key("F1", "F1"), KeyEvent::Extended(0x3B)},
      {Key("F10", "F10"), KeyEvent::Extended(0x44)},
      {Key("F12", "F12"), KeyEvent::Extended(0x86)},
      {Key("KeyA", "a", true), KeyEvent::Code(1)},
      {Key("KeyZ", "Z", true, false, true), KeyEvent::Code(26)},
      {Key("KeyD", "\xD0\xB2", true), KeyEvent::Code(4)},  // a Cyrillic layout: the physical key
      {Key("BracketLeft", "[", true), KeyEvent::Code(27)},
      {Key("KeyC", "c", true), KeyEvent::Break()},
      {Key("Pause", "Cancel", true), KeyEvent::Break()},
      {Key("KeyQ", "@", true, true), KeyEvent::Code('@')},  // AltGr
      {Key("KeyX", "x", false, true), std::nullopt},       // Alt with text: no PC character
      {Key("KeyC", "c", false, false, false, true), std::nullopt},  // the browser's copy
      {Key("ShiftLeft", "Shift", false, false, true), std::nullopt},
      {Key("Quote", "Dead"), std::nullopt},
      {Key("KeyA", "Process"), std::nullopt},
      {Key("Digit1", "1", true), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcKeyOf(c.key), c.pc) << c.key.code << " " << c.key.key << " ctrl=" << c.key.ctrl
                                    << " alt=" << c.key.alt << " shift=" << c.key.shift;
  }
}

}  // namespace
}  // namespace vif
