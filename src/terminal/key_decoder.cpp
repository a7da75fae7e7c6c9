#include "terminal/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "display/cp437.h"

namespace vif {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kDel = 0x7F;

// The PC's codes for the keys a terminal sends as control bytes.
constexpr std::uint8_t kEnterCode = key_code::kEnter;
constexpr std::uint8_t kBackspaceCode = key_code::kBackspace;
constexpr std::uint8_t kEscCode = key_code::kEsc;

// Scan codes of the PC keyboard's extended keys: the BIOS gives them with
// character code 0.
constexpr std::uint8_t kScanShiftTab = 0x0F;
constexpr std::uint8_t kScanF1 = 0x3B;  // F1-F10 are 0x3B-0x44 in a row
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;
constexpr std::uint8_t kScanInsert = 0x52;
constexpr std::uint8_t kScanDelete = 0x53;
constexpr std::uint8_t kScanF11 = 0x85;
constexpr std::uint8_t kScanF12 = 0x86;

constexpr std::uint8_t FunctionKey(int n) {  // F1-F12
  return n <= 10 ? static_cast<std::uint8_t>(kScanF1 + n - 1) : n == 11 ? kScanF11 : kScanF12;
}

// ESC [ n ~ : the VT220 editing and function keys, by n.
struct TildeKey {
  int number;
  std::uint8_t scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kScanHome},          {2, kScanInsert},        {3, kScanDelete},        {4, kScanEnd},
    {5, kScanPgUp},          {6, kScanPgDn},          {7, kScanHome},          {8, kScanEnd},
    {11, FunctionKey(1)},    {12, FunctionKey(2)},    {13, FunctionKey(3)},    {14, FunctionKey(4)},
    {15, FunctionKey(5)},    {17, FunctionKey(6)},    {18, FunctionKey(7)},    {19, FunctionKey(8)},
    {20, FunctionKey(9)},    {21, FunctionKey(10)},   {23, FunctionKey(11)},   {24, FunctionKey(12)},
};

// The keys whose sequences end in a letter, after ESC [ or ESC O.
std::optional<std::uint8_t> LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return std::nullopt;
  }
}

// The numeric keypad in application mode sends ESC O and a letter per key.
std::optional<std::uint8_t> KeypadKey(std::uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return static_cast<std::uint8_t>('0' + (final_byte - 'p'));
  switch (final_byte) {
    case 'M': return kEnterCode;
    case 'j': return '*';
    case 'k': return '+';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return std::nullopt;
  }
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
    out.push_back(KeyEvent::Code(kEscCode));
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
        out.push_back(KeyEvent::Code(kEscCode));
        StartEsc(now_ns);
      } else if (byte == '[') {
        StartSequence(State::kCsi);
      } else if (byte == 'O') {
        StartSequence(State::kSs3);
      } else if (byte == ']' || byte == 'P' || byte == '_') {
        StartSequence(State::kString);
      } else if (IsControl(byte)) {
        out.push_back(KeyEvent::Code(kEscCode));
        state_ = State::kText;
        Text(byte, false, now_ns, out);
      } else if (byte < 0x80) {
        state_ = State::kText;  // Alt with a printable key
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
      if (byte >= 'A' && byte <= 'E') out.push_back(KeyEvent::Extended(FunctionKey(byte - 'A' + 1)));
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
  switch (byte) {
    case kEsc:
      StartEsc(now_ns);
      return;
    case kCtrlC:
      out.push_back(KeyEvent::Break());
      return;
    case kCr:
      out.push_back(KeyEvent::Code(kEnterCode));
      after_cr_ = true;
      return;
    case kLf:
      if (!follows_cr) out.push_back(KeyEvent::Code(kEnterCode));
      return;
    case kDel:
      out.push_back(KeyEvent::Code(kBackspaceCode));
      return;
    default:
      // Ctrl-A..Z are codes 1-26 on a PC as in ASCII (Backspace and Tab among
      // them); Ctrl-@ and Ctrl-\ ] ^ _ give no character.
      if (byte >= 0x01 && byte <= 0x1A) out.push_back(KeyEvent::Code(byte));
      return;
  }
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
  const Parameters p = ParseParameters(parameters_);
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      out.push_back(KeyEvent::Extended(*LetterKey(final_byte)));
      return;
    case 'P':
    case 'Q':
    case 'S':
      if (p.count == 0 || p.values[0] == 1) out.push_back(KeyEvent::Extended(*LetterKey(final_byte)));
      return;
    case 'R':
      // ESC [ 1 ; m R is F3 with modifiers m (2-16), and also how a terminal
      // reports its cursor on row 1. Any other row;column is a cursor report.
      if (awaiting_replies_) return;
      if (p.count == 2 && p.values[0] == 1 && p.values[1] >= 2 && p.values[1] <= 16)
        out.push_back(KeyEvent::Extended(FunctionKey(3)));
      return;
    case 'Z':
      out.push_back(KeyEvent::Extended(kScanShiftTab));
      return;
    case '~':
      if (p.count == 0) return;
      for (const TildeKey& k : kTildeKeys) {
        if (k.number == p.values[0]) {
          out.push_back(KeyEvent::Extended(k.scan));
          return;
        }
      }
      return;  // 200~ and 201~ bracket pasted text, which itself is typed keys
    default:
      return;  // focus in and out (I, O), and whatever else a terminal says
  }
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out) const {
  if (const auto scan = LetterKey(final_byte)) {
    out.push_back(KeyEvent::Extended(*scan));
  } else if (const auto code = KeypadKey(final_byte)) {
    out.push_back(KeyEvent::Code(*code));
  }
}

}  // namespace vif
