#include "host/terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "display/cell_look.h"
#include "display/dac_palette.h"
#include "host/append_decimal.h"
#include "display/cp437.h"

namespace vif {

namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Palette, default foreground and default background back to the terminal's own.
constexpr std::string_view kResetTerminalColours = "\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\";

// A colour as the terminal is told it: 0xRRGGBB in 24-bit colour, the colour
// index with 256 or 16 colours, or one of these.
constexpr std::uint32_t kOwnColour = 0x0100'0000;   // the terminal's default (SGR 39/49)
constexpr std::uint32_t kUntouched = 0x0200'0000;   // a cell of the DOS screen nobody wrote
constexpr std::uint32_t kForgotten = 0x0400'0000;   // not known: whatever is there is redrawn

// The cell DOS leaves on a screen it cleared: the live terminal stands in
// for all of them, so these are never drawn until something else was there.
constexpr std::uint8_t kBlankCode = ' ';
constexpr std::uint8_t kBlankAttribute = 0x07;

struct ShownCell {
  std::uint32_t fg = kForgotten;
  std::uint32_t bg = kForgotten;
  std::uint8_t code = 0;
  bool blink = false;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

constexpr ShownCell kUntouchedCell{kUntouched, kUntouched, kBlankCode, false};
constexpr ShownCell kForgottenCell{};

// UTF-8 of each code page 437 glyph, encoded once.
struct Glyph {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

const std::array<Glyph, 256>& Glyphs() {
  static const std::array<Glyph, 256> kGlyphs = [] {
    std::array<Glyph, 256> table{};
    for (int code = 0; code < 256; ++code) {
      std::string utf8;
      AppendUtf8(utf8, kCp437ToUnicode[code]);
      std::copy(utf8.begin(), utf8.end(), table[code].bytes.begin());
      table[code].size = utf8.size();
    }
    return table;
  }();
  return kGlyphs;
}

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
  int columns = 0;
  int rows = 0;
  // Live, before the first mode set: the terminal as the shell left it is
  // the DOS screen. Machine row r is terminal row r + row_offset.
  bool dos_screen = false;
  int row_offset = 0;
  int fade_level = 0;                 // how far the terminal's own colours are lowered now
  bool own_colours_changed = false;   // OSC 4/10/11 sent since the last reset

  std::array<ShownCell, Frame::kMaxColumns * Frame::kMaxRows> shown{};
  std::array<ShownCell, Frame::kMaxColumns * Frame::kMaxRows> next{};
  std::array<std::uint32_t, 16> colour_codes{};

  bool sgr_known = false;
  std::uint32_t sgr_fg = kOwnColour;
  std::uint32_t sgr_bg = kOwnColour;
  bool sgr_blink = false;

  bool cursor_known = false;  // 0-based terminal position
  int cursor_column = 0;
  int cursor_row = 0;
  std::optional<bool> cursor_shown;

  bool restored = false;
  std::uint64_t last_time_ns = 0;
  std::string out;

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

  void AppendColour(std::uint32_t colour, bool background) {
    if (colour == kOwnColour) {
      out += background ? "49" : "39";
      return;
    }
    switch (options.terminal.depth) {
      case ColourDepth::kTrueColour:
        out += background ? "48;2;" : "38;2;";
        AppendDecimal(out, colour >> 16 & 0xFF);
        out.push_back(';');
        AppendDecimal(out, colour >> 8 & 0xFF);
        out.push_back(';');
        AppendDecimal(out, colour & 0xFF);
        break;
      case ColourDepth::k256:
        out += background ? "48;5;" : "38;5;";
        AppendDecimal(out, colour);
        break;
      case ColourDepth::k16:
        AppendDecimal(out, (colour < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8)) + colour);
        break;
    }
  }

