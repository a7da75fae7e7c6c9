#include "terminal/questions/reply_parser.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace vif {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kBel = '\x07';
// Where a step ends when the bytes end inside a sequence: its rest comes
// with the next bytes.
constexpr std::size_t kCutShort = std::string_view::npos;

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Splits "a;b;c" at its first ';'.
std::string_view NextField(std::string_view& rest) {
  const std::size_t semi = rest.find(';');
  std::string_view field = rest.substr(0, semi);
  rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
  return field;
}

void Tell(TerminalInfo& info, const PictureAnswer& answer) { info.pictures = NextAnswers(info.pictures, answer); }

// The control sequences (ESC [ body final) that answer a question. Each
// reader is false where the sequence is no reply (a key, then).

// ESC [ ? attributes c: the primary device attributes, which end the round
// (the first of them); ESC [ > ... c, the secondary ones, is a reply too.
bool ReadDeviceAttributes(std::string_view body, TerminalInfo& info, bool& fenced) {
  if (body.empty() || (body.front() != '?' && body.front() != '>')) return false;
  if (body.front() == '>') return true;
  if (!fenced) {
    PictureAnswer attributes{};
    attributes.kind = PictureAnswer::Kind::kDeviceAttributes;
    attributes.sixel = ListsSixel(body.substr(1));
    Tell(info, attributes);
  }
  fenced = true;
  return true;
}

// ESC [ 4 ; height ; width t: the text area; ESC [ 6 ; height ; width t: a cell.
bool ReadWindowPixels(std::string_view body, TerminalInfo& info) {
  std::string_view rest = body;
  const auto what = Number(NextField(rest));
  const auto height = Number(NextField(rest));
  const auto width = Number(NextField(rest));
  if (!what || !height || !width || !rest.empty() || (*what != 4 && *what != 6)) return false;
  PictureAnswer size{};
  size.kind = *what == 4 ? PictureAnswer::Kind::kTextAreaPixels : PictureAnswer::Kind::kCellPixels;
  size.size = {*width, *height};
  Tell(info, size);
  return true;
}

// ESC [ row ; column R. Whatever ends in R is taken for the answer while
// the question is out, a key that ends so too (xterm's Shift-F3, ESC [ 1 ; 2 R).
bool ReadCursorPosition(std::string_view body, TerminalInfo& info) {
  std::string_view rest = body;
  const auto row = Number(NextField(rest));
  const auto column = Number(NextField(rest));
  if (row && column && rest.empty() && *row >= 1 && *column >= 1) {
    info.cursor_row = *row;
    info.cursor_column = *column;
  }
  return true;
}

// ESC [ ? mode ; setting $ y: the answer to the mode report request.
bool ReadModeReport(std::string_view body, TerminalInfo& info) {
  if (body.size() <= 2 || body.front() != '?' || body.back() != '$') return false;
  std::string_view rest = body.substr(1, body.size() - 2);
  const auto mode = Number(NextField(rest));
  const auto setting = Number(NextField(rest));
  // 1 set, 2 reset: the terminal knows the mode. 0 unknown, 3 or 4 fixed.
  if (mode == 2026 && setting) info.synchronized_output = *setting == 1 || *setting == 2;
  return true;
}

// ESC [ ? 1 ; 0 ; N S: the number of colour registers; ESC [ ? 2 ; 0 ; W ;
// H S: the largest sixel picture. A status other than 0 is an item the
// terminal does not have: nothing is learnt.
bool ReadGraphicsAttributes(std::string_view body, TerminalInfo& info) {
  if (body.empty() || body.front() != '?') return false;
  std::string_view rest = body.substr(1);
  const auto item = Number(NextField(rest));
  const auto status = Number(NextField(rest));
  if (!item || !status) return false;
  if (*status != 0) return true;
  PictureAnswer answer{};
  const auto first = Number(NextField(rest));
  if (*item == 1 && first && rest.empty()) {
    answer.kind = PictureAnswer::Kind::kSixelRegisters;
    answer.count = *first;
  } else if (const auto second = Number(NextField(rest)); *item == 2 && first && second && rest.empty()) {
    answer.kind = PictureAnswer::Kind::kSixelLimit;
    answer.size = {*first, *second};
  } else {
    return true;
  }
  Tell(info, answer);
  return true;
}

