#include "render/rasteriser.h"

#include <gtest/gtest.h>

#include <string>

#include "display/cell_look.h"
#include "display/input_status.h"
#include "render/vga_font.h"
#include "test_pc.h"

namespace vif::test {
namespace {

// Moments by the blink counter: characters show while bit 4 of the frame
// count is set, the cursor while bit 3 is.
constexpr std::uint64_t AtFrame(std::uint64_t n) { return n * InputStatus::kFrameNs + InputStatus::kFrameNs / 2; }
constexpr std::uint64_t kAllOff = AtFrame(0);
constexpr std::uint64_t kCursorOnly = AtFrame(8);
constexpr std::uint64_t kCharactersOnly = AtFrame(16);
constexpr std::uint64_t kAllOn = AtFrame(24);

Frame Screen(int rows) {
  Frame f;
  f.rows = rows;
  f.font_height = 400 / rows;
  for (int i = 0; i < f.columns * rows; ++i) {
    f.cells[i * 2] = ' ';
    f.cells[i * 2 + 1] = 0x07;
  }
  for (int i = 0; i < 16; ++i) f.colours[i] = DacPalette::Default()[kColourToDacEntry[i]];
  f.cursor_visible = false;
  return f;
}

void Put(Frame& f, int column, int row, std::uint8_t code, std::uint8_t attribute) {
  f.cells[(row * f.columns + column) * 2] = code;
  f.cells[(row * f.columns + column) * 2 + 1] = attribute;
}

Picture Draw(const Frame& f, std::uint64_t time_ns) {
  Picture p;
  RasteriseFrame(f, time_ns, p);
  return p;
}

// One scan line of a cell's 9 dots: '#' where the pixel is `ink`, '.' elsewhere.
std::string Dots(const Picture& p, const Frame& f, int column, int row, int line, Rgb8 ink) {
  std::string s;
  for (int x = 0; x < 9; ++x) s.push_back(p.at(column * 9 + x, row * f.font_height + line) == ink ? '#' : '.');
  return s;
}

// What the font says the 9 dots of a line are.
std::string FontDots(int code, int line, int font_height) {
  const std::uint8_t bits = font_height == 8 ? kFont8x8[code][line] : kFont8x16[code][line];
  std::string s;
  for (int x = 0; x < 8; ++x) s.push_back((bits >> (7 - x) & 1) ? '#' : '.');
  const bool line_graphics = code >= 0xC0 && code <= 0xDF;
  s.push_back(line_graphics && (bits & 1) ? '#' : '.');
  return s;
}

const Rgb8 kWhite{255, 255, 255};
const Rgb8 kBlack{0, 0, 0};

TEST(RasteriseFrame, AHorizontalLineRunsThroughTheNinthDotButALetterStopsAtTheEighth) {
  // The underline reaches the eighth dot as the box line does, on another
  // line of the cell; only the box line (0xC4, of the line-graphics codes)
  // gets the ninth.
  for (const int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    Frame f = Screen(rows);
    Put(f, 0, 0, 0xC4, 0x0F);  // ─
    Put(f, 1, 0, 0xC4, 0x0F);
    Put(f, 2, 0, '_', 0x0F);
    Put(f, 3, 0, 'M', 0x0F);
    const Picture p = Draw(f, kAllOn);
    int bar = -1, underline = -1;
    for (int line = 0; line < f.font_height; ++line) {
      if (FontDots(0xC4, line, f.font_height) == "#########") bar = line;
      if (FontDots('_', line, f.font_height) == "########.") underline = line;
    }
    ASSERT_GE(bar, 0);
    ASSERT_GE(underline, 0);
    EXPECT_EQ(Dots(p, f, 0, 0, bar, kWhite) + Dots(p, f, 1, 0, bar, kWhite), std::string(18, '#'));
    EXPECT_EQ(Dots(p, f, 2, 0, underline, kWhite), "########.");
    for (int line = 0; line < f.font_height; ++line) {
      EXPECT_EQ(p.at(2 * 9 + 8, line), kBlack) << "ninth dot of _, line " << line;
      EXPECT_EQ(p.at(3 * 9 + 8, line), kBlack) << "ninth dot of M, line " << line;
    }
  }
}

TEST(RasteriseFrame, EveryCodeInBothModesShowsItsFontGlyphWithTheNinthDotRule) {
  for (const int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    Frame f = Screen(rows);
    for (int code = 0; code < 256; ++code) Put(f, code % 80, code / 80 * 2, static_cast<std::uint8_t>(code), 0x0F);
    const Picture p = Draw(f, kAllOn);
    for (int code = 0; code < 256; ++code)
      for (int line = 0; line < f.font_height; ++line)
        ASSERT_EQ(Dots(p, f, code % 80, code / 80 * 2, line, kWhite), FontDots(code, line, f.font_height))
            << "code " << code << " line " << line;
    // Rows between them stay black: the cells are blanks.
    for (int line = 0; line < f.font_height; ++line) EXPECT_EQ(Dots(p, f, 5, 1, line, kBlack), "#########");
  }
}

TEST(RasteriseFrame, ColoursComeThroughTheDacScaledToEightBits) {
  Frame f = Screen(50);
  Put(f, 10, 10, 0xDF, 0x1E);  // upper half block: yellow over blue
  // Halfway through a fade: yellow and blue as the DAC holds them now.
  f.colours[14] = DacColour{21, 42, 0};
  f.colours[1] = DacColour{0, 0, 10};
  const Picture p = Draw(f, kAllOn);
  EXPECT_EQ(p.at(10 * 9, 10 * 8), (Rgb8{85, 170, 0}));
  EXPECT_EQ(p.at(10 * 9 + 8, 10 * 8), (Rgb8{85, 170, 0}));  // a block's ninth dot
  EXPECT_EQ(p.at(10 * 9, 10 * 8 + 7), (Rgb8{0, 0, 40}));
  // At full strength the 6-bit 63 is 8-bit 255, and colour 6 is brown.
  EXPECT_EQ(Dac6To8(63), 255);
  Frame g = Screen(25);
  Put(g, 0, 0, 0xDB, 0x06);
  EXPECT_EQ(Draw(g, kAllOn).at(0, 0), (Rgb8{170, 85, 0}));
}

TEST(RasteriseFrame, BlinkingCharactersShowOnlyTheirBackgroundInTheOffPhase) {
  Frame f = Screen(25);
  Put(f, 0, 0, 0xDB, 0xCF);  // blinking white block on red: bit 7 blinks, bits 4-6 give red
  Put(f, 1, 0, 0xDB, 0x4F);  // the same, not blinking
  const Rgb8 red = ColourOf(f, 4);
  for (const std::uint64_t t : {kCharactersOnly, kAllOn}) {
    const Picture p = Draw(f, t);
    EXPECT_EQ(Dots(p, f, 0, 0, 5, kWhite), "#########");
    EXPECT_EQ(Dots(p, f, 1, 0, 5, kWhite), "#########");
  }
  for (const std::uint64_t t : {kAllOff, kCursorOnly}) {
    const Picture p = Draw(f, t);
    for (int line = 0; line < 16; ++line) EXPECT_EQ(Dots(p, f, 0, 0, line, red), "#########") << line;
    EXPECT_EQ(Dots(p, f, 1, 0, 5, kWhite), "#########");
  }
}

// The cursor as the machine leaves it, drawn on a blank cell in yellow on red.
struct CursorCase {
  bool tall;
  std::uint16_t cx;  // the shape given to the BIOS: CH first line, CL last
  int first, last;   // the scan lines drawn, or first > last for none
};

TEST(RasteriseFrame, TheCursorShowsOnTheScanLinesTheBiosGaveItInEachMode) {
  const CursorCase cases[] = {
      {false, 0x0607, 13, 14},  // the usual underline, fitted to 16 lines
      {true, 0x0607, 6, 7},     // the same in 8-line cells
      {false, 0x0007, 0, 15},   // full block
      {true, 0x0007, 0, 7},
      {false, 0x0407, 8, 15},  // half block
      {false, 0x2607, 1, 0},   // bit 5: no cursor
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.tall ? "80x50 " : "80x25 ") << std::hex << c.cx);
    TestPc pc({}, c.tall ? TallScreen() : PowerOnState{});
    pc.console.GoToCell(3, 2);
    pc.console.TextAttribute = 0x4E;
    pc.console.WriteText(" ");
    pc.console.GoToCell(3, 2);
    Registers r;
    r.AX = 0x0100;
    r.CX = c.cx;
    pc.machine.Intr(0x10, r);
    const Frame f = pc.machine.Snapshot();
    ASSERT_EQ(f.font_height, c.tall ? 8 : 16);
    const Rgb8 yellow = ColourOf(f, 14);
    const Picture on = Draw(f, kAllOn);
    for (int line = 0; line < f.font_height; ++line) {
      const bool cursor = line >= c.first && line <= c.last;
      EXPECT_EQ(Dots(on, f, 2, 1, line, yellow), cursor ? "########." : ".........") << "line " << line;
    }
    const Picture off = Draw(f, kCharactersOnly);
    for (int line = 0; line < f.font_height; ++line) EXPECT_EQ(Dots(off, f, 2, 1, line, yellow), ".........");
  }
}

TEST(RasteriseFrame, FortyColumnModesDrawEachDotTwoPixelsWide) {
  Frame f = Screen(25);
  f.columns = 40;
  Put(f, 1, 0, 0xC4, 0x0F);
  const Picture p = Draw(f, kAllOn);
  int bar = -1;
  for (int line = 0; line < 16; ++line)
    if (kFont8x16[0xC4][line] == 0xFF) bar = line;
  for (int x = 0; x < 720; ++x) EXPECT_EQ(p.at(x, bar), (x >= 18 && x < 36) ? kWhite : kBlack) << x;
}

}  // namespace
}  // namespace vif::test
