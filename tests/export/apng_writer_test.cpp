#include "config.h"

#if VIF_HAVE_APNG

#include "export/apng_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "export_files.h"
#include "png_read.h"
#include "read_apng.h"

namespace vif {
namespace {

using namespace test;  // the pictures and colours they are painted with

constexpr std::uint64_t kMs = 1'000'000;

std::unique_ptr<ApngWriter> OpenApng(const test::ExportDirectory& dir, const std::string& name) {
  std::string error;
  auto apng = ApngWriter::Open(OutputFile::Create(dir.File(name), error), error);
  EXPECT_TRUE(apng) << error;
  return apng;
}

TEST(ApngWriter, StoresChangedRectanglesExactlyWithTheShowsTimingToTheMillisecond) {
  test::ExportDirectory dir;
  auto apng = OpenApng(dir, "a.apng");
  ASSERT_TRUE(apng);
  const Picture blank = Filled(kBlack);
  const Picture line = WithBlock(blank, 0, 1, 376, 11, kGrey);
  const Picture faded = WithBlock(line, 9, 2, 100, 3, kHalfGrey);
  apng->Add(blank, 0);
  apng->Add(line, 400'000);         // rounds to 0 ms: takes the blank's place
  apng->Add(faded, 33'400'000);     // 33 ms
  apng->Add(faded, 40 * kMs);       // the same picture again adds nothing
  apng->Add(blank, 47'500'000);     // 48 ms (47.5 rounded)
  ASSERT_TRUE(apng->Finish(1'234'567'890)) << apng->error();  // 1235 ms
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.apng"});

  std::vector<Picture> shown;
  const test::ReadApng read =
      test::ReadApngFile(dir.File("a.apng"), [&](std::size_t, const test::ApngFrame&, const Picture& canvas) {
        shown.push_back(canvas);
      });
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.colour_type, 3);  // a palette
  EXPECT_EQ(read.palette_colours, 3);
  EXPECT_EQ(read.num_plays, 1u);  // plays once and stays on the last frame
  ASSERT_EQ(read.frames.size(), 3u);
  const struct {
    ImageRect rect;
    std::int64_t delay_ms;
  } expected[] = {
      {kWholePicture, 33},
      {{9, 2, 100, 3}, 15},      // the faded block, only
      {{0, 1, 376, 11}, 1187},   // the line going
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.frames[i].rect, expected[i].rect) << i;
    EXPECT_EQ(read.frames[i].delay_ms(), expected[i].delay_ms) << i;
    EXPECT_EQ(read.frames[i].dispose, ApngWriter::kDisposeNone) << i;
    EXPECT_EQ(read.frames[i].blend, ApngWriter::kBlendSource) << i;
  }
  EXPECT_EQ(read.total_ms(), 1235);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0] == line);
  EXPECT_TRUE(shown[1] == faded);
  EXPECT_TRUE(shown[2] == blank);

