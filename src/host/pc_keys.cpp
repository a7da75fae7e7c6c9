/*
 * Answers which keystroke a key makes under the held modifiers, from a constant table with one row
 * for each key and one cell for each shift state. PcKeystroke uses the key's enum value as the row
 * index, picks a single cell and turns it into a KeyEvent. PcKeyOfCharacter goes the other way,
 * from a letter or digit to its key, and its result can be passed to PcKeystroke. The table and
 * PcKey must change together: the static assertions stop the build when their count or order
 * differs. Nothing here changes at run time, so calls may come in any order.
 */
#include "host/pc_keys.h"

#include <array>
#include <cstddef>

namespace vif {

namespace {

// One cell of the table: what a key gives in one shift state.
struct Stroke {
  // The kind decides how `value` is read: kNone and kBreak ignore it.
  enum Kind : std::uint8_t { kNone, kCharacter, kExtended, kBreak };
  Kind kind = kNone;
  std::uint8_t value = 0;  // the character code, or the extended key's scan code
};

// The scan code is left out of the cell because PcKeystroke adds it from the row: Enter's Ch(0x0D)
// becomes code 0x0D with scan 0x1C.
constexpr Stroke Ch(std::uint8_t code) { return {Stroke::kCharacter, code}; }  // code, the key's scan code
// This scan code need not be the key's own: the 1 key has 0x02, but with Alt it gives 0x78.
constexpr Stroke Ex(std::uint8_t scan) { return {Stroke::kExtended, scan}; }   // code 0, this scan code
// Relies on the default kind, kNone, so a cell left empty gives no keystroke.
constexpr Stroke No{};
constexpr Stroke Brk{Stroke::kBreak, 0};

// The four cells stand in the order normal, Shift, Ctrl, Alt, and the table fills them by
// position, so reordering the fields would change what keys give.
struct Row {
  PcKey key;
  std::uint8_t scan;  // the key's own scan code, which its characters carry
  Stroke normal, shift, ctrl, alt;
};

// INT 16h's keystrokes of the enhanced keyboard. The grey cursor keys give
// code 0 as the original keyboard's keypad did.
constexpr Row kRows[] = {
    // key                   scan  normal     shift      ctrl       alt
    {PcKey::kEsc,            0x01, Ch(0x1B),  Ch(0x1B),  Ch(0x1B),  Ex(0x01)},
    {PcKey::k1,              0x02, Ch('1'),   Ch('!'),   No,        Ex(0x78)},
    {PcKey::k2,              0x03, Ch('2'),   Ch('@'),   Ex(0x03),  Ex(0x79)},
    {PcKey::k3,              0x04, Ch('3'),   Ch('#'),   No,        Ex(0x7A)},
    {PcKey::k4,              0x05, Ch('4'),   Ch('$'),   No,        Ex(0x7B)},
    {PcKey::k5,              0x06, Ch('5'),   Ch('%'),   No,        Ex(0x7C)},
    {PcKey::k6,              0x07, Ch('6'),   Ch('^'),   Ch(0x1E),  Ex(0x7D)},
    {PcKey::k7,              0x08, Ch('7'),   Ch('&'),   No,        Ex(0x7E)},
    {PcKey::k8,              0x09, Ch('8'),   Ch('*'),   No,        Ex(0x7F)},
    {PcKey::k9,              0x0A, Ch('9'),   Ch('('),   No,        Ex(0x80)},
    {PcKey::k0,              0x0B, Ch('0'),   Ch(')'),   No,        Ex(0x81)},
    {PcKey::kMinus,          0x0C, Ch('-'),   Ch('_'),   Ch(0x1F),  Ex(0x82)},
    {PcKey::kEquals,         0x0D, Ch('='),   Ch('+'),   No,        Ex(0x83)},
    {PcKey::kBackspace,      0x0E, Ch(0x08),  Ch(0x08),  Ch(0x7F),  Ex(0x0E)},
    {PcKey::kTab,            0x0F, Ch(0x09),  Ex(0x0F),  Ex(0x94),  Ex(0xA5)},
    {PcKey::kQ,              0x10, Ch('q'),   Ch('Q'),   Ch(0x11),  Ex(0x10)},
    {PcKey::kW,              0x11, Ch('w'),   Ch('W'),   Ch(0x17),  Ex(0x11)},
    {PcKey::kE,              0x12, Ch('e'),   Ch('E'),   Ch(0x05),  Ex(0x12)},
    {PcKey::kR,              0x13, Ch('r'),   Ch('R'),   Ch(0x12),  Ex(0x13)},
    {PcKey::kT,              0x14, Ch('t'),   Ch('T'),   Ch(0x14),  Ex(0x14)},
    {PcKey::kY,              0x15, Ch('y'),   Ch('Y'),   Ch(0x19),  Ex(0x15)},
    {PcKey::kU,              0x16, Ch('u'),   Ch('U'),   Ch(0x15),  Ex(0x16)},
    {PcKey::kI,              0x17, Ch('i'),   Ch('I'),   Ch(0x09),  Ex(0x17)},
    {PcKey::kO,              0x18, Ch('o'),   Ch('O'),   Ch(0x0F),  Ex(0x18)},
    {PcKey::kP,              0x19, Ch('p'),   Ch('P'),   Ch(0x10),  Ex(0x19)},
    {PcKey::kLeftBracket,    0x1A, Ch('['),   Ch('{'),   Ch(0x1B),  Ex(0x1A)},
    {PcKey::kRightBracket,   0x1B, Ch(']'),   Ch('}'),   Ch(0x1D),  Ex(0x1B)},
    {PcKey::kEnter,          0x1C, Ch(0x0D),  Ch(0x0D),  Ch(0x0A),  Ex(0x1C)},
    {PcKey::kA,              0x1E, Ch('a'),   Ch('A'),   Ch(0x01),  Ex(0x1E)},
    {PcKey::kS,              0x1F, Ch('s'),   Ch('S'),   Ch(0x13),  Ex(0x1F)},
    {PcKey::kD,              0x20, Ch('d'),   Ch('D'),   Ch(0x04),  Ex(0x20)},
    {PcKey::kF,              0x21, Ch('f'),   Ch('F'),   Ch(0x06),  Ex(0x21)},
    {PcKey::kG,              0x22, Ch('g'),   Ch('G'),   Ch(0x07),  Ex(0x22)},
    {PcKey::kH,              0x23, Ch('h'),   Ch('H'),   Ch(0x08),  Ex(0x23)},
    {PcKey::kJ,              0x24, Ch('j'),   Ch('J'),   Ch(0x0A),  Ex(0x24)},
    {PcKey::kK,              0x25, Ch('k'),   Ch('K'),   Ch(0x0B),  Ex(0x25)},
    {PcKey::kL,              0x26, Ch('l'),   Ch('L'),   Ch(0x0C),  Ex(0x26)},
    {PcKey::kSemicolon,      0x27, Ch(';'),   Ch(':'),   No,        Ex(0x27)},
    {PcKey::kApostrophe,     0x28, Ch('\''),  Ch('"'),   No,        Ex(0x28)},
    {PcKey::kBackquote,      0x29, Ch('`'),   Ch('~'),   No,        Ex(0x29)},
    {PcKey::kBackslash,      0x2B, Ch('\\'),  Ch('|'),   Ch(0x1C),  Ex(0x2B)},
    {PcKey::kZ,              0x2C, Ch('z'),   Ch('Z'),   Ch(0x1A),  Ex(0x2C)},
    {PcKey::kX,              0x2D, Ch('x'),   Ch('X'),   Ch(0x18),  Ex(0x2D)},
    {PcKey::kC,              0x2E, Ch('c'),   Ch('C'),   Brk,       Ex(0x2E)},
    {PcKey::kV,              0x2F, Ch('v'),   Ch('V'),   Ch(0x16),  Ex(0x2F)},
    {PcKey::kB,              0x30, Ch('b'),   Ch('B'),   Ch(0x02),  Ex(0x30)},
    {PcKey::kN,              0x31, Ch('n'),   Ch('N'),   Ch(0x0E),  Ex(0x31)},
    {PcKey::kM,              0x32, Ch('m'),   Ch('M'),   Ch(0x0D),  Ex(0x32)},
    {PcKey::kComma,          0x33, Ch(','),   Ch('<'),   No,        Ex(0x33)},
    {PcKey::kPeriod,         0x34, Ch('.'),   Ch('>'),   No,        Ex(0x34)},
    {PcKey::kSlash,          0x35, Ch('/'),   Ch('?'),   No,        Ex(0x35)},
    {PcKey::kSpace,          0x39, Ch(' '),   Ch(' '),   Ch(' '),   Ch(' ')},
    {PcKey::kF1,             0x3B, Ex(0x3B),  Ex(0x54),  Ex(0x5E),  Ex(0x68)},
    {PcKey::kF2,             0x3C, Ex(0x3C),  Ex(0x55),  Ex(0x5F),  Ex(0x69)},
    {PcKey::kF3,             0x3D, Ex(0x3D),  Ex(0x56),  Ex(0x60),  Ex(0x6A)},
    {PcKey::kF4,             0x3E, Ex(0x3E),  Ex(0x57),  Ex(0x61),  Ex(0x6B)},
    {PcKey::kF5,             0x3F, Ex(0x3F),  Ex(0x58),  Ex(0x62),  Ex(0x6C)},
    {PcKey::kF6,             0x40, Ex(0x40),  Ex(0x59),  Ex(0x63),  Ex(0x6D)},
    {PcKey::kF7,             0x41, Ex(0x41),  Ex(0x5A),  Ex(0x64),  Ex(0x6E)},
    {PcKey::kF8,             0x42, Ex(0x42),  Ex(0x5B),  Ex(0x65),  Ex(0x6F)},
    {PcKey::kF9,             0x43, Ex(0x43),  Ex(0x5C),  Ex(0x66),  Ex(0x70)},
    {PcKey::kF10,            0x44, Ex(0x44),  Ex(0x5D),  Ex(0x67),  Ex(0x71)},
    {PcKey::kF11,            0x57, Ex(0x85),  Ex(0x87),  Ex(0x89),  Ex(0x8B)},
    {PcKey::kF12,            0x58, Ex(0x86),  Ex(0x88),  Ex(0x8A),  Ex(0x8C)},
    {PcKey::kInsert,         0x52, Ex(0x52),  Ex(0x52),  Ex(0x92),  Ex(0xA2)},
    {PcKey::kDelete,         0x53, Ex(0x53),  Ex(0x53),  Ex(0x93),  Ex(0xA3)},
    {PcKey::kHome,           0x47, Ex(0x47),  Ex(0x47),  Ex(0x77),  Ex(0x97)},
    {PcKey::kEnd,            0x4F, Ex(0x4F),  Ex(0x4F),  Ex(0x75),  Ex(0x9F)},
    {PcKey::kPageUp,         0x49, Ex(0x49),  Ex(0x49),  Ex(0x84),  Ex(0x99)},
    {PcKey::kPageDown,       0x51, Ex(0x51),  Ex(0x51),  Ex(0x76),  Ex(0xA1)},
    {PcKey::kUp,             0x48, Ex(0x48),  Ex(0x48),  Ex(0x8D),  Ex(0x98)},
    {PcKey::kDown,           0x50, Ex(0x50),  Ex(0x50),  Ex(0x91),  Ex(0xA0)},
    {PcKey::kLeft,           0x4B, Ex(0x4B),  Ex(0x4B),  Ex(0x73),  Ex(0x9B)},
    {PcKey::kRight,          0x4D, Ex(0x4D),  Ex(0x4D),  Ex(0x74),  Ex(0x9D)},
    {PcKey::kKeypadCentre,   0x4C, Ex(0x4C),  Ex(0x4C),  Ex(0x8F),  No},
    {PcKey::kKeypadSlash,    0x35, Ch('/'),   Ch('/'),   Ex(0x95),  Ex(0xA4)},
    {PcKey::kKeypadStar,     0x37, Ch('*'),   Ch('*'),   Ex(0x96),  Ex(0x37)},
    {PcKey::kKeypadMinus,    0x4A, Ch('-'),   Ch('-'),   Ex(0x8E),  Ex(0x4A)},
    {PcKey::kKeypadPlus,     0x4E, Ch('+'),   Ch('+'),   Ex(0x90),  Ex(0x4E)},
    {PcKey::kKeypadEnter,    0x1C, Ch(0x0D),  Ch(0x0D),  Ch(0x0A),  Ex(0xA6)},
    {PcKey::kPause,          0x45, No,        No,        Brk,       No},
};

// Counts the keys from the last enumerator, so kPause must stay last in PcKey; a key added after
// it would be refused by the range check in PcKeystroke.
constexpr std::size_t kKeyCount = static_cast<std::size_t>(PcKey::kPause) + 1;
static_assert(std::size(kRows) == kKeyCount, "one row for every key");

// The count alone would not notice two rows that had changed places, and each of those keys would
// then give the other's keystrokes. This compares every row's key with its position, during
// compilation.
constexpr bool RowsInKeyOrder() {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<std::size_t>(kRows[i].key) != i) return false;
  return true;
}
static_assert(RowsInKeyOrder(), "the rows follow PcKey, so a key is its row's index");

}  // namespace

