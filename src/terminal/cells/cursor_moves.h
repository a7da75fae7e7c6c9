// The cursor moved the shortest way a terminal understands: line feeds,
// backspaces, reverse indexes and carriage returns (one or two bytes each),
// the relative and single-axis moves (CUU/CUD/CUF/CUB, VPA, CHA: ESC [ n X,
// n left out when it is 1), the absolute move (CUP, ESC [ row ; column H,
// the column left out when it is the first, and both at the top-left), or
// the cells on the way printed again. Relative steps are taken first; an
// absolute one only where it is shorter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vif {

// Where the terminal's cursor is, as far as its bytes so far tell.
struct TerminalCursor {
  bool known = false;
  int column = 0;  // 0-based
  int row = 0;
  // A glyph went into the terminal's last column: the cursor waits there,
  // and the next glyph goes to the start of the next row. Terminals differ
  // on where a relative move from there lands, so none is made.
  bool wrap_pending = false;

  // Known to be at (column, row), with nothing pending: no move is needed.
  bool At(int at_column, int at_row) const { return known && !wrap_pending && column == at_column && row == at_row; }
  friend bool operator==(const TerminalCursor&, const TerminalCursor&) = default;
};

// The cells of the row the cursor moves along that a hop to the right may
// print again instead of moving over them.
class ReprintableCells {
 public:
  // The bytes of the glyph in `column`, if printing it there with the pen
  // as it is shows what the terminal already shows; nothing otherwise.
  virtual std::optional<std::string_view> At(int column) const = 0;

 protected:
  ~ReprintableCells() = default;
};

// A hop to the right over at most this many cells may print them again
// rather than move: a space costs one byte, a cursor move at least three.
constexpr int kMaxReprintCells = 4;

// Appends to `out` the shortest bytes that take `cursor` to terminal
// (column, row), 0-based, on a terminal of `terminal_rows`, and moves
// `cursor` there. With `to_print` a glyph comes next, which from a pending
// wrap goes to the start of the next row by itself. `row_cells` (or none)
// are the cells of the destination row that may be printed again.
void MoveCursor(TerminalCursor& cursor, std::string& out, int column, int row, int terminal_rows, bool to_print,
                const ReprintableCells* row_cells);

}  // namespace vif
