/*
 * Drives the text console on a simulated PC and checks its results in cell memory, the cursor, the
 * keyboard queue and the host's clock. Keys are scripted with a time in milliseconds and reach the
 * queue as that clock advances, through PauseMs or through a ReadLine that has to wait. Console
 * coordinates are 1-based and output wraps and scrolls inside the console's own window. Errors,
 * Terminate and a noted break end the program by throwing ProgramExit, which the tests catch to
 * see the exit code.
 */
#include "display/text_console.h"

#include <gtest/gtest.h>

#include <string>

#include "test_pc.h"

namespace vif::test {
namespace {

TEST(TextConsoleStart, TakesAttributeUnderCursorWithoutBlink) {
  PowerOnState s;
  s.fill_attribute = 0x9E;  // blinking yellow on blue
  s.cursor_column = 5;
  s.cursor_row = 3;
  TestPc pc({}, s);
  // 0x9E without its blink bit 0x80 is 0x1E. The power-on cursor is 0-based, so column 5, row 3
  // becomes column 6, row 4 here.
  EXPECT_EQ(pc.console.StartupAttribute, 0x1E);
  EXPECT_EQ(pc.console.TextAttribute, 0x1E);
  EXPECT_EQ(pc.console.WhereColumn(), 6);
  EXPECT_EQ(pc.console.WhereRow(), 4);
  EXPECT_EQ(pc.console.ConsoleMode, 3);
  EXPECT_EQ(pc.console.WindowRows(), 25);
  EXPECT_TRUE(pc.console.BreakKeyOn);
}

TEST(TextConsoleStart, FiftyRowScreenCountsAsTallMode) {
  PowerOnState s;
  s.font_8x8 = true;
  TestPc pc({}, s);
  // The 8x8 font doubles the 25 rows to 50, and ConsoleMode carries that as 256 added to the mode
  // number.
  EXPECT_EQ(pc.console.ConsoleMode, 3 + 256);
  EXPECT_EQ(pc.console.WindowRows(), 50);
}

// One code written at a cursor position: where the cursor ends up and what
// the cell under the start position holds.
struct OutputCase {
  const char* name;
  int column, row;  // start, 1-based, on 80x25
  std::uint8_t code;
  int end_column, end_row;
  int glyph_row;  // where the glyph stands afterwards; 0: none written
};

class TextConsoleOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(TextConsoleOutput, MovesCursorAndWritesCell) {
  const OutputCase& c = GetParam();
  TestPc pc;
  pc.console.TextAttribute = 0x1F;
  pc.console.GoToCell(c.column, c.row);
  pc.console.WriteChar(c.code);
  EXPECT_EQ(pc.console.WhereColumn(), c.end_column);
  EXPECT_EQ(pc.console.WhereRow(), c.end_row);
  // Without a glyph the start cell must still hold its power-on blank in 0x07. Finding 0x1F there
  // would mean that a control code had painted the cell on its way.
  if (c.glyph_row) {
    EXPECT_EQ(pc.Char(c.column, c.glyph_row), c.code);
    EXPECT_EQ(pc.Attr(c.column, c.glyph_row), 0x1F);
  } else {
    EXPECT_EQ(pc.Char(c.column, c.row), ' ');
    EXPECT_EQ(pc.Attr(c.column, c.row), 0x07);
  }
}

// Wrapping is immediate: a glyph in column 80 leaves the cursor in column 1 of the next row, with
// no pending state. In the window's last cell the same step scrolls at once, so the 'A' written on
// row 25 is found on row 24. Codes 7, 8, 10 and 13 act as controls, while code 1 draws a glyph
// like any other.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextConsoleOutput,
    testing::Values(OutputCase{"CarriageReturn", 40, 10, 13, 1, 10, 0},
                    OutputCase{"LineFeedKeepsColumn", 40, 10, 10, 40, 11, 0},
                    OutputCase{"BackspaceErasesNothing", 40, 10, 8, 39, 10, 0},
                    OutputCase{"BackspaceStopsAtFirstColumn", 1, 10, 8, 1, 10, 0},
                    OutputCase{"BellMovesNothing", 40, 10, 7, 40, 10, 0},
                    OutputCase{"Glyph", 40, 10, 'A', 41, 10, 10},
                    OutputCase{"ControlGlyph", 40, 10, 1, 41, 10, 10},
                    OutputCase{"Code255", 40, 10, 255, 41, 10, 10},
                    OutputCase{"LastColumnWraps", 80, 10, 'A', 1, 11, 10},
                    OutputCase{"LastCellScrolls", 80, 25, 'A', 1, 25, 24}),
    [](const testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

TEST(TextConsoleOutput, LineFeedOnLastRowScrollsWithTextAttribute) {
  TestPc pc;
  pc.console.GoToCell(1, 1);
  pc.console.WriteText("top");
  pc.console.GoToCell(1, 25);
  pc.console.WriteText("bottom");
  // Set after both texts are written, so 0x4F on row 25 can come only from the scroll filling the
  // new row.
  pc.console.TextAttribute = 0x4F;
  pc.console.EndLine();
  EXPECT_EQ(pc.RowText(1), "");  // "top" scrolled away
  EXPECT_EQ(pc.RowText(24), "bottom");
  EXPECT_EQ(pc.RowText(25), "");
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(pc.Attr(c, 25), 0x4F) << c;
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.console.WhereRow(), 25);
}

TEST(TextConsoleOutput, EightyCharactersAndEndLineAdvanceTwoRows) {
  TestPc pc;
  pc.console.GoToCell(1, 3);
  pc.console.WriteText(std::string(80, 'x'));
  EXPECT_EQ(pc.console.WhereRow(), 4);
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  // The 80th character has already moved the cursor to row 4, so the line end adds a second step
  // to row 5 and leaves row 4 blank.
  pc.console.EndLine();
  EXPECT_EQ(pc.console.WhereRow(), 5);
}

TEST(TextConsoleOutput, TextWrapsAtWindowEdgeAndScrollsOnlyPastLastRow) {
  TestPc pc;
  pc.console.GoToCell(79, 24);
  pc.console.WriteText("abcd");
  EXPECT_EQ(pc.Row(24).substr(78), "ab");
  EXPECT_EQ(pc.RowText(25), "cd");
  EXPECT_EQ(pc.console.WhereColumn(), 3);
  pc.console.GoToCell(79, 25);
  pc.console.WriteText("ef");  // the window's last cell: scrolls
  // One scroll moves each row up by one: "ab" goes from 24 to 23 and "cd" from 25 to 24. "ef" was
  // written on row 25 before the scroll, so it lands beside "cd".
  EXPECT_EQ(pc.Row(23).substr(78), "ab");
  EXPECT_EQ(pc.Row(24).substr(0, 2), "cd");
  EXPECT_EQ(pc.Row(24).substr(78), "ef");
  EXPECT_EQ(pc.RowText(25), "");
}

TEST(TextConsoleGoToCell, PositionsOutsideTheWindowAreIgnored) {
  TestPc pc;
  pc.console.GoToCell(10, 5);
  // The first four pairs have one bad coordinate each. The cursor must not take over the good one
  // or be clamped to the edge.
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
    pc.console.GoToCell(c, r);
    EXPECT_EQ(pc.console.WhereColumn(), 10);
    EXPECT_EQ(pc.console.WhereRow(), 5);
  }
  pc.console.GoToCell(80, 25);
  EXPECT_EQ(pc.console.WhereColumn(), 80);
  EXPECT_EQ(pc.console.WhereRow(), 25);
}

TEST(TextConsoleClearScreen, FillsWindowInTextAttributeAndHomes) {
  TestPc pc;
  pc.console.WriteText("hello");
  pc.console.TextAttribute = 0x20;
  pc.console.GoToCell(30, 20);
  pc.console.ClearScreen();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(pc.Char(c, r), ' ');
      ASSERT_EQ(pc.Attr(c, r), 0x20);
    }
  // 80 x 25 cells of two bytes end at offset 4000, so 4001 is the attribute of the first cell past
  // the window.
  EXPECT_EQ(pc.machine.cell_memory().Read(4000 + 1), 0x07);  // past the window: untouched
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.console.WhereRow(), 1);
}

