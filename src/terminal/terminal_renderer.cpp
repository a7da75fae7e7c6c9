#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "display/cell_look.h"
#include "display/cp437.h"
#include "display/dac_palette.h"
#include "host/append_decimal.h"

namespace vif {

namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
constexpr std::string_view kResetAttributes = "\x1b[0m";
// Erase in display: the whole screen (2), or from the cursor to the end (0).
// A terminal that erases in colour fills with the pen's background.
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kEraseBelow = "\x1b[J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Palette, default foreground and default background back to the terminal's own.
constexpr std::string_view kResetTerminalColours = "\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\";

// A colour as the terminal is told it: 0xRRGGBB in 24-bit colour, the colour
// index with 256 or 16 colours, or one of these.
constexpr std::uint32_t kOwnColour = 0x0100'0000;  // the terminal's default (SGR 39/49)
constexpr std::uint32_t kUntouched = 0x0200'0000;  // a cell of the DOS screen nobody wrote: the shell's
constexpr std::uint32_t kForgotten = 0x0400'0000;  // not known: whatever is there is redrawn
constexpr std::uint32_t kNotSeen = 0x0800'0000;    // the foreground of a cell that shows one colour

// The cell DOS leaves on a screen it cleared: the live terminal stands in
// for all of them, so these are never drawn until something else was there.
constexpr std::uint8_t kBlankCode = ' ';
constexpr std::uint8_t kBlankAttribute = 0x07;

constexpr int kStride = Frame::kMaxColumns;  // cells a row in the renderer's arrays
constexpr int kMaxCells = Frame::kMaxColumns * Frame::kMaxRows;
// A frame that turns this many cells to one colour may be cheaper as an
// erase of the screen in its commonest colour and the rest drawn over it.
constexpr int kEraseTrialCells = 200;
// A hop to the right over at most this many cells may print them again
// rather than move: a space costs one byte, a cursor move at least three.
constexpr int kMaxOverwriteCells = 4;

// What a cell shows: a glyph in two colours, or one colour (fg kNotSeen,
// code a space).
struct ShownCell {
  std::uint32_t fg = kForgotten;
  std::uint32_t bg = kForgotten;
  std::uint8_t code = 0;
  bool blink = false;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

constexpr ShownCell OneColour(std::uint32_t colour) { return {kNotSeen, colour, kBlankCode, false}; }
constexpr ShownCell kUntouchedCell = OneColour(kUntouched);
constexpr ShownCell kForgottenCell{};

// Which of a glyph's colours can be seen: a blank shows only its
// background, a full block only its foreground.
enum class GlyphShape : std::uint8_t { kBlank, kFullBlock, kTwoColours };

// UTF-8 of each code page 437 glyph, encoded once, and its shape.
struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  GlyphShape shape = GlyphShape::kTwoColours;
};

std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> table{};
  for (int code = 0; code < 256; ++code) {
    std::string utf8;
    AppendUtf8(utf8, kCp437ToUnicode[code]);
    std::copy(utf8.begin(), utf8.end(), table[code].bytes.begin());
    table[code].size = static_cast<std::uint8_t>(utf8.size());
    if (kCp437ToUnicode[code] == U' ') table[code].shape = GlyphShape::kBlank;
  }
  table[kFullBlock].shape = GlyphShape::kFullBlock;
  return table;
}

// Built at start-up from the code page table, which is constant data.
const std::array<Glyph, 256> kGlyphs = MakeGlyphs();
const std::array<Glyph, 256>& Glyphs() { return kGlyphs; }

void AppendHex2(std::string& out, std::uint8_t v) {
  constexpr char kHex[] = "0123456789abcdef";
  out.push_back(kHex[v >> 4]);
  out.push_back(kHex[v & 0xF]);
}

void AppendXColour(std::string& out, Rgb8 c) {
  out += "rgb:";
  AppendHex2(out, c.r);
  out.push_back('/');
  AppendHex2(out, c.g);
  out.push_back('/');
  AppendHex2(out, c.b);
}

