#include "terminal/cells/frame_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "terminal/renderer_test_support.h"

namespace vif {
namespace {

using namespace test;

TEST(FrameWriter, EstimatesTheBytesOfEachWayToDrawAFrame) {
  // A row of four: blue, blue, a white 'A' on blue, blue; the terminal
  // shows black. Erased in black or drawn over it, every cell is drawn: a
  // run (5) and a pen (bg) for the first, a byte each, a pen (fg) for the
  // 'A'. Erased in blue, only the 'A' is: a run and a pen.
  constexpr std::uint32_t kBlack = 0x000000, kBlue = 0x0000AA, kWhite = 0xFFFFFF;
  ShownCells next{};
  next[0] = next[1] = next[3] = OneColour(kBlue);
  next[2] = ShownCell{kWhite, kBlue, 'A', false};
  ShownCells shown{};
  shown.fill(OneColour(kBlack));
  std::array<bool, Frame::kMaxRows> row_changed{};
  row_changed[0] = true;
  const FrameTarget target{.cells = next, .row_changed = row_changed, .columns = 4, .rows = 1, .black = kBlack};
  struct Case {
    ColourDepth depth;
    int pen_bytes;
  };
  for (const Case& c : {Case{ColourDepth::kTrueColour, 17}, Case{ColourDepth::k256, 10}, Case{ColourDepth::k16, 5}}) {
    SCOPED_TRACE(c.pen_bytes);
    const int every_cell = (1 + 5 + c.pen_bytes) + 1 + (1 + c.pen_bytes) + 1;
    const int the_a = 1 + 5 + c.pen_bytes;
    EXPECT_EQ(EstimateDrawBytes(target, shown, {kBlack, kBlue}, c.depth), (std::array<int, 3>{every_cell, the_a, every_cell}));
  }
  EXPECT_EQ(CommonestColour(target), kBlue);

  // Drawn over what the terminal shows, only what differs counts.
  // Here the first and the last: a run and a pen, then a run of its own.
  shown[1] = next[1];
  shown[2] = next[2];
  EXPECT_EQ(EstimateDrawBytes(target, shown, {kBlack, kBlue}, ColourDepth::k16)[2], (1 + 5 + 5) + (1 + 5));
}

TEST(TerminalRenderer, SendsCellsThatShowOneColourAsSpaces) {
  struct Case {
    std::uint8_t code, attribute;
    std::string bytes;
  };
  const Case cases[] = {
      {kFullBlock, 0x0F, "\033[48;2;255;255;255m "},      // a full block: its foreground
      {' ', 0x1F, "\033[48;2;0;0;170m "},                 // a blank: its background, the foreground not sent
      {0, 0x2F, "\033[48;2;0;170;0m "},                   // code 0 is a blank too
      {kUpperHalfBlock, 0x77, "\033[48;2;170;170;170m "},  // halves that agree
      {'A', 0x44, "\033[48;2;170;0;0m "},                 // any glyph in its own background
      {kUpperHalfBlock, 0x1E, Sgr({"38;2;255;255;85", "48;2;0;0;170"}) + "\u2580"},  // two colours stay a glyph
      {kFullBlock, 0x8F, Sgr({kWhiteFg, "5"}) + "\u2588"},  // a blinking block shows both colours in turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    DrawnScreen d;
    EXPECT_EQ(d.Write(1, 0, std::string(1, static_cast<char>(c.code)), c.attribute), c.bytes);
  }
}

TEST(TerminalRenderer, SendsOnlyWhatCanBeSeenToChange) {
  DrawnScreen d;
  const std::string wall(20, static_cast<char>(kFullBlock));
  const std::string grey_spaces = "\033[48;2;170;170;170m" + std::string(20, ' ');
  EXPECT_EQ(d.Write(10, 5, wall, 0x07), "\033[6;11H" + grey_spaces);
  // A full block's background and a space's foreground are not seen; a
  // space in a block's colour looks the same as the block.
  EXPECT_EQ(d.Write(10, 5, wall, 0x17), "");
  EXPECT_EQ(d.Write(10, 5, std::string(20, ' '), 0x7F), "");
  d.f.cursor_column = 30;
  EXPECT_EQ(d.Write(40, 5, "  ", 0x0E), "\033[12C") << "the blanks stay as they were; the cursor moved";

  // A darker palette changes the cells that show the darkened colour, and
  // not the black around them.
  Darken(d.f, 1);
  d.f.cursor_column = 42;
  d.r.Show(d.f);
  EXPECT_EQ(d.out.Take(), "\033[H" + Sgr({"38;2;166;166;166", kBlackBg}) + "a\033[6;11H\033[48;2;166;166;166m" +
                              std::string(20, ' ') + "\033[12C");
}

TEST(TerminalRenderer, ErasesAScreenThatBecameOneColour) {
  struct Case {
    const char* name;
    int rows;                 // of the frame
    int terminal_columns, terminal_rows;
    std::uint8_t attribute;   // the blanks the screen is cleared to
    bool erases;
    std::string_view colour;  // the erase's
    std::size_t max_bytes;
  };
  for (const Case& c : {
           Case{"to black", 50, 80, 50, 0x00, true, kBlackBg, 30},
           Case{"to blue", 50, 80, 50, 0x10, true, "48;2;0;0;170", 30},
           Case{"to black, 80x25", 25, 80, 50, 0x00, true, kBlackBg, 30},
           Case{"to black, a larger terminal", 50, 100, 60, 0x00, true, kBlackBg, 30},
           // Rows of the monitor below the screen, or a larger terminal: an
           // erase reaches them too, so only black would do; blue is drawn.
           Case{"to blue, 80x25", 25, 80, 50, 0x10, false, "", 2050},
           Case{"to blue, a larger terminal", 50, 100, 60, 0x10, false, "", 4150},
       }) {
    SCOPED_TRACE(c.name);
    TerminalRendererOptions o = Headless();
    o.terminal.columns = c.terminal_columns;
    o.terminal.rows = c.terminal_rows;
    CapturedOutput out;
    PlaybackTerminal terminal(c.terminal_columns, c.terminal_rows);
    TeeOutput both;
    both.Add(&out);
    both.Add(&terminal);
    TerminalRenderer seen(both, o);
    Frame f = BlankScreen(c.rows);
    f.cursor_visible = false;
    for (int row = 0; row < c.rows; ++row) Put(f, 0, row, std::string(80, 'x'), 0x4E);
    seen.Show(f);
    out.Take();
    for (int row = 0; row < c.rows; ++row) Put(f, 0, row, std::string(80, ' '), c.attribute);
    f.cursor_column = 3;
    f.cursor_row = 2;
    seen.Show(f);
    const std::string bytes = out.Take();
    EXPECT_EQ(bytes.find("\033[2J") != std::string::npos, c.erases) << bytes.substr(0, 60);
    if (c.erases) {
      EXPECT_NE(bytes.find(std::string(c.colour) + "m\033[2J"), std::string::npos) << bytes.substr(0, 60);
    }
    EXPECT_LE(bytes.size(), c.max_bytes);
    for (int row = 0; row < c.terminal_rows; ++row)
      for (int col = 0; col < 80; ++col) {
        const SeenCell expected = row < c.rows ? Seen(f, col, row) : SeenCell{U' ', 0, 0};  // the monitor's black
        ASSERT_EQ(Seen(terminal.at(col, row)), expected) << col << "," << row;
      }
  }
}

}  // namespace
}  // namespace vif
