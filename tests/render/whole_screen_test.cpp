// Whole screens of the show as a VGA draws them, against golden pictures in
// tests/render/golden/ (compared as decoded pixels, not as file bytes).
//   VIF_WRITE_GOLDEN=1  writes the golden pictures anew from this build
//   VIF_LOOK_DIR=DIR    also writes the sign, the logo page and the closing
//                       page to DIR, to look at
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "config.h"
#include "display/dac_palette.h"
#include "export/png_file.h"
#include "png_read.h"
#include "render/rasteriser.h"
#include "show_frames.h"

namespace vif::test {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

bool DefaultColours(const Frame& f) {
  for (int i = 0; i < 16; ++i)
    if (!(f.colours[i] == DacPalette::Default()[kColourToDacEntry[i]])) return false;
  return true;
}

// The logo page whole, at full brightness: the last tall frame before the
// second fade darkens it; null if the show has none.
const Frame* LogoPage(const FrameLog& log) {
  const Frame* logo = nullptr;
  for (const Frame& f : log.frames) {
    if (f.rows == 50 && DefaultColours(f) && f.character(28, 31) == 'V') logo = &f;
  }
  return logo;
}

void CheckAgainstGolden(const Frame& frame, const std::string& name) {
#if !VIF_HAVE_PNG
  GTEST_SKIP() << "no libpng in this build";
#endif
  Picture picture;
  RasteriseFrame(frame, frame.time_ns, picture);
  std::string error;
  if (const char* dir = std::getenv("VIF_LOOK_DIR")) {
    EXPECT_TRUE(WritePng(picture, std::string(dir) + "/" + name + ".png", error)) << error;
  }
  const std::string golden = std::string(VIF_TEST_DIR) + "/render/golden/" + name + ".png";
  if (std::getenv("VIF_WRITE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WritePng(picture, golden, error)) << error;
  }

  Picture expected;
  ASSERT_TRUE(ReadPng(golden, expected, error)) << error;
  int differ = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x)
      if (!(picture.at(x, y) == expected.at(x, y)) && differ++ == 0) {
        first_x = x;
        first_y = y;
      }
  if (differ > 0) {
    const std::string actual = testing::TempDir() + "vif-" + name + "-actual.png";
    WritePng(picture, actual, error);
    ADD_FAILURE() << differ << " pixels differ from " << golden << ", the first at (" << first_x << ", " << first_y
                  << "); this build draws " << actual;
  }
}

TEST(WholeScreen, TheSignTenSecondsIn) {
  const Frame& f = FrameAt(ShowFrames(), 10'000 * kMs);
  ASSERT_EQ(f.rows, 50);
  CheckAgainstGolden(f, "sign_at_10s");
}

TEST(WholeScreen, TheClosingPage) {
  const Frame& f = ShowFrames().frames.back();
  ASSERT_EQ(f.rows, 25);
  CheckAgainstGolden(f, "closing_page");
}

// The logo page has no golden picture: its cells are checked in LogoPage.*
// and every glyph of it as the VGA draws it in RomGlyphs.*. This only
// writes it, as the VGA shows it, for someone to look at, when asked.
TEST(WholeScreen, TheLogoPageIsWrittenToLookAtOnlyWithVifLookDir) {
  const char* dir = std::getenv("VIF_LOOK_DIR");
  if (dir == nullptr) {
    GTEST_SKIP() << "writes logo_page.png to look at, checks nothing: run it with VIF_LOOK_DIR=DIR set "
                    "(in the test build: VIF_LOOK_DIR=/tmp ctest -R WholeScreen) to get DIR/logo_page.png";
  }
#if !VIF_HAVE_PNG
  GTEST_SKIP() << "no libpng in this build";
#endif
  const Frame* f = LogoPage(ShowFrames());
  ASSERT_NE(f, nullptr) << "the show has no logo page at full brightness";
  Picture picture;
  RasteriseFrame(*f, f->time_ns, picture);
  std::string error;
  EXPECT_TRUE(WritePng(picture, std::string(dir) + "/logo_page.png", error)) << error;
}

}  // namespace
}  // namespace vif::test