int DistanceSquared(Rgb8 a, Rgb8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The 16 ANSI colours in their order (black, red, green, yellow, blue,
// magenta, cyan, white, then the bright ones), as a PC's DAC shows them.
constexpr std::array<Rgb8, 16> kAnsiColours = {{
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};

// The levels of each component of xterm's 6x6x6 colour cube.
constexpr std::array<std::uint8_t, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int NearestCubeLevel(std::uint8_t v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(v - kCubeLevels[i]) < std::abs(v - kCubeLevels[best])) best = i;
  return best;
}

// A queried terminal colour lowered as the DAC fade lowers the PC's: k steps
// of the 64 a component has.
Rgb8 LowerBy(Rgb8 c, int k) {
  if (k == 0) return c;
  auto lower = [k](std::uint8_t v) {
    const int six_bit = (v * 63 + 127) / 255;
    return Dac6To8(static_cast<std::uint8_t>(std::max(0, six_bit - k)));
  };
  return {lower(c.r), lower(c.g), lower(c.b)};
}

// Cursor movement. A control sequence ESC [ n X leaves n out when it is 1.
int Digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }
int CsiLength(int n) { return n == 1 ? 3 : 3 + Digits(n); }
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendDecimal(out, static_cast<unsigned>(n));
  out.push_back(final);
}
// CUP to 0-based (column, row): the column left out when it is the first,
// and the row as well at the top-left.
int CupLength(int column, int row) {
  if (column == 0) return row == 0 ? 3 : 3 + Digits(row + 1);
  return 4 + Digits(row + 1) + Digits(column + 1);
}
void AppendCup(std::string& out, int column, int row) {
  out += "\x1b[";
  if (column > 0 || row > 0) AppendDecimal(out, static_cast<unsigned>(row + 1));
  if (column > 0) {
    out.push_back(';');
    AppendDecimal(out, static_cast<unsigned>(column + 1));
  }
  out.push_back('H');
}

// What the terminal shows in the renderer's area and where its pen is, as far
// as the renderer has told it.
struct Screen {
  std::array<ShownCell, kMaxCells> cells{};  // the area, kStride cells a row
  bool pen_known = false;
  std::uint32_t fg = kOwnColour;
  std::uint32_t bg = kOwnColour;
  bool blink = false;
  bool cursor_known = false;
  int column = 0;  // the terminal's cursor, 0-based
  int row = 0;
  // A glyph went into the terminal's last column: the cursor waits there,
  // and the next glyph goes to the start of the next row.
  bool wrap_pending = false;
};

// The cheapest way along one axis, and its cost in bytes.
struct Step {
  enum Kind : std::uint8_t { kNone, kLineFeeds, kDown, kReverseIndexes, kUp, kToRow,
                             kRight, kReprint, kBackspaces, kLeft, kToColumn };
  int cost = 0;
  Kind kind = kNone;
  int count = 0;
};

}  // namespace

std::uint8_t NearestXterm256(Rgb8 c) {
  const int r = NearestCubeLevel(c.r), g = NearestCubeLevel(c.g), b = NearestCubeLevel(c.b);
  const Rgb8 cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
  int best_index = 16 + 36 * r + 6 * g + b;
  int best_distance = DistanceSquared(c, cube);
  // The grey ramp: 24 steps of 10 from 8.
  for (int i = 0; i < 24; ++i) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * i);
    const int d = DistanceSquared(c, {level, level, level});
    if (d < best_distance) {
      best_distance = d;
      best_index = 232 + i;
    }
  }
  return static_cast<std::uint8_t>(best_index);
}

std::uint8_t NearestAnsi16(Rgb8 c) {
  int best = 0;
  for (int i = 1; i < 16; ++i)
    if (DistanceSquared(c, kAnsiColours[i]) < DistanceSquared(c, kAnsiColours[best])) best = i;
  return static_cast<std::uint8_t>(best);
}

struct TerminalRenderer::State {
  explicit State(const TerminalRendererOptions& o) : options(o) {
    const TerminalInfo& t = options.terminal;
    own_colours_known = t.foreground || t.background ||
                        std::any_of(t.palette.begin(), t.palette.end(), [](const auto& p) { return p.has_value(); });
  }

  const TerminalRendererOptions& options;
  bool own_colours_known = false;  // the terminal told its colours, so the fade can reach them

  bool started = false;
  std::uint32_t mode_sets = 0;
  int frame_columns = 0;
  int frame_rows = 0;
  // Live, before the first mode set: the terminal as the shell left it is
  // the DOS screen. Machine row r is terminal row r + row_offset.
  bool dos_screen = false;
  int row_offset = 0;
  int fade_level = 0;                // how far the terminal's own colours are lowered now
  bool own_colours_changed = false;  // OSC 4/10/11 sent since the last reset
  // The terminal must be erased before the next frame is drawn: a mode set
  // cleared the VGA's screen, or what the terminal shows was forgotten.
  bool erase_due = false;

