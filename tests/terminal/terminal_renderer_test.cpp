#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "display/dac_palette.h"
#include "display/frame.h"
#include "display/cp437.h"
#include "show/intro/run_intro.h"
#include "terminal/playback_terminal.h"
#include "test_pc.h"

namespace vif {
namespace {

using test::PlaybackTerminal;
using test::Seen;
using test::SeenCell;

struct CapturedOutput : TerminalOutput {
  std::vector<std::pair<std::string, std::uint64_t>> writes;
  void Write(std::string_view bytes, std::uint64_t time_ns) override { writes.emplace_back(bytes, time_ns); }
  // What the last frame wrote, and forget it.
  std::string Take() {
    if (writes.empty()) return {};
    std::string last = writes.back().first;
    writes.clear();
    return last;
  }
};

// The screen a mode set leaves: blanks in light grey on black, the default
// palette, the cursor at the top-left.
Frame BlankScreen(int rows = 25, std::uint32_t mode_sets = 1) {
  Frame f;
  f.rows = rows;
  f.font_height = rows == 50 ? 8 : 16;
  f.mode_sets = mode_sets;
  for (int i = 0; i < f.columns * rows; ++i) {
    f.cells[i * 2] = ' ';
    f.cells[i * 2 + 1] = 0x07;
  }
  for (int n = 0; n < 16; ++n) f.colours[n] = DacPalette::Default()[kColourToDacEntry[n]];
  return f;
}

void Put(Frame& f, int column, int row, std::string_view text, std::uint8_t attribute) {  // 0-based
  for (char c : text) {
    f.cells[(row * f.columns + column) * 2] = static_cast<std::uint8_t>(c);
    f.cells[(row * f.columns + column) * 2 + 1] = attribute;
    ++column;
  }
}

// Lowers every colour by `steps` of the DAC's 64, as the fade does.
void Darken(Frame& f, int steps) {
  for (int n = 0; n < 16; ++n) {
    DacColour c = DacPalette::Default()[kColourToDacEntry[n]];
    auto lower = [steps](std::uint8_t v) { return static_cast<std::uint8_t>(v > steps ? v - steps : 0); };
    f.colours[n] = {lower(c.red), lower(c.green), lower(c.blue)};
  }
}

TerminalRendererOptions Headless() {
  TerminalRendererOptions o;
  o.terminal.columns = 80;
  o.terminal.rows = 50;
  return o;
}

// A live terminal of 80x50 whose shell left the cursor at column 1 of `row`.
TerminalRendererOptions Live(int row, int rows = 50) {
  TerminalRendererOptions o;
  o.live = true;
  o.terminal.columns = 80;
  o.terminal.rows = rows;
  o.terminal.cursor_column = 1;
  o.terminal.cursor_row = row;
  return o;
}

// The DOS screen the terminal stands for: 80x50, the cursor at the shell's.
Frame DosScreen(int cursor_row) {
  Frame f = BlankScreen(50);
  f.cursor_row = cursor_row;
  return f;
}

// 24-bit colour parameters of the default palette's colours.
constexpr std::string_view kGreyFg = "38;2;170;170;170";
constexpr std::string_view kWhiteFg = "38;2;255;255;255";
constexpr std::string_view kBlackBg = "48;2;0;0;0";

std::string Sgr(std::initializer_list<std::string_view> parts) {
  std::string s = "\033[";
  for (std::string_view p : parts) {
    if (s.size() > 2) s += ';';
    s += p;
  }
  return s + "m";
}

// A renderer that has drawn a blank 80x50 screen, the pen left light grey on
// black by a cell drawn at `pen_at` (column, row; 0-based), the cursor after it.
struct DrawnScreen {
  explicit DrawnScreen(TerminalRendererOptions o = Headless(), int pen_column = 0, int pen_row = 0)
      : r(out, o), f(BlankScreen(50)) {
    f.cursor_visible = false;
    r.Show(f);
    Put(f, pen_column, pen_row, "a", 0x07);
    f.cursor_column = pen_column + 1;
    f.cursor_row = pen_row;
    r.Show(f);
    out.Take();
  }
  // Writes `text` at (column, row) and leaves the cursor after it.
  std::string Write(int column, int row, std::string_view text, std::uint8_t attribute = 0x07) {
    Put(f, column, row, text, attribute);
    f.cursor_column = std::min(column + static_cast<int>(text.size()), 79);
    f.cursor_row = row;
    r.Show(f);
    return out.Take();
  }
  CapturedOutput out;
  TerminalRenderer r;
  Frame f;
};

TEST(TerminalRenderer, AModeSetErasesTheTerminalInTheMonitorsBlack) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  f.time_ns = 5;
  r.Show(f);
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes[0].second, 5u);
  // Blanks on black: nothing is left to draw after the erase, on the 25 rows
  // of the screen and the 25 of the monitor below them.
  const std::string expected = Sgr({"0", kBlackBg}) + "\033[2J\033[H\033[?25h";
  EXPECT_EQ(out.Take(), expected);
  EXPECT_EQ(r.frames_written(), 1u);
  EXPECT_EQ(r.bytes_written(), expected.size());

