#include "terminal/cells/cursor_moves.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "terminal/renderer_test_support.h"

namespace vif {
namespace {

using namespace test;

// A row of cells for the planner: '.' a blank that prints again as a
// space, 'B' a full block that prints again as its three bytes, anything
// else a cell that does not print again as it is (another pen's).
class Row final : public ReprintableCells {
 public:
  explicit Row(std::string_view cells) : cells_(cells) {}
  std::optional<std::string_view> At(int column) const override {
    const char c = column < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(column)] : 'x';
    if (c == '.') return " ";
    if (c == 'B') return "\u2588";
    return std::nullopt;
  }

 private:
  std::string_view cells_;
};

TEST(CursorMoves, TheShortestBytesFromEachPlaceToEachOther) {
  struct Case {
    const char* what;
    TerminalCursor from;
    int to_column, to_row;  // 0-based
    bool to_print;
    const char* row;  // the destination row's cells, nullptr for none
    int terminal_rows;
    const char* bytes;
  };
  constexpr TerminalCursor kUnknown{};
  auto at = [](int column, int row, bool wrap_pending = false) { return TerminalCursor{true, column, row, wrap_pending}; };
  const Case cases[] = {
      {"unknown: home", kUnknown, 0, 0, false, nullptr, 50, "\033[H"},
      {"unknown: the first column", kUnknown, 0, 4, false, nullptr, 50, "\033[5H"},
      {"unknown: anywhere", kUnknown, 9, 4, false, nullptr, 50, "\033[5;10H"},
      {"already there", at(5, 3), 5, 3, false, nullptr, 50, ""},
      {"over two blanks: printed again", at(5, 3), 7, 3, true, ".......", 50, "  "},
      {"over a cell of another pen: moved", at(5, 3), 7, 3, true, "......x", 50, "\033[2C"},
      {"over two blocks: moved, a block is three bytes", at(5, 3), 7, 3, true, ".....BB", 50, "\033[2C"},
      {"over one block: a move is as short, and taken", at(5, 3), 6, 3, true, ".....B", 50, "\033[C"},
      {"over one blank", at(5, 3), 6, 3, true, "......", 50, " "},
      {"no row to print: moved", at(5, 3), 7, 3, true, nullptr, 50, "\033[2C"},
      {"over five blanks: not printed", at(5, 3), 10, 3, true, "..........", 50, "\033[5C"},
      {"one left", at(5, 3), 4, 3, false, nullptr, 50, "\b"},
      {"five left", at(9, 3), 4, 3, false, nullptr, 50, "\033[5D"},
      {"three left to the first column", at(3, 3), 0, 3, false, nullptr, 50, "\r"},
      {"far left, near the first column", at(70, 3), 4, 3, false, nullptr, 50, "\033[5G"},
      {"far left, two blanks from the first column", at(70, 3), 2, 3, false, "..", 50, "\r  "},
      {"the next row's start", at(40, 3), 0, 4, false, nullptr, 50, "\r\n"},
      {"three down", at(5, 3), 5, 6, false, nullptr, 50, "\n\n\n"},
      {"six down", at(5, 3), 5, 9, false, nullptr, 50, "\033[6B"},
      {"one up", at(5, 3), 5, 2, false, nullptr, 50, "\033M"},
      {"five up", at(5, 9), 5, 4, false, nullptr, 50, "\033[5A"},
      {"far up, near the top", at(5, 40), 5, 2, false, nullptr, 50, "\033[3d"},
      {"up and left: absolute", at(5, 3), 2, 0, false, nullptr, 50, "\033[1;3H"},
      {"one up and three left: relative", at(5, 3), 2, 2, false, nullptr, 50, "\033M\b\b\b"},
      {"a tie goes to the absolute move", at(0, 0), 0, 120, false, nullptr, 200, "\033[121H"},
      {"a pending wrap: the next glyph goes there by itself", at(79, 2, true), 0, 3, true, nullptr, 50, ""},
      {"a pending wrap, no glyph next", at(79, 2, true), 0, 3, false, nullptr, 50, "\r\n"},
      {"a pending wrap: no relative move from it", at(79, 5, true), 79, 5, false, nullptr, 50, "\r\033[79C"},
      {"a pending wrap on the last row does not go on", at(79, 49, true), 0, 50, true, nullptr, 50, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalCursor cursor = c.from;
    std::string out;
    const std::optional<Row> row = c.row ? std::optional<Row>(c.row) : std::nullopt;
    MoveCursor(cursor, out, c.to_column, c.to_row, c.terminal_rows, c.to_print, row ? &*row : nullptr);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(cursor, (TerminalCursor{true, c.to_column, c.to_row, false}));
  }
}

TEST(TerminalRenderer, KeepsColoursAndHopsAlongARow) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();

  Put(f, 10, 5, "AB", 0x0F);
  f.cursor_column = 12;
  f.cursor_row = 5;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[6;11H" + Sgr({kWhiteFg}) + "AB");  // the cursor ends where the cells did

  // A hop of two blanks on the same row is cheaper printed again than moved
  // over; white on red after a longer hop, the same white kept.
  Put(f, 14, 5, "C", 0x0F);
  Put(f, 20, 5, "D", 0x4F);
  Put(f, 21, 5, "E", 0x4F);
  f.cursor_column = 22;
  r.Show(f);
  EXPECT_EQ(out.Take(), "  C\033[5C\033[48;2;170;0;0mDE");

  // Back to light grey on black, to the left (a column move) and back.
  Put(f, 10, 5, "A", 0x07);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[12D" + Sgr({kGreyFg, kBlackBg}) + "A\033[11C");
}

TEST(TerminalRenderer, MovesTheCursorTheShortestWay) {
  struct Case {
    int from_column, from_row;  // 0-based; the cursor is there, after a cell in light grey
    int to_column, to_row;      // where a cell changes
    const char* move;           // what gets there
  };
  const Case cases[] = {
      {5, 3, 7, 3, "  "},                    // over two blanks: printed again
      {5, 3, 15, 3, "\033[10C"},             // further right
      {5, 3, 4, 3, "\b"},                    // one to the left
      {9, 3, 4, 3, "\033[5D"},               // further left
      {40, 3, 0, 3, "\r"},                   // to the first column
      {40, 3, 0, 4, "\r\n"},                 // to the start of the next row
      {5, 3, 5, 6, "\n\n\n"},                // a few rows down
      {5, 3, 5, 9, "\033[6B"},               // further down
      {5, 3, 5, 2, "\033M"},                 // one row up
      {5, 9, 5, 4, "\033[5A"},               // further up
      {70, 3, 4, 3, "\033[5G"},              // far to the left, near the first column
      {5, 3, 60, 40, "\033[41;61H"},         // anywhere else
      {5, 3, 0, 0, "\033[H"},                // home
      {5, 3, 2, 0, "\033[1;3H"},              // up and left: an absolute move is shorter
      {5, 3, 2, 2, "\033M\b\b\b"},            // one up and a few to the left: not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from_column << "," << c.from_row << " to " << c.to_column << "," << c.to_row);
    DrawnScreen d(Headless(), c.from_column - 1, c.from_row);
    EXPECT_EQ(d.Write(c.to_column, c.to_row, "b"), std::string(c.move) + "b");
  }
}

TEST(TerminalRenderer, GoesOnFromTheLastColumnWithoutAMove) {
  DrawnScreen d;
  // A glyph in the last column leaves the cursor waiting to wrap: the next
  // row's first cell follows by itself, anything else needs a move.
  Put(d.f, 79, 2, "X", 0x07);
  Put(d.f, 0, 3, "Y", 0x07);
  d.f.cursor_row = 3;
  d.f.cursor_column = 1;
  d.r.Show(d.f);
  EXPECT_EQ(d.out.Take(), "\033[3;80HXY");
  // The cursor goes back to the last column from the start of the row: a
  // relative move from a pending wrap lands differently in different terminals.
  EXPECT_EQ(d.Write(79, 5, "Z"), "\033[6;80HZ\r\033[79C");
}

}  // namespace
}  // namespace vif