  // The area the renderer draws: the machine's screen where the terminal has
  // room for it, and after the first mode set the rows below it down to the
  // 50th too (the black around a shorter screen).
  int area_columns = 0;
  int area_rows = 0;
  Screen screen;
  std::array<ShownCell, kMaxCells> next{};                 // what the area should show
  std::array<std::uint8_t, kMaxCells * 2> last_cells{};    // the cells `next` was made from
  std::array<bool, Frame::kMaxRows> row_changed{};         // rows where `next` may differ from the screen
  bool looks_stale = true;       // every cell's look must be worked out again
  bool colours_changed = false;  // only the cells whose attribute now looks different
  int looks_changed = 0;         // cells of `next` that changed to one colour in this frame

  // The colours of the frame as the terminal is told them, and what each
  // attribute byte shows with them.
  struct AttributeLook {
    std::uint32_t fg = 0, bg = 0;
    bool blink = false;
    bool own = false;  // the live DOS screen's start-up attribute: the terminal's own colours
  };
  std::array<std::uint32_t, 16> colour_codes{};
  std::array<AttributeLook, 256> attribute_looks{};
  // Which attributes look different with the new colours: as blanks (only
  // their background is seen), and as anything else.
  std::array<bool, 256> blank_looks_changed{};
  std::array<bool, 256> glyph_looks_changed{};
  std::uint32_t black = 0;  // the monitor's black around the picture

  std::optional<bool> cursor_shown;
  int cursor_column = 0;  // where the last frame left the cursor, on the terminal
  int cursor_row = 0;

  bool restored = false;
  std::uint64_t last_time_ns = 0;
  std::string out;
  std::string pen_a, pen_b;  // scratch for choosing a pen change

  int terminal_columns() const { return std::max(1, options.terminal.columns); }
  int terminal_rows() const { return std::max(1, options.terminal.rows); }

  std::uint32_t Encode(Rgb8 c) const {
    switch (options.terminal.depth) {
      case ColourDepth::kTrueColour:
        return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
      case ColourDepth::k256:
        return NearestXterm256(c);
      case ColourDepth::k16:
        return NearestAnsi16(c);
    }
    return kOwnColour;
  }

