#include "terminal/terminal_replies.h"

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace vif {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kBel = '\x07';

// Every round: ESC[6n cursor position; OSC 10/11 ? default colours; OSC 4 ?
// the palette; the text area and the cell in pixels (CSI 14 t, 16 t); the
// terminal's name and version (XTVERSION, CSI > 0 q). Each is a control
// sequence that a terminal that does not know it passes over, and none of
// the answers (CSI, OSC, DCS) is sent by a terminal that does not know the
// question.
constexpr std::string_view kEveryRound =
    "\x1B[6n"
    "\x1B]10;?\x1B\\"
    "\x1B]11;?\x1B\\"
    "\x1B]4;0;?;1;?;2;?;3;?;4;?;5;?;6;?;7;?;8;?;9;?;10;?;11;?;12;?;13;?;14;?;15;?\x1B\\"
    "\x1B[14t"
    "\x1B[16t"
    "\x1B[>0q";
// DECRQM 2026: synchronized output. A parser that knows no intermediate
// byte prints its 'p'.
constexpr std::string_view kModeQuestion = "\x1B[?2026$p";
// kitty's graphics: a query transmission of one pixel (answered OK where the
// protocol is spoken), and one image stored quietly, a frame composed onto
// it (answered OK where the terminal composes) and deleted. A terminal that
// knows no application program command prints them.
constexpr std::string_view kKittyQuestions =
    "\x1B_Gi=7301,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\"
    "\x1B_Gi=7302,s=1,v=1,a=t,t=d,f=24,q=2;AAAA\x1B\\"
    "\x1B_Gi=7302,r=1,s=1,v=1,a=f,f=24;AAAA\x1B\\"
    "\x1B_Ga=d,d=I,i=7302,q=2\x1B\\";
// ESC[c primary device attributes (4 among them: sixel): every terminal
// answers it, after everything asked before it, so it ends a round.
constexpr std::string_view kFence = "\x1B[c";
// The Linux console answers these two; OSC and DECRQM it may print as text.
constexpr std::string_view kPlainRound = "\x1B[6n\x1B[c";

void AddAsked(std::string& round, const RoundPlan& plan) {
  if (plan.modes) round += kModeQuestion;
  if (plan.kitty) round += kKittyQuestions;
}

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

// ESC [ body final
// False if the sequence is no reply to the questions (a key, then).
bool ReadCsi(std::string_view body, char final_byte, TerminalInfo& info, bool& fenced) {
  if (final_byte == 'c' && !body.empty() && (body.front() == '?' || body.front() == '>')) {
    if (body.front() == '>') return true;  // secondary attributes: a reply, not the fence
    if (!fenced) {
      PictureAnswer da{};
      da.kind = PictureAnswer::Kind::kDeviceAttributes;
      da.sixel = ListsSixel(body.substr(1));
      info.pictures = NextAnswers(info.pictures, da);
    }
    fenced = true;
  } else if (final_byte == 't') {
    // CSI 4 ; height ; width t: the text area; CSI 6 ; height ; width t: a cell.
    std::string_view rest = body;
    const auto what = Number(NextField(rest));
    const auto height = Number(NextField(rest));
    const auto width = Number(NextField(rest));
    if (!what || !height || !width || !rest.empty() || (*what != 4 && *what != 6)) return false;
    PictureAnswer size{};
    size.kind = *what == 4 ? PictureAnswer::Kind::kTextAreaPixels : PictureAnswer::Kind::kCellPixels;
    size.size = {*width, *height};
    info.pictures = NextAnswers(info.pictures, size);
  } else if (final_byte == 'R') {
    std::string_view rest = body;
    const auto row = Number(NextField(rest));
    const auto column = Number(NextField(rest));
    if (row && column && rest.empty() && *row >= 1 && *column >= 1) {
      info.cursor_row = *row;
      info.cursor_column = *column;
    }
  } else if (final_byte == 'y' && body.size() > 2 && body.front() == '?' && body.back() == '$') {
    std::string_view rest = body.substr(1, body.size() - 2);
    const auto mode = Number(NextField(rest));
    const auto setting = Number(NextField(rest));
    // 1 set, 2 reset: the terminal knows the mode. 0 unknown, 3 or 4 fixed.
    if (mode == 2026 && setting) info.synchronized_output = *setting == 1 || *setting == 2;
  } else {
    return false;
  }
  return true;
}

// ESC ] body (BEL or ESC \)
void ReadOsc(std::string_view body, TerminalInfo& info) {
  std::string_view rest = body;
  const auto command = Number(NextField(rest));
  if (command == 10 || command == 11) {
    if (const auto colour = ParseRgbColour(rest)) (*command == 10 ? info.foreground : info.background) = *colour;
  } else if (command == 4) {
    while (!rest.empty()) {
      const auto index = Number(NextField(rest));
      const auto colour = ParseRgbColour(NextField(rest));
      if (index && colour && *index >= 0 && *index < static_cast<int>(info.palette.size()))
        info.palette[static_cast<std::size_t>(*index)] = *colour;
    }
  }
}

// ESC _ G keys ; message (ESC \\): kitty's answer to a graphics command.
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
  info.pictures = NextAnswers(info.pictures, reply);
}

