#include "web/page_screen.h"

#include <gtest/gtest.h>

#include "display/cell_look.h"
#include "display/input_status.h"
#include "render/rasteriser.h"

namespace vif {
namespace {

Frame Blank(bool cursor) {
  Frame f;
  for (int i = 0; i < f.columns * f.rows; ++i) {
    f.cells[static_cast<std::size_t>(i) * 2] = ' ';
    f.cells[static_cast<std::size_t>(i) * 2 + 1] = 0x07;
  }
  for (int c = 0; c < 16; ++c) f.colours[c] = DacPalette::Default()[kColourToDacEntry[c]];
  f.cursor_visible = cursor;
  f.cursor_row = 3;  // scan lines 48-63
  return f;
}

// The RGBA picture equals the rasteriser's RGB one, pixel for pixel.
void ExpectShows(const PageScreen& screen, const Frame& frame, std::uint64_t time_ns) {
  Picture expected;
  RasteriseFrame(frame, time_ns, expected);
  const std::uint8_t* p = screen.rgba();
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x, p += 4)
      ASSERT_TRUE((Rgb8{p[0], p[1], p[2]} == expected.at(x, y)) && p[3] == 0xFF) << x << "," << y;
}

TEST(PageScreen, DrawsOnlyWhatChangedAndTellsWhichLines) {
  PageScreen screen;
  EXPECT_TRUE(screen.Draw(0).empty());  // nothing shown yet

  Frame f = Blank(false);
  screen.Show(f);
  // Blank light grey on black is black: nothing of the canvas changes.
  EXPECT_TRUE(screen.Draw(0).empty());
  EXPECT_EQ(screen.pictures_drawn(), 1u);

  f.cells[(5 * 80 + 10) * 2] = 0xDB;  // a full block in row 5: lines 80-95
  screen.Show(f);
  const PageScreen::Lines lines = screen.Draw(0);
  EXPECT_EQ(lines.first, 80);
  EXPECT_EQ(lines.end, 96);
  ExpectShows(screen, f, 0);

  // The same frame again, or a later moment of a frame that does not blink:
  // not drawn again.
  EXPECT_TRUE(screen.Draw(InputStatus::kFrameNs * 40).empty());
  EXPECT_EQ(screen.pictures_drawn(), 2u);
}

TEST(PageScreen, RedrawsAStillFrameAtEachTurnOfTheCursorsBlink) {
  PageScreen screen;
  const Frame f = Blank(true);
  screen.Show(f);
  const std::uint64_t on = InputStatus::kFrameNs * 8;  // bit 3 of the frame counter set
  screen.Draw(0);                                      // off: black
  const PageScreen::Lines lines = screen.Draw(on);
  EXPECT_EQ(lines.first, 48 + 13);  // the BIOS's underline, scan lines 13-14
  EXPECT_EQ(lines.end, 48 + 15);
  ExpectShows(screen, f, on);
  EXPECT_TRUE(screen.Draw(on + InputStatus::kFrameNs).empty());
  EXPECT_FALSE(screen.Draw(on * 2).empty());
  EXPECT_EQ(screen.pictures_drawn(), 3u);
}

}  // namespace
}  // namespace vif
