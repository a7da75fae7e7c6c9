/*
 * Checks that a guard passes frames on to a renderer while the terminal is large enough, and
 * otherwise holds them back and prints a one-line notice. The renderer and the guard write to
 * separate captures, so a drawn frame can be told from a notice meant for the terminal alone.
 * Frames arrive through Show, while Redraw brings the terminal's size and can start or end the
 * holding.
 */
#include "terminal/cells/size_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "display/dac_palette.h"

namespace vif {
namespace {

struct Captured : TerminalOutput {
  std::string bytes;
  void Write(std::string_view b, std::uint64_t) override { bytes += b; }
  // Leaves the capture empty, so the next expectation sees only what was written after this call.
  std::string Take() { return std::exchange(bytes, {}); }
};

Frame Screen(int rows, std::uint64_t time_ns, const std::string& text) {
  Frame f;
  f.rows = rows;
  f.font_height = rows == 50 ? 8 : 16;
  f.mode_sets = 2;
  f.time_ns = time_ns;
  // A cell is two bytes, character then attribute: cell 3 is at bytes 6 and 7.
  for (int i = 0; i < f.columns * rows; ++i) {
    f.cells[i * 2] = ' ';
    f.cells[i * 2 + 1] = 0x07;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    f.cells[i * 2] = static_cast<std::uint8_t>(text[i]);
    f.cells[i * 2 + 1] = 0x0F;
  }
  for (int n = 0; n < 16; ++n) f.colours[n] = DacPalette::Default()[kColourToDacEntry[n]];
  return f;
}

// Members are initialised in the order declared, so the captures must stay above the renderer and
// the guard that are given them.
struct Guarded {
  Captured show;      // what the renderer writes: the terminal and its recording
  Captured terminal;  // the terminal alone
  TerminalRenderer renderer{show, [] {
                              TerminalRendererOptions o;
                              o.terminal.columns = 80;
                              o.terminal.rows = 50;
                              return o;
                            }()};
  SizeGuard guard{renderer, terminal, 80, 50};
};

TEST(SizeGuard, DrawsWhatFitsAndSaysSoInOneLineWhenTheTerminalIsTooSmall) {
  Guarded g;
  g.guard.Show(Screen(50, 1, "TALL"));
  EXPECT_NE(g.show.Take().find("TALL"), std::string::npos);

  // Made smaller than the screen: one line that fits, on the terminal alone.
  g.guard.Redraw(60, 20, Screen(50, 1, "TALL"), 2);
  EXPECT_TRUE(g.guard.holding());
  const std::string said = g.terminal.Take();
  // The 6 skips the hide-cursor sequence itself. The rest is compared whole, so nothing may follow
  // the notice.
  const std::string line = said.substr(said.find("\x1b[?25l") + 6);
  EXPECT_EQ(said.substr(0, 3), "\x1b[0") << "in the terminal's own colours";
  EXPECT_NE(said.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(line, "the show needs 80x50, not 60x20: enlarge it or use --window");
  // The notice is exactly 59 characters, one less than the 60 columns.
  EXPECT_LE(line.size(), 59u);
  EXPECT_EQ(g.show.Take(), "") << "nothing of the show, and nothing recorded";

  // The show goes on unseen; a frame that fits is drawn again at once, whole.
  g.guard.Show(Screen(50, 3, "STILL TALL"));
  EXPECT_EQ(g.show.Take(), "");
  EXPECT_EQ(g.terminal.Take(), "") << "said once, not every frame";
  g.guard.Show(Screen(25, 4, "STANDARD"));  // 80x25 does not fit 60x20 either
  EXPECT_NE(g.terminal.Take().find("needs 80x25"), std::string::npos);

  g.guard.Redraw(80, 50, Screen(25, 4, "STANDARD"), 5);
  EXPECT_FALSE(g.guard.holding());
  const std::string drawn = g.show.Take();
  EXPECT_NE(drawn.find("\x1b[2J"), std::string::npos) << "from a cleared screen";
  EXPECT_NE(drawn.find("STANDARD"), std::string::npos);
}

// Ten rows are too few for the 50-row frame at any width. At 8 columns the notice may take 7
// characters, but not none.
TEST(SizeGuard, ANarrowTerminalGetsTheLineCutToItsWidth) {
  for (int width : {40, 20, 8}) {
    Guarded g;
    g.guard.Redraw(width, 10, Screen(50, 1, "x"), 1);
    const std::string said = g.terminal.Take();
    const std::string line = said.substr(said.find("\x1b[?25l") + 6);
    EXPECT_LE(static_cast<int>(line.size()), width - 1) << line;
    EXPECT_FALSE(line.empty());
  }
}

// The size fits here, so unlike a terminal that is too small, Hold must silence frames and beeps
// without any notice.
TEST(SizeGuard, HeldForTheShellNothingIsDrawnUntilTheNextRedraw) {
  Guarded g;
  g.guard.Show(Screen(50, 1, "A"));
  g.show.Take();
  g.guard.Hold();  // continued in the background: the terminal is the shell's
  g.guard.Show(Screen(50, 2, "B"));
  g.guard.Beep(2);
  EXPECT_EQ(g.show.Take(), "");
  EXPECT_EQ(g.terminal.Take(), "");
  g.guard.Redraw(80, 50, Screen(50, 2, "B"), 3);
  EXPECT_NE(g.show.Take().find('B'), std::string::npos);
}

}  // namespace
}  // namespace vif