// ESC P body (ESC \\): the terminal's name and version, "> | kitty(0.26.5)".
void ReadDcs(std::string_view body, TerminalInfo& info) {
  if (body.substr(0, 2) != ">|") return;
  PictureAnswer name{};
  name.kind = PictureAnswer::Kind::kTerminalName;
  name.name = std::string(body.substr(2));
  info.pictures = NextAnswers(info.pictures, name);
}

std::optional<std::uint8_t> Component(std::string_view hex) {
  if (hex.empty() || hex.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  const unsigned max = (1u << (4 * hex.size())) - 1;  // f, ff, fff or ffff
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

std::string FirstRoundQuestions(const RoundPlan& plan, bool plain_console) {
  if (plain_console) return std::string(kPlainRound);
  std::string round(kEveryRound);
  AddAsked(round, plan);
  round += kFence;
  return round;
}

std::string SecondRoundQuestions(const RoundPlan& plan) {
  std::string round;
  AddAsked(round, plan);
  round += kFence;
  return round;
}

bool ParseTerminalReplies(std::string_view bytes, TerminalInfo& info, std::string* typed) {
  bool fenced = false;
  std::size_t i = 0;
  auto keep = [&](std::size_t from, std::size_t to) {
    if (typed) typed->append(bytes.substr(from, to - from));
  };
  while (i < bytes.size()) {
    if (bytes[i] != kEsc) {
      keep(i, i + 1);
      ++i;
      continue;
    }
    if (i + 1 == bytes.size()) break;
    const char kind = bytes[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
      if (j == bytes.size()) break;
      if (bytes[j] >= 0x40 && bytes[j] <= 0x7E) {
        if (!ReadCsi(bytes.substr(i + 2, j - i - 2), bytes[j], info, fenced)) keep(i, j + 1);
        ++j;
      }
      i = j;
    } else if (kind == '_' || kind == 'P') {
      // An application program command (kitty's graphics answers) or a
      // device control string (XTVERSION's answer, ESC P > | name), up to
      // ESC \. An Esc before that ends it unfinished, as a terminal ends
      // it: dropped, and what the Esc begins is read next.
      const std::size_t end = bytes.find(kEsc, i + 2);
      if (end == std::string_view::npos || end + 1 == bytes.size()) break;
      if (bytes[end + 1] != '\\') {
        i = end;
        continue;
      }
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (kind == '_') ReadKittyReply(body, info);
      else ReadDcs(body, info);
      i = end + 2;
    } else if (kind == ']') {
      std::size_t j = i + 2;
      while (j < bytes.size() && bytes[j] != kBel && bytes[j] != kEsc) ++j;
      if (j == bytes.size() || (bytes[j] == kEsc && j + 1 == bytes.size())) break;
      const bool terminated = bytes[j] == kBel || bytes[j + 1] == '\\';
      if (terminated) ReadOsc(bytes.substr(i + 2, j - i - 2), info);
      i = bytes[j] == kBel ? j + 1 : terminated ? j + 2 : j;
    } else {
      keep(i, i + 1);
      ++i;
    }
  }
  keep(i, bytes.size());  // a sequence cut short: its rest comes with the next bytes
  return fenced;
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

ColourDepth ColourDepthFor(std::string_view term, std::string_view colorterm) {
  if (Contains(colorterm, "truecolor") || Contains(colorterm, "24bit") || Contains(term, "direct"))
    return ColourDepth::kTrueColour;
  if (Contains(term, "256color")) return ColourDepth::k256;
  // The consoles and old terminals that have the 16 colours of the PC and no more.
  if (term == "linux" || term == "ansi" || term.substr(0, 2) == "vt" || term.substr(0, 4) == "cons" ||
      Contains(term, "16color") || (term.substr(0, 4) == "rxvt"))
    return ColourDepth::k16;
  return ColourDepth::k256;
}

bool ErasesInColour(std::string_view term, bool inside_tmux) {
  return inside_tmux || term.substr(0, 6) != "screen";
}

}  // namespace vif
