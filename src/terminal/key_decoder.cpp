#include "terminal/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "display/cp437.h"
#include "host/pc_keys.h"

namespace vif {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kDel = 0x7F;

// The keys whose sequences end in a letter, after ESC [ or ESC O.
std::optional<PcKey> LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return PcKey::kUp;
    case 'B': return PcKey::kDown;
    case 'C': return PcKey::kRight;
    case 'D': return PcKey::kLeft;
    case 'H': return PcKey::kHome;
    case 'F': return PcKey::kEnd;
    case 'P': return PcKey::kF1;
    case 'Q': return PcKey::kF2;
    case 'R': return PcKey::kF3;
    case 'S': return PcKey::kF4;
    default: return std::nullopt;
  }
}

// ESC [ n ~ : the VT220 editing and function keys, by n.
struct TildeKey {
  int number;
  PcKey key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, PcKey::kHome},  {2, PcKey::kInsert}, {3, PcKey::kDelete}, {4, PcKey::kEnd},  {5, PcKey::kPageUp},
    {6, PcKey::kPageDown}, {7, PcKey::kHome}, {8, PcKey::kEnd},   {11, PcKey::kF1},  {12, PcKey::kF2},
    {13, PcKey::kF3},   {14, PcKey::kF4},    {15, PcKey::kF5},    {17, PcKey::kF6},  {18, PcKey::kF7},
    {19, PcKey::kF8},   {20, PcKey::kF9},    {21, PcKey::kF10},   {23, PcKey::kF11}, {24, PcKey::kF12},
};

// The Linux console's F1-F5: ESC [ [ A to E.
constexpr PcKey kLinuxFunctionKeys[] = {PcKey::kF1, PcKey::kF2, PcKey::kF3, PcKey::kF4, PcKey::kF5};

// The numeric keypad in application mode sends ESC O and a letter per key:
// its own keys, and its digits and point, which type text as with Num Lock on.
struct KeypadKey {
  std::optional<PcKey> key;
  std::uint8_t text = 0;
};
std::optional<KeypadKey> KeypadKeyOf(std::uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return KeypadKey{std::nullopt, static_cast<std::uint8_t>('0' + (final_byte - 'p'))};
  switch (final_byte) {
    case 'M': return KeypadKey{PcKey::kKeypadEnter};
    case 'j': return KeypadKey{PcKey::kKeypadStar};
    case 'k': return KeypadKey{PcKey::kKeypadPlus};
    case 'm': return KeypadKey{PcKey::kKeypadMinus};
    case 'o': return KeypadKey{PcKey::kKeypadSlash};
    case 'n': return KeypadKey{std::nullopt, '.'};
    default: return std::nullopt;
  }
}

// The keys a terminal sends as a control byte: Ctrl with a letter, or with
// the keys whose control codes ASCII gave them; a few bytes are keys of
// their own (Enter, Tab, Backspace), as a terminal sends them.
struct ControlKey {
  PcKey key;
  PcModifiers held;
};
std::optional<ControlKey> ControlKeyOf(std::uint8_t byte) {
  constexpr PcModifiers kCtrl{false, true, false};
  switch (byte) {
    case kCr:
    case kLf: return ControlKey{PcKey::kEnter, {}};
    case '\t': return ControlKey{PcKey::kTab, {}};
    case '\b':  // Backspace in some terminals, Ctrl-Backspace in others
    case kDel: return ControlKey{PcKey::kBackspace, {}};
    case 0x00: return ControlKey{PcKey::k2, kCtrl};  // Ctrl-@, on a PC Ctrl-2
    case 0x1C: return ControlKey{PcKey::kBackslash, kCtrl};
    case 0x1D: return ControlKey{PcKey::kRightBracket, kCtrl};
    case 0x1E: return ControlKey{PcKey::k6, kCtrl};  // Ctrl-^
    case 0x1F: return ControlKey{PcKey::kMinus, kCtrl};  // Ctrl-_
    default: break;
  }
  if (byte >= 0x01 && byte <= 0x1A) return ControlKey{*PcKeyOfCharacter(static_cast<char>('a' + byte - 1)), kCtrl};
  return std::nullopt;
}

// xterm's modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl
// (and 8 for Meta, a key a PC does not have). 0 or 1: none held.
PcModifiers ModifiersOf(int parameter) {
  if (parameter < 2 || parameter > 16) return {};
  const int bits = parameter - 1;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

// The keystroke `key` gives with `held`, if the PC gives one.
void Press(PcKey key, PcModifiers held, std::vector<KeyEvent>& out) {
  if (const std::optional<KeyEvent> stroke = PcKeystroke(key, held)) out.push_back(*stroke);
}

// The numbers of a parameter string "1;5", sub-parameters (after ':') left
// out; an empty field reads as 0.
struct Parameters {
  int values[4] = {};
  int count = 0;
};

Parameters ParseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::string_view field = text.substr(start, end - start);
    field = field.substr(0, field.find(':'));
    int value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    if (p.count < 4) p.values[p.count] = value;
    ++p.count;
    if (end == text.size()) break;
    start = end + 1;
  }
  return p;
}

bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == kDel; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t now_ns, std::vector<KeyEvent>& out) {
  Tick(now_ns, out);
  for (char c : bytes) Step(static_cast<std::uint8_t>(c), now_ns, out);
}

void KeyDecoder::Tick(std::uint64_t now_ns, std::vector<KeyEvent>& out) {
  if (state_ == State::kEsc && now_ns >= esc_deadline_ns_) {
    Press(PcKey::kEsc, {}, out);
    state_ = State::kText;
  }
}

std::optional<std::uint64_t> KeyDecoder::deadline_ns() const {
  if (state_ == State::kEsc && esc_deadline_ns_ != kNever) return esc_deadline_ns_;
  return std::nullopt;
}

void KeyDecoder::HoldEsc() {
  if (state_ == State::kEsc) esc_deadline_ns_ = kNever;
}

void KeyDecoder::StartEsc(std::uint64_t now_ns) {
  state_ = State::kEsc;
  esc_deadline_ns_ = now_ns + kEscTimeoutNs;
}

void KeyDecoder::StartSequence(State state) {
  state_ = state;
  parameters_.clear();
  sequence_bytes_ = 2;  // the Esc and the byte that names the sequence
}

bool KeyDecoder::Collect(std::uint8_t byte) {
  ++sequence_bytes_;
  if (sequence_bytes_ > kMaxSequenceBytes) return false;
  parameters_.push_back(static_cast<char>(byte));
  return true;
}

void KeyDecoder::Step(std::uint8_t byte, std::uint64_t now_ns, std::vector<KeyEvent>& out) {
  const bool follows_cr = after_cr_;
  after_cr_ = false;
  switch (state_) {
    case State::kText:
      Text(byte, follows_cr, now_ns, out);
      return;

    case State::kEsc:
      if (byte == kEsc) {  // Esc twice: the first was the key
        Press(PcKey::kEsc, {}, out);
        StartEsc(now_ns);
      } else if (byte == '[') {
        StartSequence(State::kCsi);
      } else if (byte == 'O') {
        StartSequence(State::kSs3);
      } else if (byte == ']' || byte == 'P') {
        StartSequence(State::kString);
      } else if (IsControl(byte)) {
        Press(PcKey::kEsc, {}, out);
        state_ = State::kText;
        Text(byte, false, now_ns, out);
      } else if (byte < 0x80) {
        // Alt with a printable key: the PC's Alt keystroke for a letter or
        // digit. Which key made a punctuation mark is the layout's to say,
        // so Alt with one is dropped.
        state_ = State::kText;
        if (const std::optional<PcKey> key = PcKeyOfCharacter(static_cast<char>(byte)))
          Press(*key, {false, false, true}, out);
      } else {
        state_ = State::kText;  // Alt with a character beyond ASCII
        alt_character_ = true;
        Text(byte, false, now_ns, out);
      }
      return;

    case State::kCsi:
    case State::kSs3:
      if (IsControl(byte) || byte >= 0x80) {  // not part of a sequence: it ends it
        state_ = State::kText;
        Step(byte, now_ns, out);
        return;
      }
      if (byte < 0x40) {  // parameter and intermediate bytes
        Collect(byte);
        return;
      }
      if (state_ == State::kCsi && byte == '[' && parameters_.empty()) {
        state_ = State::kLinuxF;
        return;
      }
      if (sequence_bytes_ < kMaxSequenceBytes) {  // the final byte makes it one more
        if (state_ == State::kCsi) FinishCsi(byte, out);
        else FinishSs3(byte, out);
      }
      state_ = State::kText;
      return;

    case State::kLinuxF:
      if (IsControl(byte) || byte >= 0x80) {
        state_ = State::kText;
        Step(byte, now_ns, out);
        return;
      }
      if (byte >= 'A' && byte <= 'E') Press(kLinuxFunctionKeys[byte - 'A'], {}, out);
      state_ = State::kText;
      return;

    case State::kString:
      if (byte == kBel) {
        state_ = State::kText;
      } else if (byte == kEsc) {
        state_ = State::kStringEsc;
      } else if (IsControl(byte)) {  // a key typed into a sequence that never ended
        state_ = State::kText;
        Step(byte, now_ns, out);
      }
      // Anything else is the string's text, UTF-8 included; only its end matters.
      return;

    case State::kStringEsc:
      if (byte == '\\') {
        state_ = State::kText;
      } else {  // the string ended without its terminator; this Esc begins anew
        StartEsc(now_ns);
        Step(byte, now_ns, out);
      }
      return;
  }
}