  void AppendColour(std::string& o, std::uint32_t colour, bool background) const {
    if (colour == kOwnColour) {
      o += background ? "49" : "39";
      return;
    }
    switch (options.terminal.depth) {
      case ColourDepth::kTrueColour:
        o += background ? "48;2;" : "38;2;";
        AppendDecimal(o, colour >> 16 & 0xFF);
        o.push_back(';');
        AppendDecimal(o, colour >> 8 & 0xFF);
        o.push_back(';');
        AppendDecimal(o, colour & 0xFF);
        break;
      case ColourDepth::k256:
        o += background ? "48;5;" : "38;5;";
        AppendDecimal(o, colour);
        break;
      case ColourDepth::k16:
        AppendDecimal(o, (colour < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8)) + colour);
        break;
    }
  }

  // --- The pen ---------------------------------------------------------

  // Sets the colours `look` needs, the shorter of changing what differs and
  // starting from the terminal's defaults. A one-colour cell needs only its
  // background: the foreground and blink stay as they are.
  void SetPen(Screen& s, std::string& o, const ShownCell& look) {
    const std::uint32_t bg = look.bg == kUntouched ? kOwnColour : look.bg;
    const bool fg_seen = look.fg != kNotSeen;
    if (s.pen_known && s.bg == bg && (!fg_seen || (s.fg == look.fg && s.blink == look.blink))) return;

    auto part = [](std::string& p) -> std::string& {
      p.push_back(p.size() > 2 ? ';' : '[');
      return p;
    };
    pen_a.clear();
    if (s.pen_known) {
      pen_a.push_back('\x1b');  // pen_a is empty here
      if (fg_seen && s.fg != look.fg) AppendColour(part(pen_a), look.fg, false);
      if (s.bg != bg) AppendColour(part(pen_a), bg, true);
      if (fg_seen && s.blink != look.blink) part(pen_a) += look.blink ? "5" : "25";
      pen_a.push_back('m');
    }
    pen_b = "\x1b[0";
    if (fg_seen && look.fg != kOwnColour) AppendColour(part(pen_b), look.fg, false);
    if (bg != kOwnColour) AppendColour(part(pen_b), bg, true);
    if (fg_seen && look.blink) part(pen_b) += "5";
    pen_b.push_back('m');

    if (!pen_a.empty() && pen_a.size() <= pen_b.size()) {
      o += pen_a;
      if (fg_seen) {
        s.fg = look.fg;
        s.blink = look.blink;
      }
    } else {
      o += pen_b;
      s.fg = fg_seen ? look.fg : kOwnColour;
      s.blink = fg_seen && look.blink;
    }
    s.bg = bg;
    s.pen_known = true;
  }

  // --- The cursor ------------------------------------------------------

  // Whether the cells of area row `area_row` from `from` to before `to`
  // could be printed again as they are, with the pen as it is; their bytes.
  int ReprintCost(const Screen& s, int area_row, int from, int to) const {
    if (area_row < 0 || to - from > kMaxOverwriteCells || !s.pen_known) return -1;
    int bytes = 0;
    for (int c = from; c < to; ++c) {
      const ShownCell& cell = s.cells[area_row * kStride + c];
      if (cell.bg == kForgotten || cell.bg == kUntouched || cell.bg != s.bg) return -1;
      if (cell.fg != kNotSeen && (cell.fg != s.fg || cell.blink != s.blink)) return -1;
      bytes += Glyphs()[cell.code].size;
    }
    return bytes;
  }

  // Relative steps first: an absolute one is taken only where it is shorter.
  static Step Vertical(int from, int to) {
    if (from == to) return {};
    Step best;
    if (to > from) {
      const int d = to - from;
      best = {d, Step::kLineFeeds, d};
      if (CsiLength(d) < best.cost) best = {CsiLength(d), Step::kDown, d};
    } else {
      const int d = from - to;
      best = {2 * d, Step::kReverseIndexes, d};
      if (CsiLength(d) < best.cost) best = {CsiLength(d), Step::kUp, d};
    }
    if (CsiLength(to + 1) < best.cost) best = {CsiLength(to + 1), Step::kToRow, to + 1};
    return best;
  }

  Step Horizontal(const Screen& s, int area_row, int from, int to) const {
    if (from == to) return {};
    Step best;
    if (to > from) {
      const int d = to - from;
      best = {CsiLength(d), Step::kRight, d};
      const int reprint = ReprintCost(s, area_row, from, to);
      if (reprint >= 0 && reprint < best.cost) best = {reprint, Step::kReprint, d};
    } else {
      const int d = from - to;
      best = {d, Step::kBackspaces, d};
      if (CsiLength(d) < best.cost) best = {CsiLength(d), Step::kLeft, d};
    }
    if (CsiLength(to + 1) < best.cost) best = {CsiLength(to + 1), Step::kToColumn, to + 1};
    return best;
  }

  void Apply(Screen& s, std::string& o, const Step& step, int area_row) {
    switch (step.kind) {
      case Step::kNone:
        return;
      case Step::kLineFeeds:
        o.append(static_cast<std::size_t>(step.count), '\n');
        s.row += step.count;
        return;
      case Step::kDown:
        AppendCsi(o, step.count, 'B');
        s.row += step.count;
        return;
      case Step::kReverseIndexes:
        for (int i = 0; i < step.count; ++i) o += "\x1bM";
        s.row -= step.count;
        return;
      case Step::kUp:
        AppendCsi(o, step.count, 'A');
        s.row -= step.count;
        return;
      case Step::kToRow:
        AppendCsi(o, step.count, 'd');
        s.row = step.count - 1;
        return;
      case Step::kRight:
        AppendCsi(o, step.count, 'C');
        s.column += step.count;
        return;
      case Step::kReprint:
        for (int i = 0; i < step.count; ++i) {
          const Glyph& g = Glyphs()[s.cells[area_row * kStride + s.column].code];
          o.append(g.bytes.data(), g.size);
          ++s.column;
        }
        return;
      case Step::kBackspaces:
        o.append(static_cast<std::size_t>(step.count), '\b');
        s.column -= step.count;
        return;
      case Step::kLeft:
        AppendCsi(o, step.count, 'D');
        s.column -= step.count;
        return;
      case Step::kToColumn:
        AppendCsi(o, step.count, 'G');
        s.column = step.count - 1;
        return;
    }
  }

  // Moves the cursor to terminal (column, row), area row `area_row` (-1 if
  // none), the cheapest way: relative steps, a carriage return and steps, or
  // an absolute move. With `to_print` a glyph comes next, which goes to the
  // next row by itself from a wrap that is pending.
  void MoveTo(Screen& s, std::string& o, int column, int row, int area_row, bool to_print) {
    if (s.cursor_known && !s.wrap_pending && s.column == column && s.row == row) return;
    enum { kAbsolute, kRelative, kReturn, kWrap } how = kAbsolute;
    int best = CupLength(column, row);
    Step v, h, v_cr, h_cr;
    if (s.cursor_known) {
      if (s.wrap_pending && to_print && column == 0 && row == s.row + 1 && row < terminal_rows()) {
        how = kWrap;
        best = 0;
      }
      v = Vertical(s.row, row);
      if (!s.wrap_pending) {
        h = Horizontal(s, area_row, s.column, column);
        if (v.cost + h.cost < best) {
          best = v.cost + h.cost;
          how = kRelative;
        }
      }
      // A carriage return leaves a pending wrap on the same row.
      v_cr = v;
      h_cr = Horizontal(s, area_row, 0, column);
      if (1 + v_cr.cost + h_cr.cost < best) {
        best = 1 + v_cr.cost + h_cr.cost;
        how = kReturn;
      }
    }
    switch (how) {
      case kAbsolute:
        AppendCup(o, column, row);
        s.column = column;
        s.row = row;
        break;
      case kWrap:
        s.column = 0;
        s.row = row;
        break;
      case kRelative:
        Apply(s, o, v, area_row);
        Apply(s, o, h, area_row);
        break;
      case kReturn:
        o.push_back('\r');
        s.column = 0;
        Apply(s, o, v_cr, area_row);
        Apply(s, o, h_cr, area_row);
        break;
    }
    s.cursor_known = true;
    s.wrap_pending = false;
  }

  // --- Cells -----------------------------------------------------------

  void DrawCell(Screen& s, std::string& o, int column, int area_row, const ShownCell& look) {
    MoveTo(s, o, column, area_row + row_offset, area_row, true);
    SetPen(s, o, look);
    const Glyph& g = Glyphs()[look.code];
    o.append(g.bytes.data(), g.size);
    if (s.column + 1 >= terminal_columns()) s.wrap_pending = true;
    else ++s.column;
    s.cells[area_row * kStride + column] = look;
  }

  // Draws the cells of the area that differ from what `s` shows, on the rows
  // marked changed (or on every row).
  void DrawDifferences(Screen& s, std::string& o, bool every_row) {
    for (int r = 0; r < area_rows; ++r) {
      if (!every_row && !row_changed[r]) continue;
      const int base = r * kStride;
      for (int c = 0; c < area_columns; ++c)
        if (!(next[base + c] == s.cells[base + c])) DrawCell(s, o, c, r, next[base + c]);
    }
  }

  void Erase(Screen& s, std::string& o, std::uint32_t colour) {
    SetPen(s, o, OneColour(colour));
    o += kEraseScreen;
    s.cells.fill(OneColour(colour));
    if (s.wrap_pending) s.cursor_known = false;  // terminals differ on what an erase does to it
  }

  // The colour most cells of the area show alone.
  std::uint32_t CommonestColour() const {
    std::array<std::pair<std::uint32_t, int>, 16> counts{};
    std::size_t used = 0;
    for (int r = 0; r < area_rows; ++r) {
      for (int c = 0; c < area_columns; ++c) {
        const ShownCell& cell = next[r * kStride + c];
        if (cell.fg != kNotSeen) continue;
        std::size_t k = 0;
        while (k < used && counts[k].first != cell.bg) ++k;
        if (k == used) {
          if (used == counts.size()) continue;
          counts[used++] = {cell.bg, 0};
        }
        ++counts[k].second;
      }
    }
    std::uint32_t best = black;
    int most = 0;
    for (std::size_t k = 0; k < used; ++k)
      if (counts[k].second > most) std::tie(best, most) = counts[k];
    return best;
  }

  // Brings the area to `next`, the cheapest of drawing what changed and
  // erasing the screen in one colour first.
  void DrawArea() {
    const bool in_colour = options.terminal.erases_in_colour;
    const bool may_erase = !dos_screen && (erase_due || (in_colour && looks_changed >= kEraseTrialCells));
    if (!may_erase) {
      DrawDifferences(screen, out, false);
    } else {
      // An erase reaches the whole terminal: where it is larger than the
      // area, only the monitor's black may be used.
      std::array<std::uint32_t, 2> colours{black, black};
      std::size_t candidates = 1;
      if (!in_colour) {
        colours[0] = kOwnColour;  // such a terminal erases in its own background whatever the pen
      } else if (terminal_columns() <= area_columns && terminal_rows() <= area_rows) {
        colours[1] = CommonestColour();
        if (colours[1] != black) candidates = 2;
      }
      // The cheapest by an estimate of bytes: a byte a cell drawn, a few for
      // each run of them (a cursor move), more for each change of colour.
      constexpr int kRunBytes = 5;
      const int pen_bytes = options.terminal.depth == ColourDepth::kTrueColour ? 17
                            : options.terminal.depth == ColourDepth::k256   ? 10
                                                                            : 5;
      std::array<int, 3> cost{0, 0, 0};  // erased in colours[0], in colours[1], not erased
      std::array<bool, 3> in_run{};
      std::array<ShownCell, 3> pen{};
      for (int r = 0; r < area_rows; ++r) {
        in_run.fill(false);
        for (int c = 0; c < area_columns; ++c) {
          const int i = r * kStride + c;
          const ShownCell& look = next[i];
          const std::array<bool, 3> draw{!(look == OneColour(colours[0])), !(look == OneColour(colours[1])),
                                         !(look == screen.cells[i])};
          for (std::size_t k = 0; k < 3; ++k) {
            if (draw[k]) {
              cost[k] += 1 + (in_run[k] ? 0 : kRunBytes);
              if (look.bg != pen[k].bg || (look.fg != kNotSeen && look.fg != pen[k].fg)) {
                cost[k] += pen_bytes;
                pen[k].bg = look.bg;
                if (look.fg != kNotSeen) pen[k].fg = look.fg;
              }
            }
            in_run[k] = draw[k];
          }
        }
      }
      std::size_t best = 0;
      if (candidates == 2 && cost[1] < cost[0]) best = 1;
      if (!erase_due && cost[2] <= cost[best] + static_cast<int>(kEraseScreen.size())) best = 2;
      if (best == 2) {
        DrawDifferences(screen, out, false);
      } else {
        Erase(screen, out, colours[best]);
        DrawDifferences(screen, out, true);
      }
    }
    row_changed.fill(false);
    erase_due = false;
  }

  // --- Frames ----------------------------------------------------------

  void BuildAttributeLooks() {
    for (int a = 0; a < 256; ++a) {
      const CellColours c = ResolveAttribute(static_cast<std::uint8_t>(a));
      AttributeLook look{colour_codes[c.foreground], colour_codes[c.background], c.blink, false};
      if (dos_screen && own_colours_known && a == options.startup_attribute) look.own = true;
      const AttributeLook& was = attribute_looks[a];
      blank_looks_changed[a] = look.bg != was.bg || look.own != was.own;
      glyph_looks_changed[a] = blank_looks_changed[a] || look.fg != was.fg || look.blink != was.blink;
      attribute_looks[a] = look;
    }
  }

  ShownCell LookOf(std::uint8_t code, std::uint8_t attribute) const {
    if (dos_screen && code == kBlankCode && attribute == kBlankAttribute) return kUntouchedCell;
    const AttributeLook& a = attribute_looks[attribute];
    const GlyphShape shape = Glyphs()[code].shape;
    if (a.own) return shape == GlyphShape::kBlank ? OneColour(kOwnColour) : ShownCell{kOwnColour, kOwnColour, code, false};
    if (shape == GlyphShape::kBlank || a.fg == a.bg) return OneColour(a.bg);
    if (shape == GlyphShape::kFullBlock && !a.blink) return OneColour(a.fg);
    return {a.fg, a.bg, code, a.blink};
  }

  void SetArea(const Frame& frame) {
    int columns = std::min({frame.columns, Frame::kMaxColumns, terminal_columns()});
    int rows;
    if (dos_screen) {
      row_offset = std::clamp(row_offset, 0, std::max(0, terminal_rows() - frame.rows));
      rows = std::min(frame.rows, terminal_rows() - row_offset);
    } else {
      rows = std::min(Frame::kMaxRows, terminal_rows());
    }
    if (columns != area_columns || rows != area_rows) looks_stale = true;
    area_columns = columns;
    area_rows = rows;
  }

  // Works out what each cell of the area should show: only the cells whose
  // bytes changed, or whose attribute looks different with new colours,
  // unless the screen itself is new.
  void UpdateLooks(const Frame& frame) {
    const int frame_rows_shown = std::min(frame.rows, area_rows);
    const auto row_bytes = static_cast<std::size_t>(area_columns) * 2;
    looks_changed = 0;
    for (int r = 0; r < area_rows; ++r) {
      const int base = r * kStride;
      if (r >= frame_rows_shown) {
        if (!looks_stale) continue;
        for (int c = 0; c < area_columns; ++c) next[base + c] = OneColour(black);
        row_changed[r] = true;
        looks_changed += area_columns;
        continue;
      }
      const std::uint8_t* cells = frame.cells.data() + static_cast<std::size_t>(r * frame.columns) * 2;
      std::uint8_t* last = last_cells.data() + static_cast<std::size_t>(base) * 2;
      const bool same_bytes = !looks_stale && std::memcmp(cells, last, row_bytes) == 0;
      if (same_bytes && !colours_changed) continue;
      for (int c = 0; c < area_columns; ++c) {
        const std::uint8_t code = cells[c * 2], attribute = cells[c * 2 + 1];
        if (!looks_stale && code == last[c * 2] && attribute == last[c * 2 + 1]) {
          if (!colours_changed) continue;
          const bool blank = Glyphs()[code].shape == GlyphShape::kBlank;
          if (!(blank ? blank_looks_changed[attribute] : glyph_looks_changed[attribute])) continue;
        }
        const ShownCell look = LookOf(code, attribute);
        if (!(look == next[base + c])) {
          next[base + c] = look;
          row_changed[r] = true;
          looks_changed += look.fg == kNotSeen;
        }
      }
      if (!same_bytes) std::memcpy(last, cells, row_bytes);
      if (looks_stale) row_changed[r] = true;
    }
    looks_stale = false;
    colours_changed = false;
  }

  void EnterDosScreen(const Frame& frame) {
    const TerminalInfo& t = options.terminal;
    dos_screen = true;
    row_offset = t.cursor_row ? *t.cursor_row - 1 - frame.cursor_row : 0;
    row_offset = std::clamp(row_offset, 0, std::max(0, t.rows - frame.rows));
    screen.cells.fill(kUntouchedCell);
    if (t.cursor_row && t.cursor_column) {
      screen.cursor_known = true;
      screen.column = *t.cursor_column - 1;
      screen.row = *t.cursor_row - 1;
    }
  }

  // A mode set: the screen starts over, erased and drawn whole.
  void ResetScreen(const Frame& frame) {
    if (own_colours_changed) out += kResetTerminalColours;
    own_colours_changed = false;
    dos_screen = false;
    row_offset = 0;
    erase_due = true;
    looks_stale = true;
    mode_sets = frame.mode_sets;
    frame_columns = frame.columns;
    frame_rows = frame.rows;
  }

  // On the DOS screen the fade lowers the DAC; the shell's text on the
  // terminal goes down with it through the terminal's own colours.
  void FadeOwnColours(const Frame& frame) {
    const int k = FadeDepth(frame);
    if (k == fade_level) return;
    fade_level = k;
    if (!own_colours_known) return;
    const TerminalInfo& t = options.terminal;
    auto osc = [&](std::string_view head, Rgb8 c) {
      out += "\x1b]";
      out += head;
      AppendXColour(out, LowerBy(c, k));
      out += "\x1b\\";
    };
    if (t.foreground) osc("10;", *t.foreground);
    if (t.background) osc("11;", *t.background);
    for (unsigned n = 0; n < 16; ++n) {
      if (!t.palette[n]) continue;
      std::string head = "4;";
      AppendDecimal(head, n);
      head.push_back(';');
      osc(head, *t.palette[n]);
    }
    own_colours_changed = true;
  }

  // The DOS screen scrolled (a line end on its last row): every cell the
  // show wrote has moved up by the same number of rows, and more may have
  // been written since. The shell's text above it must move with it, so the
  // terminal scrolls the same rows. Returns the rows moved, 0 if none.
  int ScrolledRows() const {
    int last_written = -1;
    for (int r = 0; r < area_rows; ++r)
      for (int c = 0; c < area_columns; ++c)
        if (!(screen.cells[r * kStride + c] == kUntouchedCell)) last_written = r;
    for (int n = 1; n <= last_written; ++n) {
      bool moved = true;
      for (int r = n; r < area_rows && moved; ++r)
        for (int c = 0; c < area_columns && moved; ++c) {
          const ShownCell& was = screen.cells[r * kStride + c];
          if (!(was == kUntouchedCell)) moved = next[(r - n) * kStride + c] == was;
        }
      if (moved) return n;
    }
    return 0;
  }

  void ScrollDosScreen(int n) {
    SetPen(screen, out, kUntouchedCell);  // new lines come in the terminal's own background
    const auto top = static_cast<unsigned>(row_offset + 1);
    const auto bottom = static_cast<unsigned>(row_offset + area_rows);
    out += "\x1b[";
    AppendDecimal(out, top);
    out.push_back(';');
    AppendDecimal(out, bottom);
    out += "r\x1b[";
    AppendDecimal(out, bottom);
    out += "H";
    out.append(static_cast<std::size_t>(n), '\n');
    out += "\x1b[r";  // margins back to the whole screen; this homes the cursor
    screen.cursor_known = false;
    std::copy(screen.cells.begin() + n * kStride, screen.cells.begin() + area_rows * kStride, screen.cells.begin());
    std::fill(screen.cells.begin() + (area_rows - n) * kStride, screen.cells.begin() + area_rows * kStride,
              kUntouchedCell);
    row_changed.fill(true);
  }

  bool AnyRowChanged() const { return std::find(row_changed.begin(), row_changed.end(), true) != row_changed.end(); }
};

