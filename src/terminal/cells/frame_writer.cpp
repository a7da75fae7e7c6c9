/*
 * Turns a target frame into terminal bytes by drawing the cells that differ from what the terminal
 * shows. Draw weighs, by rough byte counts, drawing over the present screen against erasing it to
 * one colour first; DrawDifferences then hands each differing cell to DrawCell, which moves the
 * cursor, sets the pen and prints. shown_, pen_ and cursor_ model the terminal between calls, so
 * the bytes in `out` must reach it complete and in order.
 */
#include "terminal/cells/frame_writer.h"

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace vif {

namespace {

// Erase in display, the whole screen. A terminal that erases in colour
// fills with the pen's background.
constexpr std::string_view kEraseScreen = "\x1b[2J";

// The cells of a row of what the terminal shows that print again as they
// are with the pen as it is: the same background, and where a glyph shows,
// the same foreground and blink.
class ShownRow final : public ReprintableCells {
 public:
  ShownRow(const ShownCell* cells, const TerminalPen& pen) : cells_(cells), pen_(pen) {}
  std::optional<std::string_view> At(int column) const override {
    const ShownCell& cell = cells_[column];
    if (!pen_.known || cell.bg == kForgotten || cell.bg == kUntouched || cell.bg != pen_.bg) return std::nullopt;
    if (cell.fg != kNotSeen && (cell.fg != pen_.fg || cell.blink != pen_.blink)) return std::nullopt;
    const TerminalGlyph& g = kTerminalGlyphs[cell.code];
    return std::string_view(g.bytes.data(), g.size);
  }

 private:
  const ShownCell* cells_;
  const TerminalPen& pen_;
};

}  // namespace

// The first two results price a draw after an erase to each of erase_colours, the third a draw
// over what is shown. A run of ten cells in one new colour at 256 colours counts 10 for the
// glyphs, 5 for the cursor move and 10 for the pen, 25 in all. The figures only rank the choices;
// MoveCursor and SetPen settle the real lengths.
std::array<int, 3> EstimateDrawBytes(const FrameTarget& target, const ShownCells& shown,
                                     std::array<std::uint32_t, 2> erase_colours, ColourDepth depth) {
  constexpr int kRunBytes = 5;
  const int pen_bytes = depth == ColourDepth::kTrueColour ? 17 : depth == ColourDepth::k256 ? 10 : 5;
  std::array<int, 3> cost{0, 0, 0};
  std::array<bool, 3> in_run{};
  std::array<ShownCell, 3> pen{};
  for (int r = 0; r < target.rows; ++r) {
    in_run.fill(false);
    for (int c = 0; c < target.columns; ++c) {
      const int i = r * kStride + c;
      const ShownCell& look = target.cells[i];
      const std::array<bool, 3> draw{!(look == OneColour(erase_colours[0])), !(look == OneColour(erase_colours[1])),
                                     !(look == shown[i])};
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
  return cost;
}

// Counts only cells whose foreground is not seen, as an erase alone can finish those. On a tie the
// colour met first wins; with no such cell the result is black.
std::uint32_t CommonestColour(const FrameTarget& target) {
  std::array<std::pair<std::uint32_t, int>, 16> counts{};
  std::size_t used = 0;
  for (int r = 0; r < target.rows; ++r) {
    for (int c = 0; c < target.columns; ++c) {
      const ShownCell& cell = target.cells[r * kStride + c];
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
  std::uint32_t best = target.black;
  int most = 0;
  for (std::size_t k = 0; k < used; ++k)
    if (counts[k].second > most) std::tie(best, most) = counts[k];
  return best;
}

void FrameWriter::Draw(const FrameTarget& target, std::string& out) {
  const bool in_colour = terminal_.erases_in_colour;
  const bool may_erase = !target.keep_the_rest &&
                         (target.erase_due || (in_colour && target.cells_to_one_colour >= kEraseTrialCells));
  if (!may_erase) {
    DrawDifferences(target, out, false);
    return;
  }
  // An erase reaches the whole terminal: where it is larger than the area,
  // only the monitor's black may be used.
  std::array<std::uint32_t, 2> colours{target.black, target.black};
  std::size_t candidates = 1;
  if (!in_colour) {
    colours[0] = kOwnColour;  // such a terminal erases in its own background whatever the pen
  } else if (terminal_columns() <= target.columns && terminal_rows() <= target.rows) {
    colours[1] = CommonestColour(target);
    if (colours[1] != target.black) candidates = 2;
  }
  const std::array<int, 3> cost = EstimateDrawBytes(target, shown_, colours, terminal_.depth);
  std::size_t best = 0;
  if (candidates == 2 && cost[1] < cost[0]) best = 1;
  // The erase itself costs 4 bytes: with cost[best] at 100, an estimate of 104 still draws over
  // the screen and 105 erases. When an erase is due, drawing over is not considered.
  if (!target.erase_due && cost[2] <= cost[best] + static_cast<int>(kEraseScreen.size())) best = 2;
  if (best == 2) {
    DrawDifferences(target, out, false);
  } else {
    Erase(out, colours[best]);
    // The erase has altered rows that row_changed does not mark, so every row is compared with the
    // refilled shown_.
    DrawDifferences(target, out, true);
  }
}

// Builds two sequences, one changing just what differs and one starting from a reset, and sends
// the shorter. To stop blinking when both colours are already the terminal's own, the change takes
// 5 bytes (ESC [ 25 m) and the reset 4 (ESC [ 0 m), so the reset wins.
void FrameWriter::SetPen(std::string& out, const ShownCell& look) {
  const std::uint32_t bg = look.bg == kUntouched ? kOwnColour : look.bg;
  const bool fg_seen = look.fg != kNotSeen;
  if (pen_.known && pen_.bg == bg && (!fg_seen || (pen_.fg == look.fg && pen_.blink == look.blink))) return;

  auto part = [](std::string& p) -> std::string& {
    p.push_back(p.size() > 2 ? ';' : '[');
    return p;
  };
  const ColourDepth depth = terminal_.depth;
  // What differs, changed.
  pen_a_.clear();
  if (pen_.known) {
    // Something differs, or the function would have returned above, so this sequence always gets
    // at least one parameter.
    pen_a_.push_back('\x1b');  // pen_a_ is empty here
    if (fg_seen && pen_.fg != look.fg) AppendSgrColour(part(pen_a_), depth, look.fg, false);
    if (pen_.bg != bg) AppendSgrColour(part(pen_a_), depth, bg, true);
    if (fg_seen && pen_.blink != look.blink) part(pen_a_) += look.blink ? "5" : "25";
    pen_a_.push_back('m');
  }
  // Everything from the terminal's defaults.
  pen_b_ = "\x1b[0";
  if (fg_seen && look.fg != kOwnColour) AppendSgrColour(part(pen_b_), depth, look.fg, false);
  if (bg != kOwnColour) AppendSgrColour(part(pen_b_), depth, bg, true);
  if (fg_seen && look.blink) part(pen_b_) += "5";
  pen_b_.push_back('m');

  if (!pen_a_.empty() && pen_a_.size() <= pen_b_.size()) {
    out += pen_a_;
    // An unseen foreground was not sent, so the pen keeps its old one; the reset in the other
    // branch puts it back to the terminal's own.
    if (fg_seen) {
      pen_.fg = look.fg;
      pen_.blink = look.blink;
    }
  } else {
    out += pen_b_;
    pen_.fg = fg_seen ? look.fg : kOwnColour;
    pen_.blink = fg_seen && look.blink;
  }
  pen_.bg = bg;
  pen_.known = true;
}

void FrameWriter::MoveTo(std::string& out, int column, int row, int area_row, bool to_print) {
  if (cursor_.At(column, row)) return;  // the common case: the next cell of a run
  // A negative area_row has no row in shown_, so there are no cells to offer for printing again.
  if (area_row < 0) {
    MoveCursor(cursor_, out, column, row, terminal_rows(), to_print, nullptr);
    return;
  }
  const ShownRow cells(shown_.data() + area_row * kStride, pen_);
  MoveCursor(cursor_, out, column, row, terminal_rows(), to_print, &cells);
}

void FrameWriter::DrawCell(std::string& out, int column, int area_row, int row_offset, const ShownCell& look) {
  // The move goes out before the pen changes, so cells reprinted on the way are checked against
  // the pen still in force.
  MoveTo(out, column, area_row + row_offset, area_row, true);
  SetPen(out, look);
  const TerminalGlyph& g = kTerminalGlyphs[look.code];
  out.append(g.bytes.data(), g.size);
  if (cursor_.column + 1 >= terminal_columns()) cursor_.wrap_pending = true;
  else ++cursor_.column;
  // Recorded at once, so that later moves in this frame can reprint the cell and the next frame
  // skips it if it stays the same.
  shown_[area_row * kStride + column] = look;
}

void FrameWriter::DrawDifferences(const FrameTarget& target, std::string& out, bool every_row) {
  for (int r = 0; r < target.rows; ++r) {
    if (!every_row && !target.row_changed[r]) continue;
    const int base = r * kStride;
    for (int c = 0; c < target.columns; ++c)
      if (!(target.cells[base + c] == shown_[base + c])) DrawCell(out, c, r, target.row_offset, target.cells[base + c]);
  }
}

void FrameWriter::Erase(std::string& out, std::uint32_t colour) {
  // The pen is set first because an erase in colour takes its fill from it.
  SetPen(out, OneColour(colour));
  out += kEraseScreen;
  shown_.fill(OneColour(colour));
  if (cursor_.wrap_pending) cursor_.known = false;  // terminals differ on what an erase does to it
}

}  // namespace vif
