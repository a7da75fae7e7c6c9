#include "window/sdl_keys.h"

#include <cstring>
#include <string_view>

#include "display/cp437.h"

namespace vif {

namespace {

// AltGr (SDL's "mode" key) makes characters of the layout: no PC Alt.
PcModifiers ModifiersOf(Uint16 mod) {
  PcModifiers held;
  held.shift = (mod & KMOD_SHIFT) != 0;
  held.ctrl = (mod & KMOD_CTRL) != 0;
  held.alt = (mod & KMOD_ALT) != 0 && (mod & KMOD_MODE) == 0;
  return held;
}

// The keypad's digit keys and what they are with Num Lock off.
struct KeypadKey {
  SDL_Scancode scancode;
  unsigned digit;
  PcKey editing;
};
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, 0, PcKey::kInsert},   {SDL_SCANCODE_KP_1, 1, PcKey::kEnd},
    {SDL_SCANCODE_KP_2, 2, PcKey::kDown},     {SDL_SCANCODE_KP_3, 3, PcKey::kPageDown},
    {SDL_SCANCODE_KP_4, 4, PcKey::kLeft},     {SDL_SCANCODE_KP_5, 5, PcKey::kKeypadCentre},
    {SDL_SCANCODE_KP_6, 6, PcKey::kRight},    {SDL_SCANCODE_KP_7, 7, PcKey::kHome},
    {SDL_SCANCODE_KP_8, 8, PcKey::kUp},       {SDL_SCANCODE_KP_9, 9, PcKey::kPageUp},
};

const KeypadKey* KeypadDigit(SDL_Scancode sc) {
  for (const KeypadKey& k : kKeypad)
    if (k.scancode == sc) return &k;
  return nullptr;
}

// Keys that type no text of their own: the same key whatever the layout.
std::optional<PcKey> NamedKey(SDL_Scancode sc, bool num_lock) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return PcKey::kEsc;
    case SDL_SCANCODE_BACKSPACE: return PcKey::kBackspace;
    case SDL_SCANCODE_TAB: return PcKey::kTab;
    case SDL_SCANCODE_RETURN: return PcKey::kEnter;
    case SDL_SCANCODE_RETURN2: return PcKey::kEnter;
    case SDL_SCANCODE_KP_ENTER: return PcKey::kKeypadEnter;
    case SDL_SCANCODE_F1: return PcKey::kF1;
    case SDL_SCANCODE_F2: return PcKey::kF2;
    case SDL_SCANCODE_F3: return PcKey::kF3;
    case SDL_SCANCODE_F4: return PcKey::kF4;
    case SDL_SCANCODE_F5: return PcKey::kF5;
    case SDL_SCANCODE_F6: return PcKey::kF6;
    case SDL_SCANCODE_F7: return PcKey::kF7;
    case SDL_SCANCODE_F8: return PcKey::kF8;
    case SDL_SCANCODE_F9: return PcKey::kF9;
    case SDL_SCANCODE_F10: return PcKey::kF10;
    case SDL_SCANCODE_F11: return PcKey::kF11;
    case SDL_SCANCODE_F12: return PcKey::kF12;
    case SDL_SCANCODE_INSERT: return PcKey::kInsert;
    case SDL_SCANCODE_DELETE: return PcKey::kDelete;
    case SDL_SCANCODE_HOME: return PcKey::kHome;
    case SDL_SCANCODE_END: return PcKey::kEnd;
    case SDL_SCANCODE_PAGEUP: return PcKey::kPageUp;
    case SDL_SCANCODE_PAGEDOWN: return PcKey::kPageDown;
    case SDL_SCANCODE_UP: return PcKey::kUp;
    case SDL_SCANCODE_DOWN: return PcKey::kDown;
    case SDL_SCANCODE_LEFT: return PcKey::kLeft;
    case SDL_SCANCODE_RIGHT: return PcKey::kRight;
    case SDL_SCANCODE_PAUSE: return PcKey::kPause;
    case SDL_SCANCODE_KP_PERIOD:
      if (!num_lock) return PcKey::kDelete;
      return std::nullopt;
    default:
      break;
  }
  if (const KeypadKey* k = KeypadDigit(sc); k && !num_lock) return k->editing;
  return std::nullopt;
}