TerminalRenderer::TerminalRenderer(TerminalOutput& out, TerminalRendererOptions options)
    : out_(out), options_(std::move(options)), state_(std::make_unique<State>(options_)) {}

TerminalRenderer::~TerminalRenderer() = default;

void TerminalRenderer::Show(const Frame& frame) {
  State& s = *state_;
  s.out.clear();
  s.last_time_ns = frame.time_ns;
  const bool synchronized = options_.terminal.synchronized_output;
  if (synchronized) s.out += kBeginSynchronized;
  const std::size_t body = s.out.size();

  if (!s.started) {
    s.started = true;
    s.mode_sets = frame.mode_sets;
    s.frame_columns = frame.columns;
    s.frame_rows = frame.rows;
    if (options_.live)
      s.EnterDosScreen(frame);
    else
      s.ResetScreen(frame);
  } else if (frame.mode_sets != s.mode_sets || frame.columns != s.frame_columns || frame.rows != s.frame_rows) {
    s.ResetScreen(frame);
  }

  if (s.dos_screen) s.FadeOwnColours(frame);
  std::array<std::uint32_t, 16> codes;
  for (int n = 0; n < 16; ++n) codes[n] = s.Encode(ToRgb8(frame.colours[n]));
  if (codes != s.colour_codes) {
    s.colour_codes = codes;
    s.colours_changed = true;
  }
  s.black = s.Encode({0, 0, 0});
  if (s.looks_stale || s.colours_changed) s.BuildAttributeLooks();

  // Hidden before the cells are drawn, shown after: the cursor never
  // travels visibly across the screen.
  if (!frame.cursor_visible && s.cursor_shown != false) {
    s.out += kHideCursor;
    s.cursor_shown = false;
  }

  s.SetArea(frame);
  s.UpdateLooks(frame);
  if (s.dos_screen && s.AnyRowChanged()) {
    if (const int n = s.ScrolledRows()) s.ScrollDosScreen(n);
  }
  s.DrawArea();

  if (s.area_columns > 0 && s.area_rows > 0) {
    const int column = std::clamp(frame.cursor_column, 0, s.area_columns - 1);
    const int row = std::clamp(frame.cursor_row, 0, std::min(frame.rows, s.area_rows) - 1);
    s.MoveTo(s.screen, s.out, column, row + s.row_offset, row, false);
    s.cursor_column = column;
    s.cursor_row = row + s.row_offset;
  }
  if (frame.cursor_visible && s.cursor_shown != true) {
    s.out += kShowCursor;
    s.cursor_shown = true;
  }

  if (s.out.size() == body) return;
  if (synchronized) s.out += kEndSynchronized;
  out_.Write(s.out, frame.time_ns);
  bytes_written_ += s.out.size();
  ++frames_written_;
}