bool ReadCsiReply(std::string_view body, char final_byte, TerminalInfo& info, bool& fenced) {
  switch (final_byte) {
    case 'c':
      return ReadDeviceAttributes(body, info, fenced);
    case 't':
      return ReadWindowPixels(body, info);
    case 'R':
      return ReadCursorPosition(body, info);
    case 'y':
      return ReadModeReport(body, info);
    case 'S':
      return ReadGraphicsAttributes(body, info);
    default:
      return false;
  }
}

// A colour that ParseRgbColour read, as a terminal takes it when it is set:
// "rgb:" and the three components as they came (an "rgba:" answer's alpha
// left out). Only checked hex digits and slashes go back to the terminal.
std::string SettableColourText(std::string_view answered) {
  std::string_view rest = answered.substr(answered.find(':') + 1);
  std::string text = "rgb:";
  for (int n = 0; n < 3; ++n) {  // each of them hex digits, as ParseRgbColour found
    const std::size_t slash = rest.find('/');
    if (n > 0) text += '/';
    text += rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return text;
}

// OSC 4 ; index ; colour ; index ; colour ...: palette colours.
void ReadPaletteColours(std::string_view rest, TerminalInfo& info) {
  while (!rest.empty()) {
    const auto index = Number(NextField(rest));
    const std::string_view text = NextField(rest);
    const auto colour = ParseRgbColour(text);
    if (index && colour && *index >= 0 && *index < static_cast<int>(info.palette.size())) {
      info.palette[static_cast<std::size_t>(*index)] = *colour;
      info.colour_texts.palette[static_cast<std::size_t>(*index)] = SettableColourText(text);
    }
  }
}

// ESC ] body (BEL or ESC \): OSC 10 and 11, the default foreground and
// background; OSC 4, the palette.
void ReadOscColours(std::string_view body, TerminalInfo& info) {
  std::string_view rest = body;
  const auto command = Number(NextField(rest));
  if (command == 10 || command == 11) {
    if (const auto colour = ParseRgbColour(rest)) {
      (*command == 10 ? info.foreground : info.background) = *colour;
      (*command == 10 ? info.colour_texts.foreground : info.colour_texts.background) = SettableColourText(rest);
    }
  } else if (command == 4) {
    ReadPaletteColours(rest, info);
  }
}

// ESC P body (ESC \): the terminal's name and version (XTVERSION),
// "> | kitty(0.26.5)". Another device control string is passed over.
void ReadTerminalName(std::string_view body, TerminalInfo& info) {
  if (body.substr(0, 2) != ">|") return;
  PictureAnswer name{};
  name.kind = PictureAnswer::Kind::kTerminalName;
  name.name = std::string(body.substr(2));
  Tell(info, name);
}

// ESC _ G keys ; message (ESC \): kitty's answer to a graphics command, the
// image's id among its keys.
void ReadKittyReply(std::string_view body, TerminalInfo& info) {
  if (body.empty() || body.front() != 'G') return;
  const std::size_t semi = body.find(';');
  std::string_view keys = body.substr(1, semi == std::string_view::npos ? std::string_view::npos : semi - 1);
  const std::string_view message = semi == std::string_view::npos ? std::string_view() : body.substr(semi + 1);
  PictureAnswer reply{};
  reply.ok = message == "OK";
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view key = keys.substr(0, comma);
    if (key.substr(0, 2) == "i=")
      if (const auto id = Number(key.substr(2)); id && *id > 0) reply.image_id = static_cast<std::uint32_t>(*id);
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
  }
  Tell(info, reply);
}

// The bytes of a round, sequence by sequence: each step reads what starts
// at a position and says where the next thing starts.
class ReplyScan {
 public:
  ReplyScan(std::string_view bytes, TerminalInfo& info, std::string* typed)
      : bytes_(bytes), info_(info), typed_(typed) {}

  // A byte, or the sequence an Esc begins; the position after it, or
  // kCutShort.
  std::size_t Step(std::size_t at) {
    if (bytes_[at] != kEsc) {
      Keep(at, at + 1);
      return at + 1;
    }
    if (at + 1 == bytes_.size()) return kCutShort;
    switch (bytes_[at + 1]) {
      case '[':
        return StepCsi(at);
      case ']':
        return StepOsc(at);
      case '_':
      case 'P':
        return StepString(at);
      default:
        Keep(at, at + 1);  // a key's Esc (ESC O P, Alt-x): the bytes after it are read as they come
        return at + 1;
    }
  }

