#include "terminal/cells/live_dos_screen.h"

#include <algorithm>

#include "encode/append_decimal.h"

namespace vif {

namespace {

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

// A queried terminal colour lowered as the DAC fade lowers the PC's: k steps
// of the 64 a component has.
Rgb8 LowerBy(Rgb8 c, int k) {
  // The exact colour goes back at step 0, because the trip through six bits could round it.
  if (k == 0) return c;
  auto lower = [k](std::uint8_t v) {
    // Rounds 0-255 to 0-63: 170 becomes 10837 / 255 = 42, and ten steps down leave 32.
    const int six_bit = (v * 63 + 127) / 255;
    return Dac6To8(static_cast<std::uint8_t>(std::max(0, six_bit - k)));
  };
  return {lower(c.r), lower(c.g), lower(c.b)};
}

}  // namespace

LiveDosScreen::LiveDosScreen(const TerminalInfo& terminal) : terminal_(terminal) {
  // One told colour is enough; Fade passes over those the terminal did not tell.
  own_colours_known_ = terminal.foreground || terminal.background ||
                       std::any_of(terminal.palette.begin(), terminal.palette.end(),
                                   [](const auto& p) { return p.has_value(); });
}

int LiveDosScreen::Enter(const Frame& frame, FrameWriter& writer) const {
  const TerminalInfo& t = terminal_;
  int row_offset = t.cursor_row ? *t.cursor_row - 1 - frame.cursor_row : 0;
  // Terminal rows count from 1: cursor row 40 with the machine's on 4 gives 35, cut to 25 where 50
  // rows must hold 25. The inner max keeps the upper bound from going negative on a terminal
  // shorter than the frame.
  row_offset = std::clamp(row_offset, 0, std::max(0, t.rows - frame.rows));
  writer.shown().fill(kUntouchedCell);
  if (t.cursor_row && t.cursor_column) {
    TerminalCursor& cursor = writer.cursor();
    cursor.known = true;
    cursor.column = *t.cursor_column - 1;
    cursor.row = *t.cursor_row - 1;
  }
  return row_offset;
}

void LiveDosScreen::Fade(int steps, std::string& out) {
  if (steps == fade_steps_) return;
  fade_steps_ = steps;
  if (!own_colours_known_) return;
  const TerminalInfo& t = terminal_;
  auto osc = [&](std::string_view head, Rgb8 c) {
    out += "\x1b]";
    out += head;
    AppendXColour(out, LowerBy(c, steps));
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
  own_colours_changed_ = true;
}

std::string LiveDosScreen::OwnColoursBack(const TerminalInfo& terminal) {
  const TerminalInfo::ColourTexts& answered = terminal.colour_texts;
  std::string out;
  auto osc = [&out](std::string_view head, const std::string& text) {
    out += "\x1b]";
    out += head;
    out += text;
    out += "\x1b\\";
  };
  if (answered.foreground) osc("10;", *answered.foreground);
  if (answered.background) osc("11;", *answered.background);
  for (unsigned n = 0; n < answered.palette.size(); ++n) {
    if (!answered.palette[n]) continue;
    std::string head = "4;";
    AppendDecimal(head, n);
    head.push_back(';');
    osc(head, *answered.palette[n]);
  }
  out += kResetTerminalColours;
  return out;
}

void LiveDosScreen::Leave(std::string& out) {
  if (own_colours_changed_) out += OwnColoursBack(terminal_);
  own_colours_changed_ = false;
}

int LiveDosScreen::ScrolledRows(const ShownCells& shown, const ShownCells& next, int columns, int rows) {
  int last_written = -1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (!(shown[r * kStride + c] == kUntouchedCell)) last_written = r;
  // n stops at the last written row so that at least one written cell is compared; beyond it any
  // `next` would match. With nothing written the loop does not run.
  for (int n = 1; n <= last_written; ++n) {
    bool moved = true;
    for (int r = n; r < rows && moved; ++r)
      for (int c = 0; c < columns && moved; ++c) {
        const ShownCell& was = shown[r * kStride + c];
        if (!(was == kUntouchedCell)) moved = next[(r - n) * kStride + c] == was;
      }
    if (moved) return n;
  }
  return 0;
}

void LiveDosScreen::Scroll(FrameWriter& writer, std::string& out, int n, int row_offset, int rows) {
  writer.SetPen(out, kUntouchedCell);
  // A scrolling region of the area's rows, n line feeds on its last.
  const auto top = static_cast<unsigned>(row_offset + 1);
  // Both margins are inside the region: offset 10 with 25 rows gives 11 to 35.
  const auto bottom = static_cast<unsigned>(row_offset + rows);
  out += "\x1b[";
  AppendDecimal(out, top);
  out.push_back(';');
  AppendDecimal(out, bottom);
  out += "r\x1b[";
  AppendDecimal(out, bottom);
  out += "H";
  out.append(static_cast<std::size_t>(n), '\n');
  out += "\x1b[r";  // margins back to the whole screen; this homes the cursor
  writer.cursor().known = false;
  ShownCells& shown = writer.shown();
  // The same shift in the kept cells, for n from 0 to `rows`: with 25 rows and n = 2, rows 2-24
  // become 0-22, and 23 and 24 turn untouched.
  std::copy(shown.begin() + n * kStride, shown.begin() + rows * kStride, shown.begin());
  std::fill(shown.begin() + (rows - n) * kStride, shown.begin() + rows * kStride, kUntouchedCell);
}

}  // namespace vif