  r.Show(f);
  EXPECT_TRUE(out.writes.empty()) << "nothing changed, nothing sent";

  // The next mode set erases again, though the cells are the same.
  Frame tall = BlankScreen(50, 2);
  tall.cursor_visible = false;
  r.Show(tall);
  EXPECT_EQ(out.Take(), "\033[?25l\033[2J");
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

TEST(TerminalRenderer, HidesAndShowsTheCursorOnlyWhenItChanges) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();

  f.cursor_visible = false;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l");
  f.cursor_column = 3;
  r.Show(f);
  EXPECT_EQ(out.Take(), "   ");  // over blanks, printed again
  // Shown again: hidden while the cells are drawn, shown where it ends.
  f.cursor_visible = true;
  Put(f, 0, 1, "Z", 0x07);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\r\n" + Sgr({kGreyFg}) + "Z\033M  \033[?25h");
  f.cursor_visible = false;
  Put(f, 0, 1, "Q", 0x07);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l\r\nQ\033M  ");
}

TEST(TerminalRenderer, MapsTheVgaColoursToTheNearestOf256And16) {
  struct Case {
    int colour;
    int xterm256;
    int ansi16;
  };
  const Case cases[] = {
      {0, 16, 0},    {1, 19, 4},    {2, 34, 2},    {3, 37, 6},    {4, 124, 1},   {5, 127, 5},
      {6, 130, 3},   {7, 248, 7},   {8, 240, 8},   {9, 63, 12},   {10, 83, 10},  {11, 87, 14},
      {12, 203, 9},  {13, 207, 13}, {14, 227, 11}, {15, 231, 15},
  };
  for (const Case& c : cases) {
    const DacColour& d = DacPalette::Default()[kColourToDacEntry[c.colour]];
    const Rgb8 rgb{Dac6To8(d.red), Dac6To8(d.green), Dac6To8(d.blue)};
    EXPECT_EQ(NearestXterm256(rgb), c.xterm256) << "colour " << c.colour;
    EXPECT_EQ(NearestAnsi16(rgb), c.ansi16) << "colour " << c.colour;
  }
  EXPECT_EQ(NearestXterm256({0x80, 0x80, 0x80}), 244);  // the grey ramp, between cube levels

  // How each depth says it: yellow on blue, then on a background the DAC made white.
  for (auto [depth, first, second] : {
           std::tuple{ColourDepth::k256, "\033[38;5;227;48;5;19mY", "\033[48;5;231mY"},
           std::tuple{ColourDepth::k16, "\033[93;44mY", "\033[107mY"},
       }) {
    CapturedOutput out;
    TerminalRendererOptions o = Headless();
    o.terminal.depth = depth;
    TerminalRenderer r(out, o);
    Frame f = BlankScreen();
    r.Show(f);
    out.Take();
    Put(f, 0, 0, "Y", 0x1E);
    f.cursor_column = 1;
    r.Show(f);
    EXPECT_EQ(out.Take(), first);
    f.colours[1] = {63, 63, 63};
    r.Show(f);
    EXPECT_EQ(out.Take(), std::string("\b") + second);
  }
}

TEST(TerminalRenderer, WrapsEachFrameInSynchronizedOutput) {
  CapturedOutput out;
  TerminalRendererOptions o = Headless();
  o.terminal.synchronized_output = true;
  TerminalRenderer r(out, o);
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();
  Put(f, 0, 0, "a", 0x07);
  f.cursor_column = 1;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?2026h" + Sgr({kGreyFg}) + "a\033[?2026l");
  r.Show(f);
  EXPECT_TRUE(out.writes.empty());
  EXPECT_EQ(r.RestoreSequence(), "\033[0m\033[?25h\033[?2026l");
}

TEST(TerminalRenderer, LiveStartupLineAppearsAtTheShellCursorInTheTerminalsColours) {
  CapturedOutput out;
  // A terminal taller than the DOS screen, its cursor on row 58: the DOS
  // screen's last row (50) is terminal row 58.
  TerminalRendererOptions o = Live(58, 60);
  o.terminal.foreground = Rgb8{255, 255, 255};
  TerminalRenderer r(out, o);

  Frame f = DosScreen(49);
  f.cursor_visible = false;
  Put(f, 0, 49, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l\033[0mLoaD");

  // Another colour than the start-up one is the DAC's own.
  Put(f, 4, 49, "!", 0x0F);
  f.cursor_column = 5;
  r.Show(f);
  EXPECT_EQ(out.Take(), Sgr({kWhiteFg, kBlackBg}) + "!");
}

TEST(TerminalRenderer, LiveFadeLowersTheTerminalsOwnColours) {
  CapturedOutput out;
  TerminalRendererOptions o = Live(1);
  o.terminal.foreground = Rgb8{255, 255, 255};
  o.terminal.background = Rgb8{0, 0, 0};
  o.terminal.palette[1] = Rgb8{0xAA, 0x00, 0x00};  // the others did not answer: left alone
  TerminalRenderer r(out, o);

  Frame f = DosScreen(0);
  f.cursor_visible = false;
  Put(f, 0, 0, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  out.Take();

  Darken(f, 1);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033]10;rgb:fb/fb/fb\033\\\033]11;rgb:00/00/00\033\\\033]4;1;rgb:a6/00/00\033\\");
  r.Show(f);
  EXPECT_TRUE(out.writes.empty());

  Darken(f, 63);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033]10;rgb:00/00/00\033\\\033]11;rgb:00/00/00\033\\\033]4;1;rgb:00/00/00\033\\");

  // The tall mode: the terminal is itself again before it is erased.
  Frame tall = BlankScreen(50, 2);
  r.Show(tall);
  EXPECT_EQ(out.Take(), "\033]104\033\\\033]110\033\\\033]111\033\\" + Sgr({kBlackBg}) + "\033[2J\r\033[?25h");
  EXPECT_EQ(r.RestoreSequence(), "\033[0m\033[?25h\033]104\033\\\033]110\033\\\033]111\033\\");
}

