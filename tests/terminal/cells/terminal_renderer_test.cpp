#include "terminal/cells/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/renderer_test_support.h"

namespace vif {
namespace {

using namespace test;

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

}  // namespace
}  // namespace vif
