// What changed on the screen, as the bytes that make a terminal show it:
// the cells of the renderer's area that differ from what the terminal shows,
// each drawn with the shortest pen change and cursor move, or the whole
// terminal erased in one colour first where that costs fewer bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display/frame.h"
#include "terminal/cells/cursor_moves.h"
#include "terminal/cells/shown_cell.h"
#include "terminal/questions/terminal_info.h"

namespace vif {

// The colours and blink the terminal prints its next glyph in.
struct TerminalPen {
  bool known = false;
  std::uint32_t fg = kOwnColour;
  std::uint32_t bg = kOwnColour;
  bool blink = false;
};

// What the renderer's area should show after a frame.
struct FrameTarget {
  const ShownCells& cells;                              // kStride cells a row
  const std::array<bool, Frame::kMaxRows>& row_changed;  // rows where `cells` may differ from the terminal
  int columns = 0;                                      // the area
  int rows = 0;
  int row_offset = 0;     // the terminal row of the area's first
  std::uint32_t black = 0;  // the monitor's black around the picture
  // The terminal must be erased before this frame is drawn: a mode set
  // cleared the screen, or what the terminal shows was forgotten.
  bool erase_due = false;
  // The terminal around the area is the shell's: it is never erased.
  bool keep_the_rest = false;
  // Cells that turned to one colour in this frame; many may make an erase
  // the cheaper way.
  int cells_to_one_colour = 0;
};

// A frame that turns this many cells to one colour may be cheaper as an
// erase of the screen in its commonest colour and the rest drawn over it.
constexpr int kEraseTrialCells = 200;

// The bytes of bringing the terminal, which shows `shown`, to `target`, by
// an estimate: a byte a cell drawn, a few for each run of them (a cursor
// move), more for each change of colour. [0] and [1] erased first in
// `erase_colours` [0] and [1], [2] drawn over what is there.
std::array<int, 3> EstimateDrawBytes(const FrameTarget& target, const ShownCells& shown,
                                     std::array<std::uint32_t, 2> erase_colours, ColourDepth depth);

// The colour most cells of the target's area show alone (the monitor's
// black when none does).
std::uint32_t CommonestColour(const FrameTarget& target);

class FrameWriter {
 public:
  // `terminal` is read on every frame: its size may change (ForgetScreen).
  explicit FrameWriter(const TerminalInfo& terminal) : terminal_(terminal) {}

  // Appends the bytes that bring the terminal to `target`: what changed on
  // the rows marked, or, where allowed and cheaper, an erase first.
  void Draw(const FrameTarget& target, std::string& out);

  // Sets the colours `look` needs, the shorter of changing what differs and
  // starting from the terminal's defaults. A one-colour cell needs only its
  // background: the foreground and blink stay as they are. kUntouched is
  // the terminal's own background.
  void SetPen(std::string& out, const ShownCell& look);
  // Moves the cursor to terminal (column, row), area row `area_row` (-1 if
  // none), the shortest way; with `to_print` a glyph comes next.
  void MoveTo(std::string& out, int column, int row, int area_row, bool to_print);

  // What the terminal shows in the area, as far as the bytes so far tell.
  ShownCells& shown() { return shown_; }
  const ShownCells& shown() const { return shown_; }
  TerminalCursor& cursor() { return cursor_; }
  TerminalPen& pen() { return pen_; }

 private:
  void DrawCell(std::string& out, int column, int area_row, int row_offset, const ShownCell& look);
  void DrawDifferences(const FrameTarget& target, std::string& out, bool every_row);
  void Erase(std::string& out, std::uint32_t colour);
  int terminal_columns() const { return terminal_.columns > 1 ? terminal_.columns : 1; }
  int terminal_rows() const { return terminal_.rows > 1 ? terminal_.rows : 1; }

  const TerminalInfo& terminal_;
  ShownCells shown_{};
  TerminalPen pen_;
  TerminalCursor cursor_;
  std::string pen_a_, pen_b_;  // scratch for choosing a pen change
};

}  // namespace vif
