#include "render/vga_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace vif::test {
namespace {

template <std::size_t H>
bool Blank(const std::array<std::uint8_t, H>& g) {
  return std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0; });
}

// Glyphs as the IBM ROMs hold them, a byte a scan line from the top.
struct RomRows {
  int height;  // 16: the VGA's 8x16; 8: the 8x8 of the 8-line modes
  int code;
  std::vector<std::uint8_t> lines;
};

TEST(VgaFont, GlyphsAreTheIbmRomsLineForLine) {
  const RomRows cases[] = {
      {16, 'A', {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
      // The serifed T of the closing page's capitals.
      {16, 'T', {0x00, 0x00, 0x7E, 0x7E, 0x5A, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x00, 0x00, 0x00, 0x00}},
      // The light shade: one dot in four, in staggered rows.
      {16, 0xB0, {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
      // The horizontal box line on the cell's eighth line, the half blocks
      // split 7/9.
      {16, 0xC4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {16, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {16, 0xDC, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {8, 'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
      // The dollar of the logo page.
      {8, '$', {0x30, 0x7C, 0xC0, 0x78, 0x0C, 0xF8, 0x30, 0x00}},
      {8, 'T', {0xFC, 0xB4, 0x30, 0x30, 0x30, 0x30, 0x78, 0x00}},
      {8, 0xB0, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
      {8, 0xC4, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
      {8, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      // The triangle and the identity sign, which the console fonts lacked.
      {8, 0x10, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},
      {8, 0xF0, {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00}},
  };
  for (const RomRows& c : cases) {
    SCOPED_TRACE(testing::Message() << "8x" << c.height << " code 0x" << std::hex << c.code);
    const std::vector<std::uint8_t> lines =
        c.height == 16 ? std::vector<std::uint8_t>(kFont8x16[c.code].begin(), kFont8x16[c.code].end())
                       : std::vector<std::uint8_t>(kFont8x8[c.code].begin(), kFont8x8[c.code].end());
    EXPECT_EQ(lines, c.lines);
  }
}

// The codes of each glyph a font draws more than once.
template <std::size_t H>
std::vector<std::vector<int>> SharedGlyphs(const std::array<std::array<std::uint8_t, H>, 256>& font) {
  std::map<std::array<std::uint8_t, H>, std::vector<int>> codes_of;
  for (int code = 0; code < 256; ++code) codes_of[font[code]].push_back(code);
  std::vector<std::vector<int>> shared;
  for (const auto& [glyph, codes] : codes_of)
    if (codes.size() > 1) shared.push_back(codes);
  return shared;
}

TEST(VgaFont, EveryCodeHasAGlyphOfItsOwnButTheThreeBlanks) {
  // In both ROMs 0, the space and 255 are blank, and no other two codes
  // share a glyph: a font that drew one character with another's (double
  // box lines as single ones) would show a wrong picture.
  const std::vector<std::vector<int>> blanks = {{0, 32, 255}};
  EXPECT_EQ(SharedGlyphs(kFont8x16), blanks);
  EXPECT_EQ(SharedGlyphs(kFont8x8), blanks);
  EXPECT_TRUE(Blank(kFont8x16[0]));
  EXPECT_TRUE(Blank(kFont8x8[0]));
  // The full block fills the cell: the glyphs' lines are the cell's.
  EXPECT_TRUE(std::all_of(kFont8x16[0xDB].begin(), kFont8x16[0xDB].end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::all_of(kFont8x8[0xDB].begin(), kFont8x8[0xDB].end(), [](std::uint8_t b) { return b == 0xFF; }));
}

}  // namespace
}  // namespace vif::test
