#include "web/dom_keys.h"

#include <array>

#include "display/cp437.h"

namespace vif {

namespace {

// The BIOS's extended keystrokes (code 0 and a scan code) for the keys that
// type no character, by their KeyboardEvent.key name.
struct NamedKey {
  std::string_view name;
  std::uint8_t scan;
};
constexpr std::array<NamedKey, 22> kExtendedKeys = {{
    {"F1", 0x3B},        {"F2", 0x3C},       {"F3", 0x3D},     {"F4", 0x3E},         {"F5", 0x3F},
    {"F6", 0x40},        {"F7", 0x41},       {"F8", 0x42},     {"F9", 0x43},         {"F10", 0x44},
    {"F11", 0x85},       {"F12", 0x86},      {"Home", 0x47},   {"ArrowUp", 0x48},    {"PageUp", 0x49},
    {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D}, {"End", 0x4F},  {"ArrowDown", 0x50},  {"PageDown", 0x51},
    {"Insert", 0x52},    {"Delete", 0x53},
}};
constexpr std::uint8_t kScanShiftTab = 0x0F;

// The keys that type a control code, by name.
struct ControlKey {
  std::string_view name;
  std::uint8_t code;
};
constexpr std::array<ControlKey, 4> kControlKeys = {{
    {"Enter", key_code::kEnter},
    {"Backspace", key_code::kBackspace},
    {"Tab", 9},
    {"Escape", key_code::kEsc},
}};

// The one character `text` holds, if it holds exactly one.
std::optional<char32_t> OnlyCharacter(std::string_view text) {
  char32_t c = 0;
  const int len = DecodeUtf8(text, c);
  if (len <= 0 || static_cast<std::size_t>(len) != text.size()) return std::nullopt;
  return c;
}

// Ctrl with a character key: the BIOS gives the letters 1-26 and a few
// punctuation keys the control codes beside them.
std::optional<std::uint8_t> ControlCodeOf(const DomKey& key) {
  char32_t c = 0;
  if (const auto only = OnlyCharacter(key.key); only && *only < 0x80) c = *only;
  // A layout whose letters are not Latin still has Ctrl-letters on a PC: the
  // physical key decides then.
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && key.code.size() == 4 && key.code.substr(0, 3) == "Key")
    c = static_cast<char32_t>(key.code[3]);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 1);
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
  switch (c) {
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '^': case '6': return 30;
    case '_': case '-': return 31;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<KeyEvent> PcKeyOf(const DomKey& key) {
  if (key.meta) return std::nullopt;
  // Ctrl and Alt together are AltGr on many layouts: the character it types.
  const bool ctrl = key.ctrl && !key.alt;
  const bool alt = key.alt && !key.ctrl;

  // Ctrl-Break: the Pause key with Ctrl (browsers name it "Cancel"), or Ctrl-C.
  if (key.ctrl && (key.key == "Cancel" || key.code == "Pause")) return KeyEvent::Break();

  for (const ControlKey& k : kControlKeys) {
    if (key.key != k.name) continue;
    if (alt) return std::nullopt;
    if (k.code == 9 && key.shift) return KeyEvent::Extended(kScanShiftTab);
    if (ctrl && k.code == key_code::kEnter) return KeyEvent::Code(key_code::kLineFeed);
    if (ctrl && k.code == key_code::kBackspace) return KeyEvent::Code(127);
    return KeyEvent::Code(k.code);
  }
  for (const NamedKey& k : kExtendedKeys)
    if (key.key == k.name) return KeyEvent::Extended(k.scan);

  if (ctrl) {
    const auto code = ControlCodeOf(key);
    if (!code) return std::nullopt;
    if (*code == key_code::kCtrlBreak) return KeyEvent::Break();
    return KeyEvent::Code(*code);
  }
  if (alt) return std::nullopt;

  // Text: named keys ("Shift", "Dead", "Process") are longer than one character.
  const auto c = OnlyCharacter(key.key);
  if (!c) return std::nullopt;
  const auto code = UnicodeToCp437(*c);
  if (!code) return std::nullopt;
  return KeyEvent::Code(*code);
}

}  // namespace vif
