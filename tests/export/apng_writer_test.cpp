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
  EXPECT_EQ(read.palette_colours, 4);  // the three colours, after the transparent entry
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

// Stripes of grey and black a pixel wide: a picture that takes many bytes
// to say as it is.
Picture Stripes() {
  Picture p = Filled(kBlack);
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; x += 2) p.set(x, y, kGrey);
  return p;
}

Picture WithPixel(Picture p, int x, int y, Rgb8 colour) {
  p.set(x, y, colour);
  return p;
}

TEST(ApngWriter, StoresEachFrameInTheWayThatTakesFewestBytesAndItDrawsTheShowsPicture) {
  // Each case's last frame is stored as `ops` say, with `rect`; every frame
  // must read back as its picture whichever way it is stored.
  const Picture stripes = Stripes();
  const Picture popup = WithBlock(stripes, 50, 50, 200, 100, kWhite);
  const struct {
    const char* what;
    std::vector<Picture> pictures;
    ApngWriter::DisposeOp dispose_before;  // the op of the frame before the last
    ApngWriter::BlendOp blend;
    ImageRect rect;
  } cases[] = {
      {"a block whose every pixel changes: as it is",
       {Filled(kBlack), WithBlock(Filled(kBlack), 100, 100, 20, 10, kGrey)},
       ApngWriter::kDisposeNone, ApngWriter::kBlendSource, {100, 100, 20, 10}},
      {"two pixels far apart on stripes: only they, the stripes between transparent",
       {stripes, WithPixel(WithPixel(stripes, 10, 10, kWhite), 300, 200, kWhite)},
       ApngWriter::kDisposeNone, ApngWriter::kBlendOver, {10, 10, 291, 191}},
      {"a block that goes as it came, a pixel under it changed: over what was before the block",
       {stripes, popup, WithPixel(stripes, 60, 60, kHalfGrey)},
       ApngWriter::kDisposePrevious, ApngWriter::kBlendSource, {60, 60, 1, 1}},
  };
  for (const auto& c : cases) {
    test::ExportDirectory dir;
    auto apng = OpenApng(dir, "ops.apng");
    ASSERT_TRUE(apng);
    for (std::size_t i = 0; i < c.pictures.size(); ++i) apng->Add(c.pictures[i], i * 100 * kMs);
    ASSERT_TRUE(apng->Finish(c.pictures.size() * 100 * kMs)) << apng->error();
    std::vector<Picture> shown;
    const test::ReadApng read =
        test::ReadApngFile(dir.File("ops.apng"), [&](std::size_t, const test::ApngFrame&, const Picture& canvas) {
          shown.push_back(canvas);
        });
    ASSERT_EQ(read.error, "") << c.what;
    ASSERT_EQ(read.frames.size(), c.pictures.size()) << c.what;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) EXPECT_TRUE(shown[i] == c.pictures[i]) << c.what << ", frame " << i;
    const std::size_t last = c.pictures.size() - 1;
    EXPECT_EQ(read.frames[last - 1].dispose, c.dispose_before) << c.what;
    EXPECT_EQ(read.frames[last].blend, c.blend) << c.what;
    EXPECT_EQ(read.frames[last].rect, c.rect) << c.what;
    // The transparent entry is said to be transparent only if a frame shows through.
    EXPECT_EQ(read.palette_alpha, c.blend == ApngWriter::kBlendOver ? std::vector<std::uint8_t>{0} : std::vector<std::uint8_t>{})
        << c.what;
    EXPECT_EQ(read.total_ms(), static_cast<std::int64_t>(c.pictures.size()) * 100) << c.what;
  }
}

TEST(ApngWriter, IsAPaletteImageWhileTheWholeAnimationHasAtMost256ColoursAndRgbPastThat) {
  // Stripes, then each frame two blocks of new colours far apart (stored
  // with the stripes between them transparent), and now and then a block
  // that comes for a frame and goes (the frame after it is stored over what
  // was there before it). The frames stored before the colour that is one
  // too many come back exact as the opaque palette or the RGB they are
  // packed again as, the transparent pixels and the dispose ops drawn.
  const struct {
    int colours;
    ApngWriter::Colours stored;
    int colour_type;
  } cases[] = {
      {255, ApngWriter::Colours::kPaletteAndClear, 3},  // the transparent entry and 255
      {256, ApngWriter::Colours::kPalette, 3},          // no room for the transparent entry
      {257, ApngWriter::Colours::kRgb, 2},
      {300, ApngWriter::Colours::kRgb, 2},
  };
  constexpr int kPopupEvery = 7;
  // The pictures: the stripes (black and grey), then k = 1, 2, ... the
  // blocks of the next colours or the block that comes and goes.
  auto pictures = [&](int colours) {
    std::vector<Picture> all{Stripes()};
    Picture p = all.back();
    for (int k = 1, added = 2; added < colours; ++k) {
      if (k % kPopupEvery == 0) {
        all.push_back(WithBlock(p, 0, 320, 720, 60, kGrey));
        continue;
      }
      // Two new colours (the last one alone, to make the count).
      for (int b = 0; b < 2 && added < colours; ++b, ++added) {
        const Rgb8 colour{static_cast<std::uint8_t>(added), static_cast<std::uint8_t>(added >> 8), 200};
        p = WithBlock(p, (k % 20) * 16 + b * 400, (k / 20) * 16, 4, 4, colour);
      }
      all.push_back(p);
    }
    return all;
  };
  for (const auto& c : cases) {
    test::ExportDirectory dir;
    auto apng = OpenApng(dir, "colours.apng");
    ASSERT_TRUE(apng);
    const std::vector<Picture> expected = pictures(c.colours);
    for (std::size_t k = 0; k < expected.size(); ++k) apng->Add(expected[k], k * 20 * kMs);
    ASSERT_TRUE(apng->Finish(expected.size() * 20 * kMs)) << apng->error();
    EXPECT_EQ(apng->colours(), c.stored) << c.colours;
    EXPECT_EQ(apng->palette_image(), c.colour_type == 3) << c.colours;

    int wrong = 0, over = 0, back = 0;
    const test::ReadApng read = test::ReadApngFile(
        dir.File("colours.apng"), [&](std::size_t i, const test::ApngFrame& frame, const Picture& canvas) {
          if (i >= expected.size() || !(canvas == expected[i])) ++wrong;
          over += frame.blend == ApngWriter::kBlendOver;
          back += frame.dispose == ApngWriter::kDisposePrevious;
        });
    ASSERT_EQ(read.error, "") << c.colours;
    EXPECT_EQ(read.colour_type, c.colour_type) << c.colours;
    if (c.colour_type == 3) {
      EXPECT_EQ(read.palette_colours, 256) << c.colours;
    }
    EXPECT_EQ(read.frames.size(), expected.size()) << c.colours;
    EXPECT_EQ(wrong, 0) << c.colours;
    EXPECT_EQ(read.total_ms(), static_cast<std::int64_t>(expected.size()) * 20) << c.colours;
    // Both ways the frames were stored in, and packed again from, are there.
    if (c.stored == ApngWriter::Colours::kPaletteAndClear) {
      EXPECT_GT(over, 0) << c.colours;
    }
    EXPECT_GT(back, 0) << c.colours;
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