void KeyDecoder::Text(std::uint8_t byte, bool follows_cr, std::uint64_t now_ns, std::vector<KeyEvent>& out) {
  if (byte >= 0x80 || utf8_bytes_ > 0) {
    Character(byte, out);
    if (byte >= 0x80) return;
  }
  if (byte >= 0x20 && byte < kDel) {
    alt_character_ = false;
    out.push_back(KeyEvent::Code(byte));
    return;
  }
  if (byte == kEsc) {
    StartEsc(now_ns);
    return;
  }
  // An LF after a CR is the same Enter: terminals in a line mode send both.
  if (byte == kLf && follows_cr) return;
  if (byte == kCr) after_cr_ = true;
  // The PC's keystroke for the key: Ctrl-C among them, which is Ctrl-Break.
  if (const std::optional<ControlKey> key = ControlKeyOf(byte)) Press(key->key, key->held, out);
}

// One byte of UTF-8 text; an ASCII byte here ends a character left unfinished.
void KeyDecoder::Character(std::uint8_t byte, std::vector<KeyEvent>& out) {
  const bool continuation = (byte & 0xC0) == 0x80;
  const bool fits = utf8_bytes_ == 0 ? byte >= 0x80 && !continuation : continuation;
  if (!fits) {  // a character cut short, or a stray byte: dropped
    utf8_bytes_ = 0;
    if (byte < 0x80 || continuation) {
      alt_character_ = false;
      return;
    }
  }
  utf8_[utf8_bytes_++] = static_cast<char>(byte);
  char32_t c = 0;
  const int length = DecodeUtf8(std::string_view(utf8_.data(), utf8_bytes_), c);
  if (length == 0 && utf8_bytes_ < utf8_.size()) return;  // more to come
  utf8_bytes_ = 0;
  const bool alt = alt_character_;
  alt_character_ = false;
  if (length <= 0 || alt) return;
  if (const auto code = UnicodeToCp437(c)) out.push_back(KeyEvent::Code(*code));
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  // Sequences with a private marker (? > = <) or intermediate bytes are the
  // terminal's replies and reports: device attributes, mode reports, mouse.
  if (!parameters_.empty()) {
    const char first = parameters_.front();
    if (first == '?' && final_byte == 'c') awaiting_replies_ = false;  // the round's last answer
    if (first >= 0x3C && first <= 0x3F) return;
    for (char c : parameters_)
      if (static_cast<std::uint8_t>(c) < 0x30) return;
  }
  // Keys with Shift, Alt or Ctrl held carry xterm's modifier parameter
  // second: ESC [ 1 ; 5 A is Ctrl-Up, ESC [ 3 ; 2 ~ Shift-Delete.
  const Parameters p = ParseParameters(parameters_);
  const PcModifiers held = ModifiersOf(p.count >= 2 ? p.values[1] : 0);
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      Press(*LetterKey(final_byte), held, out);
      return;
    case 'P':
    case 'Q':
    case 'S':
      if (p.count == 0 || p.values[0] == 1) Press(*LetterKey(final_byte), held, out);
      return;
    case 'R':
      // ESC [ 1 ; m R is F3 with modifiers m (2-16), and also how a terminal
      // reports its cursor on row 1. Any other row;column is a cursor report.
      if (awaiting_replies_) return;
      if (p.count == 2 && p.values[0] == 1 && p.values[1] >= 2 && p.values[1] <= 16) Press(PcKey::kF3, held, out);
      return;
    case 'Z': {  // back tab: Shift-Tab, whatever else is held
      PcModifiers shifted = held;
      shifted.shift = true;
      Press(PcKey::kTab, shifted, out);
      return;
    }
    case '~':
      if (p.count == 0) return;
      for (const TildeKey& k : kTildeKeys) {
        if (k.number == p.values[0]) {
          Press(k.key, held, out);
          return;
        }
      }
      return;  // 200~ and 201~ bracket pasted text, which itself is typed keys
    default:
      return;  // focus in and out (I, O), and whatever else a terminal says
  }
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out) const {
  // Older terminals put a modifier here alone: ESC O 5 A is Ctrl-Up.
  const Parameters p = ParseParameters(parameters_);
  const PcModifiers held = ModifiersOf(p.count >= 1 ? p.values[0] : 0);
  if (const std::optional<PcKey> key = LetterKey(final_byte)) {
    Press(*key, held, out);
  } else if (const std::optional<KeypadKey> pad = KeypadKeyOf(final_byte)) {
    if (pad->key) Press(*pad->key, held, out);
    else out.push_back(KeyEvent::Code(pad->text));
  }
}

}  // namespace vif