TEST(TerminalRenderer, LiveFadeWithoutTheTerminalsColoursFadesTheWrittenCells) {
  CapturedOutput out;
  TerminalRenderer r(out, Live(1));
  Frame f = DosScreen(0);
  f.cursor_visible = false;
  Put(f, 0, 0, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l" + Sgr({"0", kGreyFg, kBlackBg}) + "LoaD");

  Darken(f, 1);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\r\033[38;2;166;166;166mLoaD");  // the blanks around it stay the shell's
}

TEST(TerminalRenderer, LiveDosScreenScrollsTheShellsLinesWithIt) {
  CapturedOutput out;
  TerminalRendererOptions o = Live(50);
  o.terminal.foreground = Rgb8{255, 255, 255};
  TerminalRenderer r(out, o);
  Frame f = DosScreen(49);
  f.cursor_visible = false;
  Put(f, 0, 49, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  out.Take();

  // Ctrl-Break on the last row: "^C", a line end, and the screen moves up.
  Frame after = DosScreen(49);
  after.cursor_visible = false;
  Put(after, 0, 48, "LoaD^C", 0x07);
  r.Show(after);
  EXPECT_EQ(out.Take(), "\033[1;50r\033[50H\n\033[r\033[49;5H^C\r\n");
}

// A terminal whose contents can be lost, as a resized one's are: the
// renderer's bytes go to whichever terminal stands there now, and are kept.
struct Redirect : TerminalOutput {
  TerminalOutput* to = nullptr;
  std::string last;
  void Write(std::string_view bytes, std::uint64_t time_ns) override {
    last = bytes;
    to->Write(bytes, time_ns);
  }
};

void ExpectShows(const PlaybackTerminal& t, const Frame& f, int rows) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(Seen(t.at(c, r)), Seen(f, c, r)) << c << "," << r;
}

TEST(TerminalRenderer, ForgetScreenDrawsEverythingAgainAtTheNewSize) {
  test::TestPc pc({}, test::TallScreen());
  pc.machine.cell_memory().Fill(0, 4000, kFullBlock, 0x0F);
  pc.console.GoToCell(10, 45);
  pc.console.TextAttribute = 0x1E;
  pc.console.WriteText("VeRMaLe");
  Frame frame = pc.machine.Snapshot();

  Redirect out;
  PlaybackTerminal big(80, 50);
  out.to = &big;
  TerminalRenderer r(out, Headless());
  r.Show(frame);
  ExpectShows(big, frame, 50);

  // Made smaller, its contents lost: the part that fits is drawn whole, the
  // cursor kept on the screen; a change past the bottom sends nothing.
  PlaybackTerminal small(80, 30);
  out.to = &small;
  r.ForgetScreen(80, 30);
  r.Show(frame);
  EXPECT_EQ(out.last.rfind(Sgr({"0", "48;2;255;255;255"}) + "\033[2J", 0), 0u) << out.last.substr(0, 40);
  ExpectShows(small, frame, 30);
  EXPECT_EQ(small.row(), 29);
  out.last.clear();
  frame.cells[(40 * 80 + 5) * 2] = 'Z';
  frame.cells[(40 * 80 + 5) * 2 + 1] = 0x1E;
  r.Show(frame);
  EXPECT_EQ(out.last, "");

  // Large again: the whole screen, the change included.
  PlaybackTerminal tall(80, 50);
  out.to = &tall;
  r.ForgetScreen(80, 50);
  r.Show(frame);
  ExpectShows(tall, frame, 50);
  EXPECT_EQ(tall.row(), 44);
}

TEST(TerminalRenderer, ForgetScreenOnTheLiveDosScreenKeepsTheShellsText) {
  Redirect out;
  PlaybackTerminal terminal(80, 50);
  terminal.SetCursor(0, 0);
  out.to = &terminal;
  TerminalRenderer r(out, Live(1));
  Frame f = DosScreen(0);
  f.cursor_visible = false;
  Put(f, 0, 0, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  terminal.Feed("\033[HXXXXXX");  // the terminal lost what was drawn
  r.ForgetScreen(80, 50);
  r.Show(f);
  EXPECT_EQ(out.last.find("\033[2J"), std::string::npos) << "the shell's text is not erased";
  EXPECT_EQ(terminal.at(0, 0).glyph, U'L');
  EXPECT_EQ(terminal.at(3, 0).glyph, U'D');
  EXPECT_EQ(terminal.at(4, 0).glyph, U'X') << "not the show's: left as it is";
  EXPECT_EQ(terminal.at(0, 1).glyph, PlaybackTerminal::ShellText(1));
  EXPECT_EQ(terminal.column(), 4);
}

TEST(TerminalRenderer, BeepsAndRestoresOnce) {
  CapturedOutput out;
  TerminalRenderer r(out, Live(1));
  Frame f = DosScreen(0);
  f.time_ns = 7'000;
  r.Show(f);
  out.Take();
  r.Beep(8'000);
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes[0], std::make_pair(std::string("\a"), std::uint64_t{8'000}));
  out.Take();
  r.Restore();
  r.Restore();
  ASSERT_EQ(out.writes.size(), 1u);
  // On the DOS screen, which is the shell's, nothing is erased.
  EXPECT_EQ(out.writes[0], std::make_pair(r.RestoreSequence(), std::uint64_t{8'000}));
}

TEST(TerminalRenderer, HandsTheRowsBelowTheCursorBackClean) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  Put(f, 0, 0, "iNTRo", 0x4F);
  f.cursor_row = 20;
  r.Show(f);
  f.cursor_column = 5;  // the cursor moved after the last frame: the hand-back goes where the frame had it
  out.Take();
  r.Restore();
  EXPECT_EQ(out.Take(), "\033[0m\033[?25h\033[J");
}

// After every frame, the terminal shows what the machine shows: each cell
// looks as it does on the VGA, the rows below a shorter screen are black,
// and the cursor is where the machine has it. On the live DOS screen, cells
// nobody wrote keep the shell's text, and the start-up colour is the
// terminal's own.
struct PlaybackCheck : FrameSink {
  PlaybackCheck(PlaybackTerminal& t, int row_offset, bool live, int rows = 50,
                ColourDepth colour_depth = ColourDepth::kTrueColour)
      : terminal(t), offset(row_offset), dos_screen(live), terminal_rows(rows), depth(colour_depth) {}
  PlaybackTerminal& terminal;
  int offset;
  bool dos_screen;
  int terminal_rows;
  ColourDepth depth;
  std::uint32_t first_mode_sets = 0;
  int frames = 0;

  // A colour as the terminal was told it.
  std::uint32_t Colour(Rgb8 rgb) const {
    switch (depth) {
      case ColourDepth::k256:
        return PlaybackTerminal::kIndexed | NearestXterm256(rgb);
      case ColourDepth::k16:
        return PlaybackTerminal::kIndexed | NearestAnsi16(rgb);
      case ColourDepth::kTrueColour:
        break;
    }
    return test::Rgb(rgb);
  }

  void Show(const Frame& f) override {
    if (frames++ == 0) first_mode_sets = f.mode_sets;
    if (f.mode_sets != first_mode_sets) {
      dos_screen = false;
      offset = 0;
    }
    int faults = 0;
    for (int r = 0; r < f.rows && faults < 5; ++r) {
      for (int c = 0; c < f.columns && faults < 5; ++c) {
        const PlaybackTerminal::Cell& cell = terminal.at(c, r + offset);
        const std::uint8_t code = f.character(c, r), attr = f.attribute(c, r);
        SeenCell expected = Seen(f, c, r, [this](Rgb8 rgb) { return Colour(rgb); });
        if (dos_screen && attr == 0x07) {
          if (code == ' ' && PlaybackTerminal::IsShellText(cell.glyph)) continue;  // the shell's, untouched
          expected = Seen(kCp437ToUnicode[code], PlaybackTerminal::kOwnFg, PlaybackTerminal::kOwnBg);
        }
        if (Seen(cell) != expected) {
          ++faults;
          ADD_FAILURE() << "frame " << frames << " cell " << c << "," << r << ": code " << int{code} << " attr "
                        << int{attr} << " shows " << Seen(cell) << ", not " << expected;
        }
      }
    }
    // The monitor around a screen shorter than the terminal.
    for (int r = f.rows; !dos_screen && r < terminal_rows && faults < 5; ++r)
      for (int c = 0; c < f.columns && faults < 5; ++c)
        if (Seen(terminal.at(c, r)) != SeenCell{U' ', 0, Colour({0, 0, 0})}) {
          ++faults;
          ADD_FAILURE() << "frame " << frames << " row " << r << " below the screen is not black: " << Seen(terminal.at(c, r));
        }
    EXPECT_EQ(terminal.column(), f.cursor_column) << "frame " << frames;
    EXPECT_EQ(terminal.row(), f.cursor_row + offset) << "frame " << frames;
    EXPECT_EQ(terminal.cursor_shown(), f.cursor_visible) << "frame " << frames;
  }
};

int Play(test::TestPc& pc) {
  try {
    RunIntro(pc.show);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

TEST(TerminalRendererPlayback, HeadlessShowPlaysBackFrameForFrame) {
  struct Case {
    const char* name;
    ColourDepth depth;
    bool erases_in_colour;
    int columns, rows;
  };
  for (const Case& c : {
           Case{"truecolour", ColourDepth::kTrueColour, true, 80, 50},
           Case{"256 colours", ColourDepth::k256, true, 80, 50},
           Case{"16 colours", ColourDepth::k16, true, 80, 50},
           Case{"erases in its own colour", ColourDepth::kTrueColour, false, 80, 50},
           Case{"larger than the screen", ColourDepth::kTrueColour, true, 100, 60},
       }) {
    SCOPED_TRACE(c.name);
    test::TestPc pc(test::Keys({"9000:x\\b\\r"}));
    PlaybackTerminal terminal(c.columns, c.rows);
    TerminalRendererOptions o = Headless();
    o.terminal.depth = c.depth;
    o.terminal.erases_in_colour = c.erases_in_colour;
    o.terminal.columns = c.columns;
    o.terminal.rows = c.rows;
    TerminalRenderer renderer(terminal, o);
    PlaybackCheck check(terminal, 0, false, std::min(c.rows, 50), c.depth);
    test::FrameLog log;
    pc.host.AddSink(&renderer);
    pc.host.AddSink(&check);
    pc.host.AddSink(&log);
    EXPECT_EQ(Play(pc), 0);
    EXPECT_GT(check.frames, 100);

    // Handed back: the closing page stays above the cursor on row 21, and
    // from there down the terminal is its own again, the prompt to come.
    renderer.Restore();
    EXPECT_TRUE(terminal.cursor_shown());
    EXPECT_EQ(terminal.column(), 0);
    EXPECT_EQ(terminal.row(), 20);
    const Frame& last = log.frames.back();
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < 80; ++col) {
        const SeenCell expected = r < 20 ? Seen(last, col, r, [&](Rgb8 rgb) { return check.Colour(rgb); })
                                         : SeenCell{U' ', 0, PlaybackTerminal::kOwnBg};
        ASSERT_EQ(Seen(terminal.at(col, r)), expected) << col << "," << r;
      }
  }
}

TEST(TerminalRendererPlayback, LiveShowKeepsTheShellsScreenUntilTheFirstModeSet) {
  struct Case {
    int shell_row;  // 1-based, in a terminal of 80x60
    const char* keys;
  };
  for (const Case& c : {Case{12, "0:\\r"}, Case{60, "0:\\r"}, Case{12, "0:\\x03"}, Case{60, "0:\\x03"}}) {
    SCOPED_TRACE(c.shell_row);
    PowerOnState dos;
    dos.font_8x8 = true;
    dos.cursor_row = std::min(c.shell_row, 50) - 1;
    test::TestPc pc(test::Keys({c.keys}), dos);
    TerminalRendererOptions o = Live(c.shell_row, 60);
    o.terminal.foreground = Rgb8{200, 200, 200};
    o.startup_attribute = pc.console.StartupAttribute;
    PlaybackTerminal terminal(80, 60);
    terminal.SetCursor(0, c.shell_row - 1);
    TerminalRenderer renderer(terminal, o);
    PlaybackCheck check(terminal, c.shell_row - 1 - dos.cursor_row, true, 60);
    pc.host.AddSink(&renderer);
    pc.host.AddSink(&check);
    const bool broken = Play(pc) == 255;
    EXPECT_GT(check.frames, 1);
    if (!broken) continue;
    // Ctrl-Break ends it on the DOS screen, "^C" and a line end after the
    // start-up line: on the last row that scrolls the shell's lines too.
    const int line_row = c.shell_row == 60 ? 58 : c.shell_row - 1;
    EXPECT_EQ(terminal.at(42, line_row).glyph, U'^');
    EXPECT_EQ(terminal.at(0, line_row - 1).glyph, PlaybackTerminal::ShellText(c.shell_row == 60 ? 58 : line_row - 1));
    EXPECT_EQ(terminal.row(), line_row + 1);
  }
}

}  // namespace
}  // namespace vif
