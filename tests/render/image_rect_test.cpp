// Where two RGB images differ, as rectangles: the terminal's picture view
// sends them, the animated exports store the bounding one.
#include "render/image_rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vif {
namespace {

TEST(ImageRectTest, ChangedRuns) {
  const int w = 16, h = 20;
  std::vector<std::uint8_t> a(static_cast<std::size_t>(w * h) * 3, 0), b = a;
  b[static_cast<std::size_t>(2 * w + 3) * 3] = 1;   // line 2, x 3
  b[static_cast<std::size_t>(4 * w + 9) * 3] = 1;   // line 4, x 9: within the gap of 2
  b[static_cast<std::size_t>(15 * w + 0) * 3] = 1;  // line 15, x 0
  EXPECT_EQ(ChangedRects(a.data(), b.data(), w, h, 2), (std::vector<ImageRect>{{3, 2, 7, 3}, {0, 15, 1, 1}}));
  EXPECT_EQ(ChangedRects(a.data(), b.data(), w, h, 20), (std::vector<ImageRect>{{0, 2, 10, 14}}));
  EXPECT_TRUE(ChangedRects(a.data(), a.data(), w, h, 2).empty());
  // Any byte of a pixel counts, up to the line's last (its blue), on lines
  // of a width that is no multiple of eight bytes.
  for (const int width : {1, 3, 7, 11}) {
    std::vector<std::uint8_t> c(static_cast<std::size_t>(width * 2) * 3, 0), d = c;
    d[static_cast<std::size_t>(width * 3 - 1)] = 1;                                // line 0: the last pixel's blue
    if (width > 2) d[static_cast<std::size_t>(width * 3 + 2 * 3 + 1)] = 1;          // line 1: pixel 2's green
    const std::vector<ImageRect> want =
        width > 2 ? std::vector<ImageRect>{{2, 0, width - 2, 2}} : std::vector<ImageRect>{{width - 1, 0, 1, 1}};
    EXPECT_EQ(ChangedRects(c.data(), d.data(), width, 2, 1), want) << width;
  }
}

}  // namespace
}  // namespace vif
