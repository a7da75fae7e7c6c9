#include "render/picture_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace vif {
namespace {

TEST(PictureFitTest, LargestWholeScaleElseShrunkWithTheAspect) {
  struct Case {
    int w, h;
    PictureFit fit;
  };
  const std::vector<Case> cases = {
      {720, 400, {720, 400, 1}},    {900, 522, {720, 400, 1}},   {1440, 800, {1440, 800, 2}},
      {1500, 799, {720, 400, 1}},   {2200, 1250, {2160, 1200, 3}},
      {719, 400, {719, 399, 0}},    // a dot too narrow: shrunk, 1.8:1 kept
      {640, 384, {640, 356, 0}},    {800, 300, {540, 300, 0}},   {1, 1, {1, 1, 0}},
      {0, 400, {0, 0, 0}},          {720, -5, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitPicture(c.w, c.h), c.fit) << c.w << "x" << c.h;
}

Picture Stripes() {
  Picture p;
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x) p.set(x, y, x % 2 ? Rgb8{200, 100, 0} : Rgb8{0, 100, 200});
  return p;
}

TEST(PictureFitTest, WholeScaleRepeatsEachDot) {
  Picture p = Stripes();
  p.set(5, 7, {1, 2, 3});
  const PictureFit fit{2160, 1200, 3};
  std::vector<std::uint8_t> out;
  int first = -1, end = -1;
  ScalePictureLines(p, fit, 0, Picture::kHeight, out, first, end);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 1200);
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 2160; x += 5) {
      const Rgb8 want = p.at(x / 3, y / 3);
      const std::size_t i = static_cast<std::size_t>(y * 2160 + x) * 3;
      ASSERT_EQ(out[i], want.r);
      ASSERT_EQ(out[i + 1], want.g);
      ASSERT_EQ(out[i + 2], want.b);
    }
  // One scan line changed: only its three lines are made again.
  p.set(100, 50, {9, 9, 9});
  ScalePictureLines(p, fit, 50, 51, out, first, end);
  EXPECT_EQ(first, 150);
  EXPECT_EQ(end, 153);
  EXPECT_EQ(out[static_cast<std::size_t>(152 * 2160 + 302) * 3], 9);
}

TEST(PictureFitTest, ShrunkIsTheAverageOfTheDotsCovered) {
  const Picture p = Stripes();
  // Half the size: each pixel covers one dot of each colour, twice over.
  const PictureFit half{360, 200, 0};
  std::vector<std::uint8_t> out;
  int first = -1, end = -1;
  ScalePictureLines(p, half, 0, Picture::kHeight, out, first, end);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 200);
  for (std::size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i], 100);
    ASSERT_EQ(out[i + 1], 100);
    ASSERT_EQ(out[i + 2], 100);
  }
  // Two thirds: output pixels that cover a dot and a half weigh the half.
  const PictureFit two_thirds{480, 267, 0};
  ScalePictureLines(p, two_thirds, 0, Picture::kHeight, out, first, end);
  // Pixel 0 covers dot 0 (blue) and half of dot 1 (orange): (2*0 + 200)/3.
  EXPECT_EQ(out[0], 67);
  EXPECT_EQ(out[2], 133);
  // A flat picture stays flat, whatever the size.
  Picture flat;
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x) flat.set(x, y, {77, 0, 255});
  const PictureFit odd{331, 184, 0};
  ScalePictureLines(flat, odd, 0, Picture::kHeight, out, first, end);
  for (std::size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i], 77);
    ASSERT_EQ(out[i + 2], 255);
  }
  // The lines a changed scan line reaches, and no more.
  ScalePictureLines(flat, odd, 200, 201, out, first, end);
  EXPECT_EQ(first, 92);
  EXPECT_EQ(end, 93);
}

}  // namespace
}  // namespace vif
