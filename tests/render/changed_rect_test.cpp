#include "render/changed_rect.h"

#include <gtest/gtest.h>

#include "export/export_files.h"

namespace vif {
namespace {

using namespace test;  // the pictures and colours they are painted with

TEST(ChangedRect, HoldsEveryChangedPixelAndNoMore) {
  const Picture before = Filled(kBlack);
  struct Case {
    ImageRect block;
  } cases[] = {
      {{0, 0, 1, 1}},                  // the first pixel
      {{719, 399, 1, 1}},              // the last
      {{0, 200, 720, 1}},              // a whole line
      {{306, 176, 124, 7}},            // a sign's worth
  };
  for (const Case& c : cases) {
    const Picture after = WithBlock(before, c.block.x, c.block.y, c.block.width, c.block.height, kWhite);
    EXPECT_EQ(ChangedRect(before, after), c.block) << c.block.x << "," << c.block.y;
  }
  // Two separate changes: the rectangle spans both.
  const Picture two = WithBlock(WithBlock(before, 10, 20, 2, 2, kWhite), 700, 5, 1, 1, kWhite);
  EXPECT_EQ(ChangedRect(before, two), (ImageRect{10, 5, 691, 17}));
  EXPECT_TRUE(ChangedRect(before, before).empty());
}

}  // namespace
}  // namespace vif