// Uses one cell and never falls back to another: an empty cell means no keystroke, even if the
// same key gives one in a different shift state.
std::optional<KeyEvent> PcKeystroke(PcKey key, PcModifiers held) {
  const auto index = static_cast<std::size_t>(key);
  // The enum's underlying type can hold numbers beyond its last key, so a value cast from an
  // integer is checked before it indexes the table.
  if (index >= kKeyCount) return std::nullopt;
  const Row& row = kRows[index];
  // The tests run in order of precedence. Ctrl-Shift-2 takes the Ctrl cell and gives extended
  // 0x03, not the @ of the Shift cell; with Alt held as well it gives extended 0x79. Keypad 5 with
  // Ctrl and Alt gives nothing, since its Alt cell is empty.
  const Stroke s = held.alt ? row.alt : held.ctrl ? row.ctrl : held.shift ? row.shift : row.normal;
  switch (s.kind) {
    // The scan code tells apart keys that type the same character: the main minus key carries
    // 0x0C, the keypad's 0x4A. Shift-A gives code 0x41 with scan 0x1E.
    case Stroke::kCharacter: return KeyEvent{false, {s.value, row.scan}};
    // The row's own scan code is not used here: F11 has 0x57 in its row but alone gives 0x85.
    case Stroke::kExtended: return KeyEvent::Extended(s.value);
    // Reached from Ctrl-C and from Ctrl with Pause, so both become the same event.
    case Stroke::kBreak: return KeyEvent::Break();
    case Stroke::kNone: break;
  }
  // Ctrl-1 ends here, as does Pause without Ctrl.
  return std::nullopt;
}

