/*
 * Feeds hand-built SDL events to a translator and compares what comes out with the strokes a PC
 * keyboard gives, then checks which events count as a fresh key press. Plain characters are
 * expected from SDL's text events, while Enter, arrows, function keys and chords are expected from
 * the key-down, so that one stroke is not typed twice. No window is needed, as the events are
 * passed straight to the code under test.
 */
#include "window/sdl_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vif {
namespace {

// The modifiers travel in the event itself, so a chord such as Ctrl-C needs no key-down of Ctrl
// before it.
SDL_Event Key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event Down(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) { return Key(SDL_KEYDOWN, sc, sym, mod); }
SDL_Event Up(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) { return Key(SDL_KEYUP, sc, sym, mod); }
SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.type = SDL_TEXTINPUT;
  // The event starts zeroed and the last byte is left out of the copy, so the text ends in a NUL
  // even when it is cut short.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

// Expects the scan code as well as the character code, for keys whose both bytes matter.
KeyEvent Stroke(std::uint8_t code, std::uint8_t scan) { return {false, {code, scan}}; }

// What SDL sends for a key, in order: its key-down, and the text it types
// if it types any; what a PC keyboard gives for it.
TEST(SdlKeyTranslator, TypesWhatAPcKeyboardGives) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<KeyEvent> expected;
  };
  // Ctrl with a letter gives its place in the alphabet, Z being 26, and the letter is taken from
  // the keycode, not the key's position. Alt with keypad 1, 3, 0 builds 1, 13, 130 and types it
  // only at Alt's key-up. UTF-8 C3 A9 is U+00E9, which code page 437 holds at 0x82; U+20AC has no
  // place there and gives nothing.
  const Case cases[] = {
      {"Enter", {Down(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {Stroke(13, 0x1C)}},
      {"keypad Enter", {Down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)}, {Stroke(13, 0x1C)}},
      {"Esc", {Down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, {Stroke(27, 0x01)}},
      {"Backspace", {Down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, {Stroke(8, 0x0E)}},
      {"Tab", {Down(SDL_SCANCODE_TAB, SDLK_TAB)}, {Stroke(9, 0x0F)}},
      {"Up", {Down(SDL_SCANCODE_UP, SDLK_UP)}, {KeyEvent::Extended(0x48)}},
      {"F5", {Down(SDL_SCANCODE_F5, SDLK_F5)}, {KeyEvent::Extended(0x3F)}},
      {"Shift-F1", {Down(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT)}, {KeyEvent::Extended(0x54)}},
      {"Ctrl-Right", {Down(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_RCTRL)}, {KeyEvent::Extended(0x74)}},
      {"a typed", {Down(SDL_SCANCODE_A, SDLK_a), Text("a")}, {KeyEvent::Code('a')}},
      {"A typed with Shift", {Down(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), Text("A")}, {KeyEvent::Code('A')}},
      {"space", {Down(SDL_SCANCODE_SPACE, SDLK_SPACE), Text(" ")}, {KeyEvent::Code(' ')}},
      {"Ctrl-C is Ctrl-Break", {Down(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL)}, {KeyEvent::Break()}},
      {"Ctrl-A", {Down(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL)}, {Stroke(1, 0x1E)}},
      {"Ctrl-Z on a German layout is the key lettered Z",
       {Down(SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL)}, {Stroke(26, 0x2C)}},
      {"Alt-X, its text not typed again",
       {Down(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), Text("x")}, {KeyEvent::Extended(0x2D)}},
      {"text after a chord is typed again",
       {Down(SDL_SCANCODE_A, SDLK_a, KMOD_LALT), Text("a"), Down(SDL_SCANCODE_B, SDLK_b), Text("b")},
       {KeyEvent::Extended(0x1E), KeyEvent::Code('b')}},
      {"AltGr makes the layout's characters",
       {Down(SDL_SCANCODE_Q, SDLK_q, KMOD_MODE), Text("@")}, {KeyEvent::Code('@')}},
      {"text through code page 437", {Text("\xC3\xA9")}, {KeyEvent::Code(0x82)}},
      {"pound sign", {Text("\xC2\xA3")}, {KeyEvent::Code(0x9C)}},
      {"text with no code page 437 code is dropped", {Text("\xE2\x82\xAC")}, {}},
      {"several characters at once", {Text("ab")}, {KeyEvent::Code('a'), KeyEvent::Code('b')}},
      {"keypad 8 with Num Lock off is Up", {Down(SDL_SCANCODE_KP_8, SDLK_KP_8)}, {KeyEvent::Extended(0x48)}},
      {"keypad 8 with Num Lock on types 8",
       {Down(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), Text("8")}, {KeyEvent::Code('8')}},
      {"Alt and keypad 1 3 0 types code 130 when Alt is let go",
       {Down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), Down(SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_LALT),
        Down(SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_LALT), Down(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_LALT),
        Up(SDL_SCANCODE_LALT, SDLK_LALT)},
       {KeyEvent::Code(130)}},
      {"a held key repeats as a PC's does",
       {Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 1)}, {KeyEvent::Extended(0x4D)}},
      {"a modifier alone gives nothing", {Down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL)}, {}},
      {"key-ups give nothing", {Up(SDL_SCANCODE_A, SDLK_a), Up(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new translator for each case, since it carries state between events: the text to drop
    // after an Alt chord, or the keypad digits so far.
    SdlKeyTranslator translator;
    std::vector<KeyEvent> out;
    // The results gather in one list across the case's events, so their order and number are
    // checked too, and an empty list means that nothing was typed.
    for (const SDL_Event& e : c.events) translator.Translate(e, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(IsKeyPress, IsAFreshPressOfAKeyThatTypes) {
  EXPECT_TRUE(IsKeyPress(Down(SDL_SCANCODE_A, SDLK_a)));
  EXPECT_TRUE(IsKeyPress(Down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)));
  // Differs from the first press above only in its repeat flag: a key held down is not pressed
  // anew.
  EXPECT_FALSE(IsKeyPress(Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 1)));
  EXPECT_FALSE(IsKeyPress(Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)));
  EXPECT_FALSE(IsKeyPress(Down(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR)));
  EXPECT_FALSE(IsKeyPress(Up(SDL_SCANCODE_A, SDLK_a)));
  // The key-down before a text event already counts as the press; counting the text too would make
  // one stroke two.
  EXPECT_FALSE(IsKeyPress(Text("a")));
}

}  // namespace
}  // namespace vif