TEST(TextConsolePause, WaitsExactlyAndKeepsKeysQueued) {
  TestPc pc(Keys({"5:a", "7:b"}));
  pc.console.PauseMs(10);
  // The clock stands at exactly 10 ms although keys arrived at 5 and 7 ms: a key press does not
  // cut the pause short.
  EXPECT_EQ(pc.host.NowNs(), 10'000'000u);
  EXPECT_EQ(pc.machine.keyboard().size(), 2u);
  EXPECT_TRUE(pc.console.KeyWaiting());
  EXPECT_TRUE(pc.console.KeyWaiting());  // testing takes nothing
  EXPECT_EQ(pc.machine.keyboard().size(), 2u);
}

TEST(TextConsoleKeyWaiting, FalseUntilAKeyArrives) {
  TestPc pc(Keys({"100:x"}));
  EXPECT_FALSE(pc.console.KeyWaiting());
  // The key is due at 100 ms, so these two pauses test the last millisecond before it and the
  // moment itself.
  pc.console.PauseMs(99);
  EXPECT_FALSE(pc.console.KeyWaiting());
  pc.console.PauseMs(1);
  EXPECT_TRUE(pc.console.KeyWaiting());
}

// ReadLine: keys typed, the line it gives, and what the screen shows from
// column 1 of row 1 afterwards.
struct ReadLineCase {
  const char* name;
  const char* keys;  // one --key text at 0 ms
  const char* line;
  const char* echo;  // row 1, trailing blanks removed
};

