#include "terminal/cells/live_dos_screen.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "terminal/renderer_test_support.h"

namespace vif {
namespace {

using namespace test;

// An area of rows of cells: '.' the shell's, a letter written by the show.
ShownCells Area(std::initializer_list<std::string_view> rows) {
  ShownCells cells{};
  cells.fill(kUntouchedCell);
  int r = 0;
  for (std::string_view row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      if (row[c] != '.') cells[r * kStride + static_cast<int>(c)] = ShownCell{0xFFFFFF, 0, static_cast<std::uint8_t>(row[c]), false};
    ++r;
  }
  return cells;
}

TEST(LiveDosScreen, TellsHowFarTheShowsCellsScrolled) {
  struct Case {
    const char* what;
    ShownCells shown, next;
    int rows;
  };
  static const Case cases[] = {  // 48 KB an area: not on the stack
      {"nothing moved", Area({"....", "ab..", "...."}), Area({"....", "ab..", "...."}), 0},
      {"one row up, a line end after it", Area({"....", "ab..", "...."}), Area({"ab..", "....", "...."}), 1},
      {"one row up, more written since", Area({"....", "ab..", "...."}), Area({"ab^C", "....", "...."}), 1},
      {"two rows up", Area({"....", "....", "ab.."}), Area({"ab..", "....", "...."}), 2},
      {"only part of it moved: written over", Area({"....", "....", "ab.."}), Area({"....", "a...", "...."}), 0},
      {"nothing written yet", Area({"....", "....", "...."}), Area({"x...", "....", "...."}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LiveDosScreen::ScrolledRows(c.shown, c.next, 4, 3), c.rows);
  }
}

// The terminal's own colours go back as it answered them before the resets,
// so a terminal that ignores OSC 104, 110 and 111 ends as it began; one that
// answered nothing gets the resets alone.
TEST(LiveDosScreen, GivesTheTerminalsColoursBackAsItAnsweredThemThenResets) {
  TerminalInfo info;
  EXPECT_EQ(LiveDosScreen::OwnColoursBack(info), "\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\");
  info.colour_texts.foreground = "rgb:cccc/cccc/cccc";
  info.colour_texts.background = "rgb:00/00/00";
  info.colour_texts.palette[1] = "rgb:cd/00/00";
  info.colour_texts.palette[15] = "rgb:ffff/ffff/ffff";
  EXPECT_EQ(LiveDosScreen::OwnColoursBack(info),
            "\x1b]10;rgb:cccc/cccc/cccc\x1b\\\x1b]11;rgb:00/00/00\x1b\\\x1b]4;1;rgb:cd/00/00\x1b\\"
            "\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\");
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
