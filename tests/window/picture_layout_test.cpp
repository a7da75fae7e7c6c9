/*
 * Checks where the 720x400 picture lands in a window or display, and which whole scale a display
 * can hold. No window is opened: sizes and choices go in, and a rectangle or a scale comes out to
 * be compared.
 */
#include "window/picture_layout.h"

#include <gtest/gtest.h>

namespace vif {
namespace {

TEST(PlacePicture, WholeScalesWhereTheyFitAndTheLargestFitWhereAsked) {
  struct Case {
    const char* what;
    int width, height;
    bool aspect, fill;
    // 0 asks for no particular scale: the picture then takes the largest whole one that fits or,
    // with fill, the largest fit.
    int scale;
    PixelRect expected;
  };
  // Filling 1920x1080 scales by 1920/720, so 400 lines become 1066.7, rounded to 1067; the 13
  // spare lines leave 6 above.
  const Case cases[] = {
      {"a window at scale 1", 720, 400, false, false, 0, {0, 0, 720, 400}},
      {"a window at scale 2", 1440, 800, false, false, 0, {0, 0, 1440, 800}},
      {"a window made larger by hand keeps whole dots", 1920, 1080, false, false, 0, {240, 140, 1440, 800}},
      {"fullscreen fills the width", 1920, 1080, false, true, 0, {0, 6, 1920, 1067}},
      {"fullscreen at 4:3 fills the height", 1920, 1080, true, true, 0, {240, 0, 1440, 1080}},
      {"a window at 4:3, scale 2", 1440, 1080, true, false, 0, {0, 0, 1440, 1080}},
      {"a window smaller than scale 1 shrinks it", 640, 480, false, false, 0, {0, 62, 640, 356}},
      {"fullscreen at a scale asked for", 2000, 1200, false, true, 2, {280, 200, 1440, 800}},
      {"a scale that does not fit gives way", 1000, 1000, false, true, 2, {0, 222, 1000, 556}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PixelRect r = PlacePicture(c.width, c.height, c.aspect, c.fill, c.scale);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

TEST(LargestWholeScale, FitsTheDisplay) {
  EXPECT_EQ(LargestWholeScale(1280, 1024, false), 1);
  EXPECT_EQ(LargestWholeScale(1920, 1050, false), 2);
  EXPECT_EQ(LargestWholeScale(3840, 2160, false), 5);
  // At 4:3 each step of scale takes 540 lines, not 400, so 2160 lines hold 4.
  EXPECT_EQ(LargestWholeScale(3840, 2160, true), 4);
  EXPECT_EQ(LargestWholeScale(320, 200, false), 1);  // never below 1
}

}  // namespace
}  // namespace vif
