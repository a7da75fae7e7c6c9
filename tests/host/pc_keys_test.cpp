/*
 * Checks the translation from a PC key and the modifiers held to the keystroke a BIOS would
 * report. A table covers the special cases, with an empty optional where a combination types
 * nothing; a loop then derives the expected strokes of the letters from the alphabet.
 * PcKeyOfCharacter finds the key and PcKeystroke applies the modifiers.
 */
#include "host/pc_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace vif {
namespace {

constexpr PcModifiers kNone{};
// The flags stand in the order Shift, Ctrl, Alt; the combined cases at the end of the table spell
// them out the same way.
constexpr PcModifiers kShift{true, false, false};
constexpr PcModifiers kCtrl{false, true, false};
constexpr PcModifiers kAlt{false, false, true};

// Takes the scan code as well as the character, so a right character from the wrong key fails:
// Enter and keypad star differ in both.
KeyEvent Stroke(std::uint8_t code, std::uint8_t scan) { return {false, {code, scan}}; }

TEST(PcKeystroke, GivesWhatTheBiosGivesForEachShiftState) {
  struct Case {
    const char* what;
    PcKey key;
    PcModifiers held;
    std::optional<KeyEvent> expected;
  };
  // Function keys F1 to F10 have a run of ten codes for each modifier: Shift starts at 0x54, Ctrl
  // ends at 0x67 with F10, and Alt runs from 0x68 to 0x71. Ctrl-2 is written as an extended key
  // because its character is 0, the value that marks extended keys.
  const Case cases[] = {
      {"Enter", PcKey::kEnter, kNone, Stroke(13, 0x1C)},
      {"Ctrl-Enter is a line feed", PcKey::kEnter, kCtrl, Stroke(10, 0x1C)},
      {"Alt-Enter", PcKey::kEnter, kAlt, KeyEvent::Extended(0x1C)},
      {"keypad Enter", PcKey::kKeypadEnter, kNone, Stroke(13, 0x1C)},
      {"Esc", PcKey::kEsc, kNone, Stroke(27, 0x01)},
      {"Backspace", PcKey::kBackspace, kNone, Stroke(8, 0x0E)},
      {"Ctrl-Backspace is DEL", PcKey::kBackspace, kCtrl, Stroke(127, 0x0E)},
      {"Tab", PcKey::kTab, kNone, Stroke(9, 0x0F)},
      {"Shift-Tab", PcKey::kTab, kShift, KeyEvent::Extended(0x0F)},
      {"F1", PcKey::kF1, kNone, KeyEvent::Extended(0x3B)},
      {"Shift-F1", PcKey::kF1, kShift, KeyEvent::Extended(0x54)},
      {"Ctrl-F10", PcKey::kF10, kCtrl, KeyEvent::Extended(0x67)},
      {"Alt-F10", PcKey::kF10, kAlt, KeyEvent::Extended(0x71)},
      {"F11", PcKey::kF11, kNone, KeyEvent::Extended(0x85)},
      {"Alt-F12", PcKey::kF12, kAlt, KeyEvent::Extended(0x8C)},
      {"Up", PcKey::kUp, kNone, KeyEvent::Extended(0x48)},
      {"Shift-Up is Up", PcKey::kUp, kShift, KeyEvent::Extended(0x48)},
      {"Ctrl-Left", PcKey::kLeft, kCtrl, KeyEvent::Extended(0x73)},
      {"Alt-Down", PcKey::kDown, kAlt, KeyEvent::Extended(0xA0)},
      {"Ctrl-Home", PcKey::kHome, kCtrl, KeyEvent::Extended(0x77)},
      {"Delete", PcKey::kDelete, kNone, KeyEvent::Extended(0x53)},
      {"Ctrl-PgDn", PcKey::kPageDown, kCtrl, KeyEvent::Extended(0x76)},
      {"a", PcKey::kA, kNone, Stroke('a', 0x1E)},
      {"Shift-a", PcKey::kA, kShift, Stroke('A', 0x1E)},
      {"Shift-1", PcKey::k1, kShift, Stroke('!', 0x02)},
      {"Ctrl-A", PcKey::kA, kCtrl, Stroke(1, 0x1E)},
      {"Ctrl-Z", PcKey::kZ, kCtrl, Stroke(26, 0x2C)},
      {"Ctrl-C is Ctrl-Break", PcKey::kC, kCtrl, KeyEvent::Break()},
      {"Ctrl-Pause is Ctrl-Break", PcKey::kPause, kCtrl, KeyEvent::Break()},
      {"Pause alone gives nothing", PcKey::kPause, kNone, std::nullopt},
      {"Alt-X", PcKey::kX, kAlt, KeyEvent::Extended(0x2D)},
      {"Alt-1", PcKey::k1, kAlt, KeyEvent::Extended(0x78)},
      {"Alt-0", PcKey::k0, kAlt, KeyEvent::Extended(0x81)},
      {"Ctrl-2 is NUL", PcKey::k2, kCtrl, KeyEvent::Extended(0x03)},
      {"Ctrl-6 is RS", PcKey::k6, kCtrl, Stroke(0x1E, 0x07)},
      {"Ctrl-1 gives nothing", PcKey::k1, kCtrl, std::nullopt},
      {"Ctrl-[ is Esc", PcKey::kLeftBracket, kCtrl, Stroke(27, 0x1A)},
      {"Ctrl-comma gives nothing", PcKey::kComma, kCtrl, std::nullopt},
      {"Alt-space", PcKey::kSpace, kAlt, Stroke(' ', 0x39)},
      {"keypad star", PcKey::kKeypadStar, kNone, Stroke('*', 0x37)},
      {"Ctrl-keypad minus", PcKey::kKeypadMinus, kCtrl, KeyEvent::Extended(0x8E)},
      {"Alt wins over Ctrl", PcKey::kF1, {false, true, true}, KeyEvent::Extended(0x68)},
      {"Ctrl wins over Shift", PcKey::kA, {true, true, false}, Stroke(1, 0x1E)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PcKeystroke(c.key, c.held), c.expected);
  }
}

// The letters as rows of the table: Ctrl gives codes 1-26 in alphabetical
// order (C breaks), Alt the extended keystroke of the letter's own scan
// code, Shift the capital.
TEST(PcKeystroke, LettersFollowTheAlphabetInEveryShiftState) {
  for (char c = 'a'; c <= 'z'; ++c) {
    SCOPED_TRACE(std::string(1, c));
    const auto key = PcKeyOfCharacter(c);
    ASSERT_TRUE(key);
    // Both cases of a letter name the same key; the capital comes from Shift being held, not from
    // the lookup.
    EXPECT_EQ(PcKeyOfCharacter(static_cast<char>(c - 'a' + 'A')), key);
    const auto plain = PcKeystroke(*key, kNone);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->key.code, c);
    // The scan code is taken from the plain stroke, so the test needs no table of its own and
    // still requires that the modifier leaves it unchanged.
    EXPECT_EQ(PcKeystroke(*key, kShift), Stroke(static_cast<std::uint8_t>(c - 'a' + 'A'), plain->key.scan));
    EXPECT_EQ(PcKeystroke(*key, kAlt), KeyEvent::Extended(plain->key.scan));
    const auto ctrl = PcKeystroke(*key, kCtrl);
    // By the rule, c would give 'c' - 'a' + 1 = 3, but it raises a break instead. For z the same
    // sum gives 26.
    if (c == 'c') EXPECT_EQ(ctrl, KeyEvent::Break());
    else EXPECT_EQ(ctrl, Stroke(static_cast<std::uint8_t>(c - 'a' + 1), plain->key.scan));
  }
  for (char c = '0'; c <= '9'; ++c) {
    const auto key = PcKeyOfCharacter(c);
    ASSERT_TRUE(key);
    EXPECT_EQ(PcKeystroke(*key, kNone)->key.code, c);
  }
  // The lookup takes no shifted symbols: '!' is reached as the 1 key with Shift held, as in the
  // table above.
  EXPECT_FALSE(PcKeyOfCharacter('!'));
}

}  // namespace
}  // namespace vif
