#include "terminal/cells/cursor_moves.h"

#include <cstdint>

#include "encode/append_decimal.h"

namespace vif {

namespace {

// A control sequence ESC [ n X leaves n out when it is 1.
int Digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }
// ESC, [ and the final letter take 3 bytes, so n = 12 costs 5. This has to match what AppendCsi
// writes, since moves are chosen by it before anything is written.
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

// The cheapest way along one axis, and its cost in bytes.
struct Step {
  enum Kind : std::uint8_t { kNone, kLineFeeds, kDown, kReverseIndexes, kUp, kToRow,
                             kRight, kReprint, kBackspaces, kLeft, kToColumn };
  int cost = 0;
  Kind kind = kNone;
  // For the relative kinds the distance in rows or cells; for kToRow and kToColumn the 1-based
  // destination, which Apply turns back by subtracting 1.
  int count = 0;
};

// The bytes of printing the cells from `from` to before `to` again, or -1
// where that would not show what is there.
int ReprintCost(const ReprintableCells* cells, int from, int to) {
  if (cells == nullptr || to - from > kMaxReprintCells) return -1;
  int bytes = 0;
  for (int c = from; c < to; ++c) {
    const std::optional<std::string_view> glyph = cells->At(c);
    if (!glyph) return -1;
    bytes += static_cast<int>(glyph->size());
  }
  return bytes;
}

// A later candidate must be strictly shorter, so a tie keeps the earlier one. Rows 2 to 5: three
// line feeds cost 3, either control sequence 4. Rows 5 to 0: reverse indexes cost 10, moving up 4,
// going straight to the first row 3.
Step Vertical(int from, int to) {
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

Step Horizontal(const ReprintableCells* cells, int from, int to) {
  if (from == to) return {};
  Step best;
  if (to > from) {
    const int d = to - from;
    best = {CsiLength(d), Step::kRight, d};
    const int reprint = ReprintCost(cells, from, to);
    // Moving right by 2 costs 4 bytes, printing two one-byte glyphs again costs 2. A reprint that
    // is not possible gives -1, which must not pass for the cheapest.
    if (reprint >= 0 && reprint < best.cost) best = {reprint, Step::kReprint, d};
  } else {
    const int d = from - to;
    best = {d, Step::kBackspaces, d};
    if (CsiLength(d) < best.cost) best = {CsiLength(d), Step::kLeft, d};
  }
  if (CsiLength(to + 1) < best.cost) best = {CsiLength(to + 1), Step::kToColumn, to + 1};
  return best;
}

void Apply(TerminalCursor& cursor, std::string& out, const Step& step, const ReprintableCells* cells) {
  switch (step.kind) {
    case Step::kNone:
      return;
    case Step::kLineFeeds:
      out.append(static_cast<std::size_t>(step.count), '\n');
      cursor.row += step.count;
      return;
    case Step::kDown:
      AppendCsi(out, step.count, 'B');
      cursor.row += step.count;
      return;
    case Step::kReverseIndexes:
      for (int i = 0; i < step.count; ++i) out += "\x1bM";
      cursor.row -= step.count;
      return;
    case Step::kUp:
      AppendCsi(out, step.count, 'A');
      cursor.row -= step.count;
      return;
    case Step::kToRow:
      AppendCsi(out, step.count, 'd');
      cursor.row = step.count - 1;
      return;
    case Step::kRight:
      AppendCsi(out, step.count, 'C');
      cursor.column += step.count;
      return;
    case Step::kReprint:
      for (int i = 0; i < step.count; ++i) {
        out += *cells->At(cursor.column);  // ReprintCost saw every one of them
        ++cursor.column;
      }
      return;
    case Step::kBackspaces:
      out.append(static_cast<std::size_t>(step.count), '\b');
      cursor.column -= step.count;
      return;
    case Step::kLeft:
      AppendCsi(out, step.count, 'D');
      cursor.column -= step.count;
      return;
    case Step::kToColumn:
      AppendCsi(out, step.count, 'G');
      cursor.column = step.count - 1;
      return;
  }
}

}  // namespace

void MoveCursor(TerminalCursor& cursor, std::string& out, int column, int row, int terminal_rows, bool to_print,
                const ReprintableCells* row_cells) {
  if (cursor.At(column, row)) return;
  enum { kAbsolute, kRelative, kReturn, kWrap } how = kAbsolute;
  int best = CupLength(column, row);
  Step v, h, v_cr, h_cr;
  if (cursor.known) {
    // The next glyph wraps by itself, so nothing is sent. On the last row that wrap would scroll
    // the screen, hence the check against terminal_rows.
    if (cursor.wrap_pending && to_print && column == 0 && row == cursor.row + 1 && row < terminal_rows) {
      how = kWrap;
      best = 0;
    }
    v = Vertical(cursor.row, row);
    if (!cursor.wrap_pending) {
      h = Horizontal(row_cells, cursor.column, column);
      if (v.cost + h.cost < best) {
        best = v.cost + h.cost;
        how = kRelative;
      }
    }
    // A carriage return leaves a pending wrap on the same row.
    v_cr = v;
    h_cr = Horizontal(row_cells, 0, column);
    // From row 5, column 10 to row 6, column 0, a return and a line feed take 2 bytes; the
    // absolute and the relative way take 4 each.
    if (1 + v_cr.cost + h_cr.cost < best) {
      best = 1 + v_cr.cost + h_cr.cost;
      how = kReturn;
    }
  }
  switch (how) {
    case kAbsolute:
      AppendCup(out, column, row);
      cursor.column = column;
      cursor.row = row;
      break;
    case kWrap:
      cursor.column = 0;
      cursor.row = row;
      break;
    case kRelative:
      // The row comes first: row_cells describe the destination row, so a reprint before the
      // vertical step would put its glyphs on the wrong row.
      Apply(cursor, out, v, row_cells);
      Apply(cursor, out, h, row_cells);
      break;
    case kReturn:
      out.push_back('\r');
      cursor.column = 0;
      Apply(cursor, out, v_cr, row_cells);
      Apply(cursor, out, h_cr, row_cells);
      break;
  }
  cursor.known = true;
  // After kWrap the model is already on the next row while the terminal still waits in its last
  // column; the two agree again once the caller prints its glyph.
  cursor.wrap_pending = false;
}

}  // namespace vif
