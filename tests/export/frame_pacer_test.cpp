#include "export/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "export_files.h"

namespace vif {
namespace {

struct Paced {
  Rgb8 colour;  // of pixel (0, 0): which picture it was
  std::int64_t start_tick, ticks;
  friend bool operator==(const Paced&, const Paced&) = default;
};

std::vector<Paced> Pace(FramePacer& pacer, const std::vector<std::pair<Rgb8, std::uint64_t>>& shown,
                        std::uint64_t end_ns) {
  std::vector<Paced> out;
  auto keep = [&](const std::optional<FramePacer::PacedFrame>& f) {
    if (f) out.push_back({f->picture->at(0, 0), f->start_tick, f->ticks});
  };
  for (const auto& [colour, time_ns] : shown) keep(pacer.Add(test::Filled(colour), time_ns));
  keep(pacer.Finish(end_ns));
  return out;
}

constexpr Rgb8 kA{1, 0, 0}, kB{2, 0, 0}, kC{3, 0, 0}, kD{4, 0, 0};
constexpr std::uint64_t kMs = 1'000'000;

TEST(FramePacer, StartsAreRoundedMomentsSoTheLengthsAddUpToTheShow) {
  // Frames 14.268 ms apart, as a fade that steps every retrace: each start
  // is its own moment rounded, never the sum of rounded lengths.
  FramePacer pacer(1000, 1);
  const auto frames = Pace(pacer, {{kA, 0}, {kB, 14'268'185}, {kC, 28'536'370}, {kD, 42'804'555}}, 100 * kMs);
  const std::vector<Paced> expected = {{kA, 0, 14}, {kB, 14, 15}, {kC, 29, 14}, {kD, 43, 57}};
  EXPECT_EQ(frames, expected);
}

TEST(FramePacer, APictureShorterThanTheLeastLengthGivesWayToTheNext) {
  // Hundredths with at least 2 a frame: B lasts 1 and gives way to C, which
  // takes B's start; a repeat of the picture shown adds nothing.
  FramePacer pacer(100, 2);
  const auto frames = Pace(pacer, {{kA, 0}, {kB, 30 * kMs}, {kC, 40 * kMs}, {kC, 60 * kMs}, {kD, 95 * kMs}},
                           200 * kMs);
  const std::vector<Paced> expected = {{kA, 0, 3}, {kC, 3, 7}, {kD, 10, 10}};
  EXPECT_EQ(frames, expected);
}

TEST(FramePacer, TheLastFrameEndsAtTheEndEvenWhenThatIsItsStart) {
  FramePacer pacer(100, 2);
  const auto frames = Pace(pacer, {{kA, 0}, {kB, 500 * kMs}}, 500 * kMs);
  const std::vector<Paced> expected = {{kA, 0, 50}, {kB, 50, 0}};
  EXPECT_EQ(frames, expected);
  FramePacer later(90'000, 1);  // whole seconds apart from the rest: no overflow an hour in
  EXPECT_EQ(later.TickOf(3'600'000'000'000 + 11'112), 3600LL * 90'000 + 1);
}

}  // namespace
}  // namespace vif
