/*
 * Checks the GIF export at two levels: how a rectangle's pixels become indices into a colour
 * table, and what a finished file holds. The file tests add pictures with their times, finish the
 * writer, then read the file back and compare rectangles, delays, tables and the final screen.
 * Times go in as nanoseconds and come out as hundredths of a second. All of it is built only where
 * the GIF library is available.
 */
#include "config.h"

#if VIF_HAVE_GIF

#include "export/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_files.h"
#include "read_gif.h"

namespace vif {
namespace {

using namespace test;  // the pictures and colours they are painted with

constexpr std::uint64_t kMs = 1'000'000;

TEST(IndexRect, UsesTheGlobalTableUnlessAColourIsMissingFromIt) {
  const auto global = DefaultTextColours();
  ASSERT_EQ(global.size(), 16u);
  // The rectangle indexed below is 8 pixels wide, so it takes in four yellow pixels and four black
  // ones: indices 14 and 0.
  const Picture plain = WithBlock(Filled(kBlack), 0, 0, 4, 1, global[14]);  // yellow
  const auto in_global = IndexRect(plain, {0, 0, 8, 1}, global);
  ASSERT_TRUE(in_global);
  EXPECT_FALSE(in_global->local_table);
  EXPECT_EQ(in_global->indices, (std::vector<std::uint8_t>{14, 14, 14, 14, 0, 0, 0, 0}));

  const Picture faded = WithBlock(Filled(kBlack), 0, 0, 4, 1, kHalfGrey);
  const auto local = IndexRect(faded, {0, 0, 8, 1}, global);
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->local_table);
  // A local table lists colours in the order they are first met from the left, so the grey is 0
  // and black is 1.
  EXPECT_EQ(local->colours, (std::vector<Rgb8>{kHalfGrey, kBlack}));  // exactly its own colours
  EXPECT_EQ(local->indices, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));

  Picture many;
  // The low byte of x goes into red and the high byte into green, so x = 256 gives {0, 1, 7} and
  // not x = 0's colour again. That makes 300 different colours, more than the 256 a GIF table can
  // hold, and no result is expected.
  for (int x = 0; x < 300; ++x) many.set(x, 0, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 7});
  EXPECT_FALSE(IndexRect(many, {0, 0, 300, 1}, global));
}

TEST(GifWriter, StoresChangedRectanglesWithExactColoursAndTheShowsTiming) {
  test::ExportDirectory dir;
  std::string error;
  auto file = OutputFile::Create(dir.File("a.gif"), error);
  ASSERT_TRUE(file) << error;
  auto gif = GifWriter::Open(std::move(file), error);
  ASSERT_TRUE(gif) << error;
  const auto global = DefaultTextColours();
  const Picture blank = Filled(kBlack);
  const Picture line = WithBlock(blank, 0, 1, 376, 11, global[7]);
  const Picture faded = WithBlock(blank, 0, 1, 376, 11, kHalfGrey);
  gif->Add(blank, 0);
  gif->Add(line, 4 * kMs);                    // rounds to 0 cs: takes the blank's place
  gif->Add(faded, 33 * kMs);                  // 3 cs
  gif->Add(blank, 47'500'000);                // 5 cs (4.75 rounded)
  ASSERT_TRUE(gif->Finish(1'234'567'890)) << gif->error();  // 123 cs

  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.gif"});
  const test::ReadGif read = test::ReadGifFile(dir.File("a.gif"));
  // Four pictures went in, but the line took the blank's place at 0, which leaves three.
  ASSERT_EQ(read.images.size(), 3u);
  EXPECT_EQ(read.global_colours, 16);
  EXPECT_FALSE(read.loops);  // plays once and stays on the last frame
  EXPECT_EQ(read.images[0].rect, (ImageRect{0, 0, 720, 400}));
  // Delays are differences of the rounded starts 0, 3 and 5 and the end 123: 3, 2 and 118, which
  // add up to 123.
  EXPECT_EQ(read.images[0].delay_cs, 3);
  EXPECT_FALSE(read.images[0].local_table);
  EXPECT_EQ(read.images[1].rect, (ImageRect{0, 1, 376, 11}));
  EXPECT_EQ(read.images[1].delay_cs, 2);
  EXPECT_TRUE(read.images[1].local_table);
  // Going back to the blank picture redraws just the area the faded line had covered.
  EXPECT_EQ(read.images[2].rect, (ImageRect{0, 1, 376, 11}));
  EXPECT_EQ(read.images[2].delay_cs, 118);
  EXPECT_FALSE(read.images[2].local_table);
  EXPECT_EQ(read.total_cs(), 123);
  EXPECT_TRUE(read.screen == blank);
}

TEST(GifWriter, ADelayLongerThanItsFieldIsCarriedByFramesThatChangeNothing) {
  test::ExportDirectory dir;
  std::string error;
  auto gif = GifWriter::Open(OutputFile::Create(dir.File("long.gif"), error), error);
  ASSERT_TRUE(gif) << error;
  const Picture white = Filled(kWhite);
  gif->Add(white, 0);
  ASSERT_TRUE(gif->Finish(1'000'000 * kMs)) << gif->error();  // 1000 s: 100000 cs
  const test::ReadGif read = test::ReadGifFile(dir.File("long.gif"));
  ASSERT_EQ(read.images.size(), 2u);
  // The delay field has 16 bits, so 65535 is its most. The remaining 100000 - 65535 = 34465 falls
  // to a second image of one pixel, which leaves the screen white.
  EXPECT_EQ(read.images[0].delay_cs, 65535);
  EXPECT_EQ(read.images[1].rect, (ImageRect{0, 0, 1, 1}));
  EXPECT_EQ(read.total_cs(), 100'000);
  EXPECT_TRUE(read.screen == white);
}

}  // namespace
}  // namespace vif

#endif  // VIF_HAVE_GIF
