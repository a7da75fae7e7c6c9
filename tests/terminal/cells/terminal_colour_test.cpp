/*
 * Checks how DAC colours are matched to the 256-colour and 16-colour palettes, first through the
 * matching functions alone, then through the escape sequences a renderer sends at each depth.
 */
#include "terminal/cells/terminal_colour.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "terminal/renderer_test_support.h"

namespace vif {
namespace {

using namespace test;

TEST(TerminalRenderer, MapsTheVgaColoursToTheNearestOf256And16) {
  struct Case {
    int colour;
    int xterm256;
    int ansi16;
  };
  // The 16-colour numbers differ from the VGA ones because red and blue swap bits: VGA blue is 1,
  // ANSI blue is 4.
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
  // Ramp entry 232 + n has level 8 + 10n, so 0x80 (128) is n = 12, entry 244.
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
    // Only the DAC entry changes, not the cell. The cursor steps back over the Y, and the yellow
    // foreground, still in force, is not sent again.
    f.colours[1] = {63, 63, 63};
    r.Show(f);
    EXPECT_EQ(out.Take(), std::string("\b") + second);
  }
}

}  // namespace
}  // namespace vif