  void SetAttributes(std::uint32_t fg, std::uint32_t bg, bool blink) {
    if (sgr_known && fg == sgr_fg && bg == sgr_bg && blink == sgr_blink) return;
    out += "\x1b[";
    bool first = true;
    auto separate = [&] {
      if (!first) out.push_back(';');
      first = false;
    };
    if (!sgr_known) {
      // Whatever the terminal had: start from its defaults.
      out.push_back('0');
      first = false;
      sgr_fg = sgr_bg = kOwnColour;
      sgr_blink = false;
    }
    if (fg != sgr_fg) {
      separate();
      AppendColour(fg, false);
    }
    if (bg != sgr_bg) {
      separate();
      AppendColour(bg, true);
    }
    if (blink != sgr_blink) {
      separate();
      out += blink ? "5" : "25";
    }
    out.push_back('m');
    sgr_known = true;
    sgr_fg = fg;
    sgr_bg = bg;
    sgr_blink = blink;
  }

  void MoveTo(int column, int row) {
    if (cursor_known && row == cursor_row) {
      if (column == cursor_column) return;
      if (column > cursor_column) {
        out += "\x1b[";
        AppendDecimal(out, static_cast<unsigned>(column - cursor_column));
        out.push_back('C');
        cursor_column = column;
        return;
      }
    }
    out += "\x1b[";
    AppendDecimal(out, static_cast<unsigned>(row + 1));
    out.push_back(';');
    AppendDecimal(out, static_cast<unsigned>(column + 1));
    out.push_back('H');
    cursor_known = true;
    cursor_column = column;
    cursor_row = row;
  }

  void Draw(int column, int row, const ShownCell& cell) {
    MoveTo(column, row);
    if (cell.fg == kUntouched)
      SetAttributes(kOwnColour, kOwnColour, false);
    else
      SetAttributes(cell.fg, cell.bg, cell.blink);
    const Glyph& g = Glyphs()[cell.code];
    out.append(g.bytes.data(), g.size);
    // At the terminal's last column the cursor waits to wrap; where it goes
    // next differs between terminals, so it is placed afresh.
    if (++cursor_column >= options.terminal.columns) cursor_known = false;
  }

  void EnterDosScreen(const Frame& frame) {
    const TerminalInfo& t = options.terminal;
    dos_screen = true;
    row_offset = t.cursor_row ? *t.cursor_row - 1 - frame.cursor_row : 0;
    row_offset = std::clamp(row_offset, 0, std::max(0, t.rows - frame.rows));
    shown.fill(kUntouchedCell);
    if (t.cursor_row && t.cursor_column) {
      cursor_known = true;
      cursor_column = *t.cursor_column - 1;
      cursor_row = *t.cursor_row - 1;
    }
  }

  // A mode set: the screen starts over, drawn whole from the top-left.
  void ResetScreen(const Frame& frame) {
    if (own_colours_changed) out += kResetTerminalColours;
    own_colours_changed = false;
    dos_screen = false;
    row_offset = 0;
    out += kResetAttributes;
    out += kClearScreen;
    sgr_known = true;
    sgr_fg = sgr_bg = kOwnColour;
    sgr_blink = false;
    cursor_known = true;
    cursor_column = cursor_row = 0;
    shown.fill(kForgottenCell);
    mode_sets = frame.mode_sets;
    columns = frame.columns;
    rows = frame.rows;
  }

