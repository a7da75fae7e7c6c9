#include "web/dom_keys.h"

#include <array>

#include "display/cp437.h"
#include "host/pc_keys.h"

namespace vif {

namespace {

struct CodeKey {
  std::string_view code;
  PcKey key;
};

// Keys that type no text of their own, by their physical name: the same key
// whatever the layout.
constexpr std::array<CodeKey, 29> kNamedKeys = {{
    {"Escape", PcKey::kEsc},       {"Backspace", PcKey::kBackspace}, {"Tab", PcKey::kTab},
    {"Enter", PcKey::kEnter},      {"NumpadEnter", PcKey::kKeypadEnter},
    {"F1", PcKey::kF1},            {"F2", PcKey::kF2},               {"F3", PcKey::kF3},
    {"F4", PcKey::kF4},            {"F5", PcKey::kF5},               {"F6", PcKey::kF6},
    {"F7", PcKey::kF7},            {"F8", PcKey::kF8},               {"F9", PcKey::kF9},
    {"F10", PcKey::kF10},          {"F11", PcKey::kF11},             {"F12", PcKey::kF12},
    {"Insert", PcKey::kInsert},    {"Delete", PcKey::kDelete},       {"Home", PcKey::kHome},
    {"End", PcKey::kEnd},          {"PageUp", PcKey::kPageUp},       {"PageDown", PcKey::kPageDown},
    {"ArrowUp", PcKey::kUp},       {"ArrowDown", PcKey::kDown},      {"ArrowLeft", PcKey::kLeft},
    {"ArrowRight", PcKey::kRight}, {"Pause", PcKey::kPause},         {"Cancel", PcKey::kPause},
}};

// The keypad's digit keys and what they are with Num Lock off.
struct KeypadKey {
  std::string_view code;
  unsigned digit;
  PcKey editing;
};
constexpr std::array<KeypadKey, 10> kKeypad = {{
    {"Numpad0", 0, PcKey::kInsert}, {"Numpad1", 1, PcKey::kEnd},      {"Numpad2", 2, PcKey::kDown},
    {"Numpad3", 3, PcKey::kPageDown}, {"Numpad4", 4, PcKey::kLeft},   {"Numpad5", 5, PcKey::kKeypadCentre},
    {"Numpad6", 6, PcKey::kRight},  {"Numpad7", 7, PcKey::kHome},     {"Numpad8", 8, PcKey::kUp},
    {"Numpad9", 9, PcKey::kPageUp},
}};

// The typewriter keys other than letters, by their physical name, and the
// keypad's operators.
constexpr std::array<CodeKey, 27> kTypewriterKeys = {{
    {"Digit1", PcKey::k1},          {"Digit2", PcKey::k2},          {"Digit3", PcKey::k3},
    {"Digit4", PcKey::k4},          {"Digit5", PcKey::k5},          {"Digit6", PcKey::k6},
    {"Digit7", PcKey::k7},          {"Digit8", PcKey::k8},          {"Digit9", PcKey::k9},
    {"Digit0", PcKey::k0},          {"Minus", PcKey::kMinus},       {"Equal", PcKey::kEquals},
    {"BracketLeft", PcKey::kLeftBracket}, {"BracketRight", PcKey::kRightBracket},
    {"Backslash", PcKey::kBackslash}, {"Semicolon", PcKey::kSemicolon}, {"Quote", PcKey::kApostrophe},
    {"Backquote", PcKey::kBackquote}, {"Comma", PcKey::kComma},     {"Period", PcKey::kPeriod},
    {"Slash", PcKey::kSlash},       {"Space", PcKey::kSpace},       {"NumpadDivide", PcKey::kKeypadSlash},
    {"NumpadMultiply", PcKey::kKeypadStar}, {"NumpadSubtract", PcKey::kKeypadMinus},
    {"NumpadAdd", PcKey::kKeypadPlus}, {"NumpadDecimal", PcKey::kDelete},
}};

template <std::size_t N>
std::optional<PcKey> Find(const std::array<CodeKey, N>& table, std::string_view code) {
  for (const CodeKey& k : table)
    if (k.code == code) return k.key;
  return std::nullopt;
}

const KeypadKey* KeypadDigit(std::string_view code) {
  for (const KeypadKey& k : kKeypad)
    if (k.code == code) return &k;
  return nullptr;
}

// The one character `text` holds, if it holds exactly one.
std::optional<char32_t> OnlyCharacter(std::string_view text) {
  char32_t c = 0;
  const int len = DecodeUtf8(text, c);
  if (len <= 0 || static_cast<std::size_t>(len) != text.size()) return std::nullopt;
  return c;
}

// With Num Lock off the keypad's digits and point are editing keys, and the
// browser names what they do instead of a digit.
std::optional<PcKey> NamedKey(const DomKey& key) {
  if (const auto named = Find(kNamedKeys, key.code)) return named;
  const bool names_a_key = key.key.size() > 1;  // "Home", not "7"
  if (const KeypadKey* k = KeypadDigit(key.code); k && names_a_key) return k->editing;
  if (key.code == "NumpadDecimal" && names_a_key) return PcKey::kDelete;
  return std::nullopt;
}

// The PC key for a key that types text alone, when Ctrl or Alt goes with it.
// Letters follow the layout, as the lettering on the keys does (Ctrl-Z is
// Ctrl-Z on a German keyboard too); the rest are where the PC has them.
std::optional<PcKey> TypewriterKey(const DomKey& key) {
  if (const auto c = OnlyCharacter(key.key); c && *c < 0x80 && ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
    return PcKeyOfCharacter(static_cast<char>(*c));
  if (key.code.size() == 4 && key.code.substr(0, 3) == "Key")  // a layout without Latin letters
    return PcKeyOfCharacter(key.code[3]);
  if (const auto pc = Find(kTypewriterKeys, key.code)) return pc;
  if (const KeypadKey* k = KeypadDigit(key.code)) return k->editing;  // Ctrl-Home and the like
  return std::nullopt;
}

bool IsAlt(std::string_view code) { return code == "AltLeft" || code == "AltRight"; }

}  // namespace

DomKeyTranslator::Result DomKeyTranslator::KeyDown(const DomKey& key) {
  if (key.meta) return {};
  PcModifiers held;
  held.shift = key.shift;
  held.ctrl = key.ctrl && !key.altgr;
  held.alt = key.alt && !key.altgr;
  if (IsAlt(key.code)) return {};  // Alt itself, held again: a code being typed goes on

  // Alt and the keypad's digits: the BIOS adds up a decimal code, modulo
  // 256, and types it when Alt is let go.
  const KeypadKey* digit = KeypadDigit(key.code);
  if (held.alt && !held.ctrl && digit) {
    alt_code_ = (alt_code_.value_or(0) * 10 + digit->digit) % 256;
    return {true, std::nullopt};
  }
  alt_code_.reset();

  if (const auto named = NamedKey(key)) return {true, PcKeystroke(*named, held)};
  if (held.ctrl || held.alt) {
    const auto pc = TypewriterKey(key);
    if (!pc) return {};
    return {true, PcKeystroke(*pc, held)};
  }
  const auto c = OnlyCharacter(key.key);  // names of keys ("Shift", "Dead") are longer
  if (!c) return {};
  const auto code = UnicodeToCp437(*c);
  if (!code) return {true, std::nullopt};  // text, but none a PC has
  return {true, KeyEvent::Code(*code)};
}

DomKeyTranslator::Result DomKeyTranslator::KeyUp(std::string_view code) {
  if (!IsAlt(code) || !alt_code_) return {};
  const unsigned typed = *alt_code_;
  alt_code_.reset();
  // Code 0 is no character: the BIOS drops it.
  if (typed == 0) return {true, std::nullopt};
  return {true, KeyEvent::Code(static_cast<std::uint8_t>(typed))};
}

}  // namespace vif