  // A viewer that knows no APNG shows the first frame: libpng reads it.
  Picture still;
  std::string error;
  ASSERT_TRUE(test::ReadPng(dir.File("a.apng"), still, error)) << error;
  EXPECT_TRUE(still == line);
}

TEST(ApngWriter, IsAPaletteImageWhileTheWholeAnimationHasAtMost256ColoursAndRgbPastThat) {
  // Each frame adds a block of a new colour to a black screen; the frames
  // stored as palette indices before the colour that is one too many come
  // back exact from the RGB they are turned into.
  const struct {
    int frames;
    int colour_type;
  } cases[] = {
      {255, 3},  // black and 255 more: 256
      {256, 2},  // the 257th in the last frame
      {300, 2},
  };
  for (const auto& c : cases) {
    test::ExportDirectory dir;
    auto apng = OpenApng(dir, "colours.apng");
    ASSERT_TRUE(apng);
    // Picture k: picture k - 1 and the block of colour k.
    auto add_block = [](Picture& p, int k) {
      const Rgb8 colour{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 200};
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 18; ++x) p.set((k % 40) * 18 + x, (k / 40) * 40 + y, colour);
    };
    Picture picture = Filled(kBlack);
    for (int k = 0; k <= c.frames; ++k) {
      if (k > 0) add_block(picture, k);
      apng->Add(picture, static_cast<std::uint64_t>(k) * 20 * kMs);
    }
    ASSERT_TRUE(apng->Finish(static_cast<std::uint64_t>(c.frames + 1) * 20 * kMs)) << apng->error();
    EXPECT_EQ(apng->palette_image(), c.colour_type == 3) << c.frames;

    int wrong = 0;
    Picture expected = Filled(kBlack);
    const test::ReadApng read = test::ReadApngFile(
        dir.File("colours.apng"), [&](std::size_t i, const test::ApngFrame&, const Picture& canvas) {
          if (i > 0) add_block(expected, static_cast<int>(i));
          if (!(canvas == expected)) ++wrong;
        });
    ASSERT_EQ(read.error, "") << c.frames;
    EXPECT_EQ(read.colour_type, c.colour_type) << c.frames;
    EXPECT_EQ(read.frames.size(), static_cast<std::size_t>(c.frames + 1)) << c.frames;
    EXPECT_EQ(wrong, 0) << c.frames;
    EXPECT_EQ(read.total_ms(), (c.frames + 1) * 20) << c.frames;
  }
}

TEST(ApngWriter, ALongDelayIsHeldExactlyInALargerUnitOrCarriedByFramesThatChangeNothing) {
  const struct {
    std::int64_t ms;
    bool fits;
    ApngWriter::Delay delay;
  } cases[] = {
      {0, true, {0, 1000}},
      {14, true, {14, 1000}},
      {65535, true, {65535, 1000}},
      {65540, true, {6554, 100}},
      {655350, true, {65535, 100}},
      {655351, false, {}},
      {6553500, true, {65535, 10}},
      {65535000, true, {65535, 1}},
      {65536000, false, {}},
      {70001, false, {}},
  };
  for (const auto& c : cases) {
    ApngWriter::Delay delay;
    EXPECT_EQ(ApngWriter::DelayOfMs(c.ms, delay), c.fits) << c.ms;
    if (c.fits) {
      EXPECT_EQ(delay, c.delay) << c.ms;
    }
  }

  test::ExportDirectory dir;
  auto apng = OpenApng(dir, "long.apng");
  ASSERT_TRUE(apng);
  const Picture grey = Filled(kGrey);
  apng->Add(grey, 0);
  ASSERT_TRUE(apng->Finish(70'001 * kMs)) << apng->error();
  const test::ReadApng read = test::ReadApngFile(dir.File("long.apng"));
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.frames.size(), 2u);
  EXPECT_EQ(read.frames[0].delay_ms(), 65535);
  EXPECT_EQ(read.frames[1].rect, (ImageRect{0, 0, 1, 1}));
  EXPECT_EQ(read.total_ms(), 70001);
}

TEST(ApngWriter, ADiskThatFillsFailsTheFinishWithOneLineAndLeavesNoFile) {
  // A file-size limit stands for the disk filling up, in a child so the
  // limit goes with it.
  test::ExportDirectory dir;
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit small{16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    auto apng = ApngWriter::Open(OutputFile::Create(dir.File("full.apng"), error), error);
    if (!apng) _exit(10);
    // Blocks of noise, which deflate poorly: far past 16 KB.
    std::uint32_t seed = 1;
    Picture noise = Filled(kBlack);
    for (int k = 0; k < 20; ++k) {
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
          seed = seed * 1103515245 + 12345;
          noise.set(x, y, {static_cast<std::uint8_t>(seed >> 24), 0, 0});
        }
      apng->Add(noise, static_cast<std::uint64_t>(k) * 20 * kMs);
    }
    if (apng->Finish(4000 * kMs)) _exit(11);
    const std::string expected = "cannot write " + dir.File("full.apng") + ": File too large";
    _exit(apng->error() == expected ? 0 : 12);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace vif

#endif  // VIF_HAVE_APNG