// The PC key for a key that types text alone, when Ctrl or Alt goes with it.
// Letters follow the layout, as the lettering on the keys does (Ctrl-Z is
// Ctrl-Z on a German keyboard too); the rest are where the PC has them.
std::optional<PcKey> TypewriterKey(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return PcKeyOfCharacter(static_cast<char>(key.sym));
  if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)  // a layout without Latin letters
    return PcKeyOfCharacter(static_cast<char>('a' + (key.scancode - SDL_SCANCODE_A)));
  switch (key.scancode) {
    case SDL_SCANCODE_1: return PcKey::k1;
    case SDL_SCANCODE_2: return PcKey::k2;
    case SDL_SCANCODE_3: return PcKey::k3;
    case SDL_SCANCODE_4: return PcKey::k4;
    case SDL_SCANCODE_5: return PcKey::k5;
    case SDL_SCANCODE_6: return PcKey::k6;
    case SDL_SCANCODE_7: return PcKey::k7;
    case SDL_SCANCODE_8: return PcKey::k8;
    case SDL_SCANCODE_9: return PcKey::k9;
    case SDL_SCANCODE_0: return PcKey::k0;
    case SDL_SCANCODE_MINUS: return PcKey::kMinus;
    case SDL_SCANCODE_EQUALS: return PcKey::kEquals;
    case SDL_SCANCODE_LEFTBRACKET: return PcKey::kLeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return PcKey::kRightBracket;
    case SDL_SCANCODE_BACKSLASH: return PcKey::kBackslash;
    case SDL_SCANCODE_SEMICOLON: return PcKey::kSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return PcKey::kApostrophe;
    case SDL_SCANCODE_GRAVE: return PcKey::kBackquote;
    case SDL_SCANCODE_COMMA: return PcKey::kComma;
    case SDL_SCANCODE_PERIOD: return PcKey::kPeriod;
    case SDL_SCANCODE_SLASH: return PcKey::kSlash;
    case SDL_SCANCODE_SPACE: return PcKey::kSpace;
    case SDL_SCANCODE_KP_DIVIDE: return PcKey::kKeypadSlash;
    case SDL_SCANCODE_KP_MULTIPLY: return PcKey::kKeypadStar;
    case SDL_SCANCODE_KP_MINUS: return PcKey::kKeypadMinus;
    case SDL_SCANCODE_KP_PLUS: return PcKey::kKeypadPlus;
    case SDL_SCANCODE_KP_PERIOD: return PcKey::kDelete;
    default: break;
  }
  if (const KeypadKey* k = KeypadDigit(key.scancode)) return k->editing;  // Ctrl-Home and the like
  return std::nullopt;
}

bool IsAlt(SDL_Scancode sc) { return sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT; }

}  // namespace

void SdlKeyTranslator::Translate(const SDL_Event& event, std::vector<KeyEvent>& out) {
  switch (event.type) {
    case SDL_KEYDOWN: KeyDown(event.key, out); break;
    case SDL_KEYUP: KeyUp(event.key, out); break;
    case SDL_TEXTINPUT: Text(event.text.text, out); break;
    default: break;
  }
}

void SdlKeyTranslator::KeyDown(const SDL_KeyboardEvent& key, std::vector<KeyEvent>& out) {
  const SDL_Scancode sc = key.keysym.scancode;
  const PcModifiers held = ModifiersOf(key.keysym.mod);
  const bool num_lock = (key.keysym.mod & KMOD_NUM) != 0;
  if (IsAlt(sc)) return;  // Alt itself, held again: a code being typed goes on

  // Alt and the keypad's digits: the BIOS adds up a decimal code, modulo
  // 256, and types it when Alt is let go.
  const KeypadKey* digit = KeypadDigit(sc);
  if (held.alt && !held.ctrl && digit) {
    alt_code_ = (alt_code_.value_or(0) * 10 + digit->digit) % 256;
    chord_ = true;
    return;
  }
  alt_code_.reset();

  if (const auto named = NamedKey(sc, num_lock)) {
    chord_ = true;  // any text SDL makes of it (a control code) is this keystroke
    if (const auto stroke = PcKeystroke(*named, held)) out.push_back(*stroke);
    return;
  }
  if (held.ctrl || held.alt) {
    chord_ = true;
    if (const auto pc = TypewriterKey(key.keysym))
      if (const auto stroke = PcKeystroke(*pc, held)) out.push_back(*stroke);
    return;
  }
  chord_ = false;  // what it types comes as text
}

void SdlKeyTranslator::KeyUp(const SDL_KeyboardEvent& key, std::vector<KeyEvent>& out) {
  if (!IsAlt(key.keysym.scancode) || !alt_code_) return;
  // Code 0 is no character: the BIOS drops it.
  if (*alt_code_ != 0) out.push_back(KeyEvent::Code(static_cast<std::uint8_t>(*alt_code_)));
  alt_code_.reset();
}

void SdlKeyTranslator::Text(const char* utf8, std::vector<KeyEvent>& out) const {
  if (chord_) return;
  std::string_view rest(utf8, strnlen(utf8, SDL_TEXTINPUTEVENT_TEXT_SIZE));
  while (!rest.empty()) {
    char32_t c = 0;
    const int length = DecodeUtf8(rest, c);
    if (length <= 0) return;  // cut short or not UTF-8: nothing more to read
    rest.remove_prefix(static_cast<std::size_t>(length));
    if (const auto code = UnicodeToCp437(c)) out.push_back(KeyEvent::Code(*code));
  }
}

bool IsKeyPress(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat) return false;
  switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return false;
    default:
      return true;
  }
}

}  // namespace vif