  // Hands bytes on as typed.
  void Keep(std::size_t from, std::size_t to) {
    if (typed_) typed_->append(bytes_.substr(from, to - from));
  }

  bool fenced() const { return fenced_; }

 private:
  // ESC [ parameters and intermediates, final byte. A byte that may not
  // stand in one ends it unfinished: dropped, and that byte read next.
  std::size_t StepCsi(std::size_t at) {
    std::size_t end = at + 2;
    while (end < bytes_.size() && bytes_[end] >= 0x20 && bytes_[end] <= 0x3F) ++end;
    if (end == bytes_.size()) return kCutShort;
    if (bytes_[end] < 0x40 || bytes_[end] > 0x7E) return end;
    if (!ReadCsiReply(bytes_.substr(at + 2, end - at - 2), bytes_[end], info_, fenced_)) Keep(at, end + 1);
    return end + 1;
  }

  // ESC ] up to BEL or ESC \. An Esc that begins something else ends it
  // unfinished: dropped, and what the Esc begins is read next.
  std::size_t StepOsc(std::size_t at) {
    std::size_t end = at + 2;
    while (end < bytes_.size() && bytes_[end] != kBel && bytes_[end] != kEsc) ++end;
    if (end == bytes_.size() || (bytes_[end] == kEsc && end + 1 == bytes_.size())) return kCutShort;
    const std::string_view body = bytes_.substr(at + 2, end - at - 2);
    if (bytes_[end] == kBel) {
      ReadOscColours(body, info_);
      return end + 1;
    }
    if (bytes_[end + 1] != '\\') return end;
    ReadOscColours(body, info_);
    return end + 2;
  }

  // An application program command (kitty's graphics answers, ESC _) or a
  // device control string (XTVERSION's answer, ESC P), up to ESC \. An Esc
  // before that ends it unfinished, as a terminal ends it: dropped, and what
  // the Esc begins is read next.
  std::size_t StepString(std::size_t at) {
    const std::size_t end = bytes_.find(kEsc, at + 2);
    if (end == std::string_view::npos || end + 1 == bytes_.size()) return kCutShort;
    if (bytes_[end + 1] != '\\') return end;
    const std::string_view body = bytes_.substr(at + 2, end - at - 2);
    if (bytes_[at + 1] == '_') ReadKittyReply(body, info_);
    else ReadTerminalName(body, info_);
    return end + 2;
  }

  std::string_view bytes_;
  TerminalInfo& info_;
  std::string* typed_;
  bool fenced_ = false;
};

std::optional<std::uint8_t> Component(std::string_view hex) {
  if (hex.empty() || hex.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  const unsigned max = (1u << (4 * hex.size())) - 1;  // f, ff, fff or ffff
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

}  // namespace

bool ParseTerminalReplies(std::string_view bytes, TerminalInfo& info, std::string* typed) {
  ReplyScan scan(bytes, info, typed);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t next = scan.Step(at);
    if (next == kCutShort) break;
    at = next;
  }
  scan.Keep(at, bytes.size());  // a sequence cut short: its rest comes with the next bytes
  return scan.fenced();
}

std::optional<Rgb8> ParseRgbColour(std::string_view colour_text) {
  std::string_view rest;
  if (colour_text.substr(0, 4) == "rgb:") rest = colour_text.substr(4);
  else if (colour_text.substr(0, 5) == "rgba:") rest = colour_text.substr(5);
  else return std::nullopt;
  std::optional<std::uint8_t> c[3];
  for (auto& component : c) {
    const std::size_t slash = rest.find('/');
    component = Component(rest.substr(0, slash));
    if (!component) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (colour_text[3] == ':' && !rest.empty()) return std::nullopt;  // rgb: has exactly three
  return Rgb8{*c[0], *c[1], *c[2]};
}

bool ListsSixel(std::string_view attributes) {
  while (!attributes.empty())
    if (Number(NextField(attributes)) == 4) return true;
  return false;
}

}  // namespace vif