void TerminalRenderer::ForgetScreen(int columns, int rows) {
  State& s = *state_;
  options_.terminal.columns = columns;
  options_.terminal.rows = rows;
  if (!s.started) return;
  s.screen.pen_known = false;
  s.screen.cursor_known = false;
  s.screen.wrap_pending = false;
  s.cursor_shown.reset();
  s.looks_stale = true;
  if (s.dos_screen) {
    // The shell's text stays the shell's; what the show wrote is drawn again.
    for (ShownCell& cell : s.screen.cells)
      if (!(cell == kUntouchedCell)) cell = kForgottenCell;
  } else {
    s.screen.cells.fill(kForgottenCell);
    s.erase_due = true;
  }
}

void TerminalRenderer::Beep(std::uint64_t time_ns) {
  state_->last_time_ns = std::max(state_->last_time_ns, time_ns);
  out_.Write("\a", time_ns);
  bytes_written_ += 1;
}

std::string TerminalRenderer::RestoreSequence() const {
  std::string seq;
  seq += kResetAttributes;
  seq += kShowCursor;
  if (options_.live) seq += kResetTerminalColours;
  if (options_.terminal.synchronized_output) seq += kEndSynchronized;
  return seq;
}

void TerminalRenderer::Restore() {
  State& s = *state_;
  if (s.restored) return;
  s.restored = true;
  std::string seq;
  const bool after_mode_set = s.started && !s.dos_screen;
  if (after_mode_set) s.MoveTo(s.screen, seq, s.cursor_column, s.cursor_row, -1, false);
  seq += RestoreSequence();
  // The screen's mode and contents stay as the program left them (a
  // Ctrl-Break on the tall screen leaves all 50 rows). Only a screen shorter
  // than the area drawn, the 80x25 closing page above the black rows down
  // to the 50th, is handed back from the cursor down in the terminal's own
  // colours (the pen reset above), so the prompt comes up on a clean screen.
  if (after_mode_set && s.frame_rows < s.area_rows) seq += kEraseBelow;
  out_.Write(seq, s.last_time_ns);
  bytes_written_ += seq.size();
}

}  // namespace vif