  // On the DOS screen the fade lowers the DAC; the shell's text on the
  // terminal goes down with it through the terminal's own colours.
  void FadeOwnColours(const Frame& frame) {
    int k = 0;
    for (int n = 0; n < 16; ++n) {
      const DacColour& full = DacPalette::Default()[kColourToDacEntry[n]];
      const DacColour& now = frame.colours[n];
      k = std::max({k, full.red - now.red, full.green - now.green, full.blue - now.blue});
    }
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

  ShownCell Resolve(std::uint8_t code, std::uint8_t attribute) const {
    if (dos_screen) {
      if (code == kBlankCode && attribute == kBlankAttribute) return kUntouchedCell;
      if (attribute == options.startup_attribute && own_colours_known) return {kOwnColour, kOwnColour, code, false};
    }
    const CellColours c = ResolveAttribute(attribute);
    return {colour_codes[c.foreground], colour_codes[c.background], code, c.blink};
  }

  // The DOS screen scrolled (a line end on its last row): every cell the
  // show wrote has moved up by the same number of rows, and more may have
  // been written since. The shell's text above it must move with it, so the
  // terminal scrolls the same rows. Returns the rows moved, 0 if none.
  int ScrolledRows() const {
    const int cols = columns;
    int last_written = -1;
    for (int i = 0; i < rows * cols; ++i)
      if (!(shown[i] == kUntouchedCell)) last_written = i / cols;
    for (int n = 1; n <= last_written; ++n) {
      bool moved = true;
      for (int i = n * cols; i < rows * cols && moved; ++i)
        if (!(shown[i] == kUntouchedCell)) moved = next[i - n * cols] == shown[i];
      if (moved) return n;
    }
    return 0;
  }

  void ScrollDosScreen(int n) {
    if (!sgr_known || sgr_fg != kOwnColour || sgr_bg != kOwnColour || sgr_blink) {
      out += kResetAttributes;  // new lines come in the terminal's own background
      sgr_known = true;
      sgr_fg = sgr_bg = kOwnColour;
      sgr_blink = false;
    }
    const auto top = static_cast<unsigned>(row_offset + 1);
    const auto bottom = static_cast<unsigned>(row_offset + rows);
    out += "\x1b[";
    AppendDecimal(out, top);
    out.push_back(';');
    AppendDecimal(out, bottom);
    out += "r\x1b[";
    AppendDecimal(out, bottom);
    out += ";1H";
    out.append(static_cast<std::size_t>(n), '\n');
    out += "\x1b[r";  // margins back to the whole screen; this homes the cursor
    cursor_known = false;
    const int cols = columns;
    std::copy(shown.begin() + n * cols, shown.begin() + rows * cols, shown.begin());
    std::fill(shown.begin() + (rows - n) * cols, shown.begin() + rows * cols, kUntouchedCell);
  }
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
    s.columns = frame.columns;
    s.rows = frame.rows;
    if (options_.live)
      s.EnterDosScreen(frame);
    else
      s.ResetScreen(frame);
  } else if (frame.mode_sets != s.mode_sets || frame.columns != s.columns || frame.rows != s.rows) {
    s.ResetScreen(frame);
  }

  if (s.dos_screen) s.FadeOwnColours(frame);
  for (int n = 0; n < 16; ++n) s.colour_codes[n] = s.Encode(ToRgb8(frame.colours[n]));

  // Hidden before the cells are drawn, shown after: the cursor never
  // travels visibly across the screen.
  if (!frame.cursor_visible && s.cursor_shown != false) {
    s.out += kHideCursor;
    s.cursor_shown = false;
  }

  const int columns = s.columns;
  const int rows = s.rows;
  const auto cells = static_cast<std::size_t>(columns * rows);
  for (std::size_t i = 0; i < cells; ++i) s.next[i] = s.Resolve(frame.cells[i * 2], frame.cells[i * 2 + 1]);

  if (s.dos_screen && !std::equal(s.next.begin(), s.next.begin() + cells, s.shown.begin())) {
    if (const int n = s.ScrolledRows()) s.ScrollDosScreen(n);
  }

  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * columns + c);
      if (s.next[i] == s.shown[i]) continue;
      s.Draw(c, r + s.row_offset, s.next[i]);
      s.shown[i] = s.next[i];
    }
  }

  s.MoveTo(std::clamp(frame.cursor_column, 0, columns - 1), std::clamp(frame.cursor_row, 0, rows - 1) + s.row_offset);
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
  if (state_->restored) return;
  state_->restored = true;
  const std::string seq = RestoreSequence();
  out_.Write(seq, state_->last_time_ns);
  bytes_written_ += seq.size();
}

}  // namespace vif
