/*
 * Plays the show on the simulated PC of TestPc with scripted keys, then checks the screen, the
 * video BIOS state and the exit code. A key script entry gives the virtual millisecond and then
 * the keys that arrive at it. The RunIntro tests go through Play, which turns the exception that
 * ends the program into its exit code. The ScreenMode tests call the mode and cursor routines
 * directly and compare what the BIOS holds with what the console believes.
 */
#include "show/intro/run_intro.h"

#include <gtest/gtest.h>

#include "show/intro/screen_mode.h"
#include "test_pc.h"

namespace vif::test {
namespace {

// Runs the show to its end on `pc`; gives the exit code.
int Play(TestPc& pc) {
  // RunIntro ends by throwing ProgramExit even when all went well, with code 0, so the catch is
  // the one path that yields a value.
  try {
    RunIntro(pc.show);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

constexpr const char* kStartupLine = "LoaD uP oN DRuGZ aN' KiLL YouR FRieNDZ...\"";

TEST(RunIntroStart, StartupLineAtTheDosCursorInTheColourFoundThere) {
  PowerOnState dos;
  // PowerOnState counts from 0, while Row, Attr and Char count from 1. Column 4 and row 7 are
  // therefore column 5 of row 8 below, and the 42 characters fill columns 5 to 46.
  dos.cursor_column = 4;
  dos.cursor_row = 7;
  dos.fill_attribute = 0x1E;
  TestPc pc(Keys({"0:\\x03"}), dos);  // stop right after the line
  EXPECT_EQ(Play(pc), 255);
  EXPECT_EQ(std::string(kStartupLine).size(), 42u);
  EXPECT_EQ(pc.Row(8).substr(4, 44), std::string(kStartupLine) + "^C");
  for (int c = 5; c <= 46; ++c) EXPECT_EQ(pc.Attr(c, 8), 0x1E) << c;
  EXPECT_EQ(pc.machine.video_bios().mode_sets(), 1u);  // still the screen DOS left
  EXPECT_FALSE(pc.machine.video_bios().cursor_visible());
  EXPECT_EQ(pc.now_ms(), 0u);
}

TEST(RunIntroBreak, BreakDuringTheFadeEndsAtTheTopLeftBlock) {
  // The key falls inside the first fade but takes effect only at the next console write, the block
  // in the tall mode. That is why the block stands on the screen with "^C" right after it.
  TestPc pc(Keys({"40:\\x03"}));
  EXPECT_EQ(Play(pc), 255);
  EXPECT_EQ(pc.machine.video_bios().rows(), 50);  // the tall mode stays as it is
  EXPECT_EQ(pc.Char(1, 1), 219);
  EXPECT_EQ(pc.Attr(1, 1), 15);
  EXPECT_EQ(pc.Row(1).substr(1, 2), "^C");
  EXPECT_EQ(pc.console.WhereRow(), 2);
  EXPECT_FALSE(pc.machine.video_bios().cursor_visible());
}

TEST(RunIntroBreak, BreakAfterTheSwitchToTallModeChangesNothing) {
  // By 3000 ms the tall mode has turned BreakKeyOn off, so Ctrl-C no longer ends the program and
  // Enter brings the normal exit code 0.
  TestPc pc(Keys({"3000:\\x03", "3001:\\r"}));
  EXPECT_EQ(Play(pc), 0);
  EXPECT_TRUE(pc.machine.video_bios().cursor_visible());
}

TEST(RunIntroEnd, ErrorReportedByTheConsoleEndsTheShowWithItsNumber) {
  TestPc pc(Keys({"0:\\r"}));
  // The error is pending before the show starts, yet the start-up line still appears whole,
  // because the error ends the program only after a write.
  pc.console.RaiseError(5);
  EXPECT_EQ(Play(pc), 5);
  EXPECT_EQ(pc.RowText(1), kStartupLine);  // right after the first write
}

TEST(RunIntroEnd, EndsInStandardModeWithCursorShownAndExitCodeZero) {
  TestPc pc(Keys({"0:\\r"}));
  EXPECT_EQ(Play(pc), 0);
  EXPECT_EQ(pc.machine.video_bios().rows(), 25);
  EXPECT_EQ(pc.console.WindowRows(), 50);  // the console was not told of the last mode set
  EXPECT_TRUE(pc.machine.video_bios().cursor_visible());
  EXPECT_EQ(pc.machine.video_bios().cursor_start(), 6);
  EXPECT_EQ(pc.machine.video_bios().cursor_end(), 7);
  EXPECT_EQ(pc.machine.video_bios().mode_sets(), 3u);  // power-on, tall, standard
}

TEST(ScreenMode, CursorRoutinesShareOneRegisterRecord) {
  TestPc pc;
  pc.show.VideoRegisters.BX = 0x1234;  // other fields keep what they hold
  HideCursor(pc.show);
  EXPECT_FALSE(pc.machine.video_bios().cursor_visible());
  EXPECT_EQ(pc.show.VideoRegisters.AH(), 0x01);
  EXPECT_EQ(pc.show.VideoRegisters.CX, 0x2000);
  EXPECT_EQ(pc.show.VideoRegisters.BX, 0x1234);
  HideCursor(pc.show);
  EXPECT_FALSE(pc.machine.video_bios().cursor_visible());
  ShowCursor(pc.show);
  EXPECT_EQ(pc.show.VideoRegisters.CX, 0x0607);
  EXPECT_EQ(pc.machine.video_bios().cursor_start(), 6);
  EXPECT_EQ(pc.machine.video_bios().cursor_end(), 7);
}

TEST(ScreenMode, TallModeKeepsTheStartModeAndStopsNotingBreak) {
  struct Case {
    std::uint8_t start_mode;
    bool start_tall;
    std::uint8_t mode;
    int columns;
  };
  // The cases cover a start that is already tall, a 40-column mode and the monochrome mode 7. Each
  // must keep its own mode number and width and still get 50 rows.
  for (const Case& c : {Case{3, false, 3, 80}, Case{3, true, 3, 80}, Case{2, false, 2, 80}, Case{1, false, 1, 40},
                        Case{7, false, 7, 80}}) {
    PowerOnState dos;
    dos.video_mode = c.start_mode;
    dos.font_8x8 = c.start_tall;
    TestPc pc({}, dos);
    // An attribute unlike the start-up one, so that the reset by the mode switch can be seen.
    pc.console.TextAttribute = 0x4F;
    EnterTallTextMode(pc.show);
    EXPECT_EQ(pc.machine.video_bios().mode(), c.mode);
    EXPECT_EQ(pc.console.WindowColumns(), c.columns);
    EXPECT_EQ(pc.console.WindowRows(), 50);
    // The console marks the 8x8 font by adding 256 to the mode number, so mode 3 becomes 259.
    EXPECT_EQ(pc.console.ConsoleMode, c.mode + 256);
    EXPECT_EQ(pc.console.TextAttribute, pc.console.StartupAttribute);
    EXPECT_FALSE(pc.console.BreakKeyOn);
    EXPECT_TRUE(pc.machine.video_bios().cursor_visible());
  }
}

TEST(ScreenMode, StandardModeGoesAroundTheConsole) {
  TestPc pc;
  EnterTallTextMode(pc.show);
  pc.console.TextAttribute = 15;
  // Row 30 exists only on the tall screen. Finding it blank at the end shows that the mode set
  // also clears cells below the 25 rows it displays.
  pc.console.GoToCell(5, 30);
  pc.console.WriteText("x");
  EnterStandardTextMode(pc.show);
  EXPECT_EQ(pc.machine.video_bios().rows(), 25);
  EXPECT_EQ(pc.console.WindowRows(), 50);
  EXPECT_EQ(pc.console.ConsoleMode, 259);
  EXPECT_EQ(pc.console.TextAttribute, 15);
  EXPECT_EQ(pc.console.WhereColumn(), 1);  // the BIOS homed the cursor
  EXPECT_EQ(pc.console.WhereRow(), 1);
  EXPECT_EQ(pc.Char(5, 30), ' ');  // blanked by the mode set
}

}  // namespace
}  // namespace vif::test