class TextConsoleReadLine : public testing::TestWithParam<ReadLineCase> {};

TEST_P(TextConsoleReadLine, EditsAndEchoes) {
  const ReadLineCase& c = GetParam();
  // The doubled backslashes in the cases leave escapes such as \r as text for the key script to
  // decode. All keys are due at 0 ms, so the Enter is there without a wait.
  TestPc pc(Keys({(std::string("0:") + c.keys).c_str()}));
  EXPECT_EQ(pc.console.ReadLine(), c.line);
  EXPECT_EQ(pc.RowText(1), c.echo);
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.console.WhereRow(), 2);  // Enter echoes a line end
}

// Removed characters stay available by position, and typing replaces the one at its place. In
// BringBackAfterRetyping, "abcd" less three is "a", X takes the place of b, and Ctrl-F brings back
// c and d: "aXcd". Ctrl-D brings back one character, Ctrl-F the rest. The literal "a\x7F" "b" is
// split because b is a hex digit and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Edits, TextConsoleReadLine,
    testing::Values(ReadLineCase{"EnterAlone", "\\r", "", ""},
                    ReadLineCase{"Text", "hello\\r", "hello", "hello"},
                    ReadLineCase{"HighCodes", "\\x80\\xFF\\r", "\x80\xFF", "\x80\xFF"},
                    ReadLineCase{"BackspaceRemovesLast", "abc\\bd\\r", "abd", "abd"},
                    ReadLineCase{"CtrlSRemovesLast", "abc\\x13\\r", "ab", "ab"},
                    ReadLineCase{"BackspaceOnEmptyLine", "\\b\\ba\\r", "a", "a"},
                    ReadLineCase{"EscRemovesAll", "abc\\ex\\r", "x", "x"},
                    ReadLineCase{"CtrlARemovesAll", "abc\\x01\\r", "", ""},
                    ReadLineCase{"CtrlDBringsBackOne", "abc\\b\\b\\x04\\r", "ab", "ab"},
                    ReadLineCase{"CtrlFBringsBackAll", "abc\\e\\x06\\r", "abc", "abc"},
                    ReadLineCase{"BringBackAfterRetyping", "abcd\\b\\b\\bX\\x06\\r", "aXcd", "aXcd"},
                    ReadLineCase{"BringBackWithNothingRemoved", "ab\\x04\\x06\\r", "ab", "ab"},
                    ReadLineCase{"OtherControlsIgnored", "a\\x02\\x07\\x09\\x1A\\x7Fb\\r", "a\x7F" "b", "a\x7F" "b"}),
    [](const testing::TestParamInfo<ReadLineCase>& i) { return std::string(i.param.name); });

TEST(TextConsoleReadLine, TakesQueuedKeysFirstAndLeavesTheRest) {
  TestPc pc(Keys({"0:ab\\rcd", "50:\\r"}));
  pc.console.PauseMs(10);
  EXPECT_EQ(pc.console.ReadLine(), "ab");
  // The first line ends at its own Enter and leaves "cd" queued. The second call takes those two
  // and then has to wait until 50 ms.
  EXPECT_EQ(pc.now_ms(), 10u);  // ended by a queued Enter: no wait
  EXPECT_EQ(pc.console.ReadLine(), "cd");
  EXPECT_EQ(pc.now_ms(), 50u);  // waited for the Enter typed later
}