// The case of a letter is lost: a and A both give kA, so a caller that wants the capital must set
// shift in the modifiers itself.
std::optional<PcKey> PcKeyOfCharacter(char c) {
  // The keys of the letters, in alphabetical order.
  static constexpr std::array<PcKey, 26> kLetters = {
      PcKey::kA, PcKey::kB, PcKey::kC, PcKey::kD, PcKey::kE, PcKey::kF, PcKey::kG, PcKey::kH, PcKey::kI,
      PcKey::kJ, PcKey::kK, PcKey::kL, PcKey::kM, PcKey::kN, PcKey::kO, PcKey::kP, PcKey::kQ, PcKey::kR,
      PcKey::kS, PcKey::kT, PcKey::kU, PcKey::kV, PcKey::kW, PcKey::kX, PcKey::kY, PcKey::kZ};
  // Letters need the table because PcKey follows the keyboard's rows, Q W E and on, not the
  // alphabet. For c the index is 2, which holds kC.
  if (c >= 'a' && c <= 'z') return kLetters[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') return kLetters[static_cast<std::size_t>(c - 'A')];
  // Zero stands apart because its key comes after 9 in PcKey; the sum below would take it one
  // before k1, to kEsc.
  if (c == '0') return PcKey::k0;
  // k1 to k9 are consecutive in PcKey, so 7 is k1 plus 6, which is k7.
  if (c >= '1' && c <= '9') return static_cast<PcKey>(static_cast<int>(PcKey::k1) + (c - '1'));
  // Punctuation, space and control characters give no key here, though the table has rows for some
  // of them.
  return std::nullopt;
}

}  // namespace vif
