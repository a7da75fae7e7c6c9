#include "render/vga_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace vif::test {
namespace {

template <std::size_t H>
bool Blank(const std::array<std::uint8_t, H>& g) {
  return std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0; });
}

// How many top lines of a block glyph are fully lit.
template <std::size_t H>
int LitTopLines(const std::array<std::uint8_t, H>& g) {
  int n = 0;
  while (n < static_cast<int>(H) && g[n] == 0xFF) ++n;
  return n;
}

TEST(VgaFont, BlanksBlocksAndEveryOtherGlyphAsTheConsoleFontsDrawThem) {
  for (const int code : {0, 32, 255}) {
    EXPECT_TRUE(Blank(kFont8x16[code])) << code;
    EXPECT_TRUE(Blank(kFont8x8[code])) << code;
  }
  EXPECT_EQ(LitTopLines(kFont8x16[0xDB]), 16);
  EXPECT_EQ(LitTopLines(kFont8x8[0xDB]), 8);
  // The half blocks: default8x16 splits them 7/9, the 8x8 font 4/4; the
  // two halves of each font add up to the whole cell.
  EXPECT_EQ(LitTopLines(kFont8x16[0xDF]), 7);
  EXPECT_EQ(LitTopLines(kFont8x8[0xDF]), 4);
  for (int line = 0; line < 16; ++line) EXPECT_EQ(kFont8x16[0xDF][line] ^ kFont8x16[0xDC][line], 0xFF) << line;
  for (int line = 0; line < 8; ++line) EXPECT_EQ(kFont8x8[0xDF][line] ^ kFont8x8[0xDC][line], 0xFF) << line;

  // Every other code has a glyph of its own, in both fonts.
  std::set<std::array<std::uint8_t, 16>> seen16;
  std::set<std::array<std::uint8_t, 8>> seen8;
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    EXPECT_FALSE(Blank(kFont8x16[code])) << code;
    EXPECT_FALSE(Blank(kFont8x8[code])) << code;
    seen16.insert(kFont8x16[code]);
    seen8.insert(kFont8x8[code]);
  }
  // No two codes share a glyph: a font that draws a character with another's
  // glyph (double box lines as single ones) would show a wrong picture.
  EXPECT_EQ(seen16.size(), 253u);
  EXPECT_EQ(seen8.size(), 253u);
}

TEST(VgaFont, TheEightLineFontsMissingAndStandInGlyphsAreThePcsOwnDesigns) {
  // Missing from Uni2-VGA8: the right-pointing triangle and the identity sign.
  const std::array<std::uint8_t, 8> triangle = {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00};
  EXPECT_EQ(kFont8x8[0x10], triangle);
  const std::array<std::uint8_t, 8> identity = {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00};
  EXPECT_EQ(kFont8x8[0xF0], identity);
  // Drawn there with another's glyph: the double horizontal line (two lines,
  // not the single line of 0xC4) and the up triangle (not the arrow of 0x18).
  const std::array<std::uint8_t, 8> double_line = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
  EXPECT_EQ(kFont8x8[0xCD], double_line);
  const std::array<std::uint8_t, 8> up_triangle = {0x00, 0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(kFont8x8[0x1E], up_triangle);
}

}  // namespace
}  // namespace vif::test