TEST(TextConsoleReadLine, ExtendedKeysAreIgnored) {
  std::vector<ScriptedKey> keys = {{0, KeyEvent::Code('a')}, {0, KeyEvent::Extended(0x4B)},
                                   {0, KeyEvent::Code('b')}, {0, KeyEvent::Code(13)}};
  TestPc pc(keys);
  EXPECT_EQ(pc.console.ReadLine(), "ab");
}

TEST(TextConsoleReadLine, HoldsAtMost126Characters) {
  std::string typed(130, 'x');
  typed[125] = 'L';  // the last one kept
  typed[126] = 'M';
  TestPc pc(Keys({("0:" + typed + "\\r").c_str()}));
  const std::string line = pc.console.ReadLine();
  ASSERT_EQ(line.size(), 126u);
  EXPECT_EQ(line.back(), 'L');
  // Characters beyond the limit are not echoed either: with all 130 shown, row 2 would hold 50.
  EXPECT_EQ(pc.RowText(2).size(), 46u);  // the echo wrapped: 80 + 46
  EXPECT_EQ(pc.Char(46, 2), 'L');
}

TEST(TextConsoleReadLine, AnEnterAfterALongQueueStillEndsTheLine) {
  // 1,100 letters wait in the queue before the line input starts, and the
  // Enter typed after them: the line keeps its first 126, the Enter ends it.
  TestPc pc(Keys({("0:" + std::string(1'100, 'p')).c_str(), "6000:\\r"}));
  pc.console.PauseMs(7000);
  EXPECT_EQ(pc.machine.keyboard().size(), 1'101u);
  // The 974 letters past the limit are taken from the queue and dropped. If input stopped reading
  // at a full line, the Enter behind them would never be reached.
  EXPECT_EQ(pc.console.ReadLine(), std::string(126, 'p'));
  EXPECT_EQ(pc.now_ms(), 7000u) << "every key was queued: no wait";
  EXPECT_FALSE(pc.machine.keyboard().Waiting());
}

TEST(TextConsoleReadLine, EraseEchoStopsAtFirstColumnAfterAWrap) {
  // 81 characters wrap to row 2; erasing two goes back over column 1 of row 2
  // without moving up, as the backspace code never passes the first column.
  TestPc pc(Keys({("0:" + std::string(81, 'y') + "\\b\\b\\r").c_str()}));
  EXPECT_EQ(pc.console.ReadLine(), std::string(79, 'y'));
  // The line and its echo differ here. The first erase clears column 1 of row 2, and the second
  // shortens the line to 79 but cannot reach row 1, which keeps its 80 characters.
  EXPECT_EQ(pc.RowText(1), std::string(80, 'y'));
  EXPECT_EQ(pc.RowText(2), "");
}

// SelectTextMode: the mode asked for, the mode set, the rows and ConsoleMode.
struct ModeCase {
  std::uint16_t asked;
  std::uint8_t bios_mode;
  int columns, rows;
  std::uint16_t console_mode;
};

class TextConsoleSelectTextMode : public testing::TestWithParam<ModeCase> {};

TEST_P(TextConsoleSelectTextMode, SetsModeMeasuresWindowAndResetsAttribute) {
  const ModeCase& c = GetParam();
  TestPc pc;
  pc.console.WriteText("gone");
  // Text and a changed attribute are put in place first, so the checks below show that the mode
  // set clears both.
  pc.console.TextAttribute = 0x4F;
  pc.console.SelectTextMode(c.asked);
  EXPECT_EQ(pc.machine.video_bios().mode(), c.bios_mode);
  EXPECT_EQ(pc.console.WindowColumns(), c.columns);
  EXPECT_EQ(pc.console.WindowRows(), c.rows);
  EXPECT_EQ(pc.console.ConsoleMode, c.console_mode);
  EXPECT_EQ(pc.console.TextAttribute, pc.console.StartupAttribute);
  EXPECT_EQ(pc.RowText(1), "");
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.console.WhereRow(), 1);
}

// Adding 256 asks for 50 rows and is kept in ConsoleMode, so 3 + 256 gives 259. Modes 4 and 0x13
// are not text modes and fall back to 3, but the request for 50 rows survives: 0x13 + 256 also
// gives 259.
INSTANTIATE_TEST_SUITE_P(Modes, TextConsoleSelectTextMode,
                         testing::Values(ModeCase{3, 3, 80, 25, 3}, ModeCase{3 + 256, 3, 80, 50, 259},
                                         ModeCase{2, 2, 80, 25, 2}, ModeCase{1, 1, 40, 25, 1},
                                         ModeCase{0 + 256, 0, 40, 50, 256}, ModeCase{7, 7, 80, 25, 7},
                                         ModeCase{4, 3, 80, 25, 3}, ModeCase{0x13 + 256, 3, 80, 50, 259}));

TEST(TextConsoleWindow, ModeSetAroundTheConsoleKeepsFiftyRowWindow) {
  TestPc pc;
  pc.console.SelectTextMode(3 + 256);
  Registers r;
  r.SetAH(0x00);
  r.SetAL(0x03);
  // This sets mode 3 through the BIOS interrupt without telling the console. The BIOS goes back to
  // 25 rows while the console keeps the window it measured in SelectTextMode.
  pc.machine.Intr(0x10, r);
  EXPECT_EQ(pc.console.WindowRows(), 50);
  EXPECT_EQ(pc.machine.video_bios().rows(), 25);
  pc.console.GoToCell(1, 40);  // accepted: off the visible page
  EXPECT_EQ(pc.console.WhereRow(), 40);
  pc.console.WriteText("below");
  EXPECT_EQ(pc.RowText(40), "below");
  pc.console.GoToCell(1, 25);
  // If the console followed the BIOS's 25 rows, this line end would scroll. With its own 50 rows
  // the cursor just moves down and "below" stays on row 40.
  pc.console.EndLine();  // nothing scrolls before row 50
  EXPECT_EQ(pc.RowText(40), "below");
}

TEST(TextConsoleErrors, NoneReportedUnlessRaised) {
  TestPc pc;
  pc.console.WriteText("x");
  EXPECT_EQ(pc.console.IoResult(), 0);
  pc.console.CheckIoResult();  // returns
  // RaiseError only records the code and returns. The CheckIoResult that follows is what throws
  // ProgramExit with it.
  pc.console.RaiseError(101);
  try {
    pc.console.CheckIoResult();
    FAIL() << "an error must end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 101);
  }
}

TEST(TextConsoleTerminate, EndsWithCodeAndLeavesScreen) {
  TestPc pc;
  pc.console.WriteText("stays");
  try {
    pc.console.Terminate(7);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 7);
  }
  EXPECT_EQ(pc.RowText(1), "stays");
  // The console installs a break handler on the keyboard and has to take it off when it ends, or a
  // later break would still call into it.
  EXPECT_FALSE(pc.machine.keyboard().break_handler);  // the break vector is DOS's again
}

// Ctrl-Break: noted while BreakKeyOn, acted on at the next write or key read.
TEST(TextConsoleBreak, NotedBreakActsAtNextWrite) {
  TestPc pc(Keys({"5:z\\x03"}));
  pc.console.PauseMs(10);
  pc.console.BreakKeyOn = false;  // switching off later does not forget it
  // The break is noted when it arrives and takes no place in the queue, so only the 'z' is
  // waiting.
  EXPECT_EQ(pc.machine.keyboard().size(), 1u);
  try {
    pc.console.WriteText("ab");
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  // The pending break does not suppress the write: "ab" is shown first, then ^C and a line end,
  // and the exit code is 255.
  EXPECT_EQ(pc.RowText(1), "ab^C");
  EXPECT_EQ(pc.console.WhereRow(), 2);
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.machine.keyboard().size(), 0u);  // the queue was emptied
}

TEST(TextConsoleBreak, NotedBreakActsAtKeyRead) {
  TestPc pc(Keys({"0:a\\x03"}));
  // The break is acted on before a key is taken, so the 'a' ahead of it is neither echoed nor
  // returned.
  EXPECT_THROW(pc.console.ReadLine(), ProgramExit);
  EXPECT_EQ(pc.RowText(1), "^C");  // the 'a' was flushed unread
}

TEST(TextConsoleBreak, BreakWhileOffIsNotNoted) {
  TestPc pc(Keys({"5:\\x03", "6:\\r"}));
  pc.console.BreakKeyOn = false;
  pc.console.PauseMs(10);
  // Switching the flag back on does not revive the break that came at 5 ms. The Enter from 6 ms is
  // still queued, so ReadLine returns an empty line instead of throwing.
  pc.console.BreakKeyOn = true;
  pc.console.WriteText("ok");
  EXPECT_EQ(pc.console.ReadLine(), "");
  EXPECT_EQ(pc.RowText(1), "ok");
}

}  // namespace
}  // namespace vif::test
