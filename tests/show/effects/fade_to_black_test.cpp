#include "show/effects/fade_to_black.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "display/input_status.h"
#include "test_pc.h"

namespace vif::test {
namespace {

using Palette = std::array<DacColour, DacPalette::kEntries>;

// Each step of the fade ends with a pause, where the machine shows what the
// step wrote; this keeps the whole DAC as it stands at each of those moments.
struct DacLog : FrameSink {
  explicit DacLog(const DacPalette& d) : dac(d) {}
  const DacPalette& dac;
  std::vector<std::uint64_t> times_ns;
  std::vector<Palette> palettes;
  void Show(const Frame& f) override {
    times_ns.push_back(f.time_ns);
    palettes.push_back(dac.entries());
  }
};

void SetEntry(DacPalette& dac, std::uint8_t index, DacColour c) {
  dac.OutWriteIndex(index);
  dac.OutData(c.red);
  dac.OutData(c.green);
  dac.OutData(c.blue);
}

std::uint8_t Lowered(std::uint8_t c, int steps) { return static_cast<std::uint8_t>(std::max(c - steps, 0)); }

// Port traffic of one step: per entry an index and three reads, an index and three writes.
constexpr std::uint64_t kStepTrafficNs = 255 * 8 * VirtualHost::kPortAccessNs;
// The few status reads between the retrace's edge and the first DAC access.
constexpr std::uint64_t kSlackNs = 5 * VirtualHost::kPortAccessNs;
constexpr std::uint64_t kStepPauseNs = 10'000'000;

TEST(FadeToBlack, LowersEveryEntryButZeroByOneEachStep) {
  TestPc pc;
  DacPalette& dac = pc.machine.dac();
  SetEntry(dac, 0, {9, 9, 9});       // colour 0's entry, not black here, to show it is left alone
  SetEntry(dac, 128, {1, 2, 63});    // one reaches 0 at step 1, one at step 63
  SetEntry(dac, 255, {63, 40, 0});   // the last entry of the 8-bit counter
  const Palette start = dac.entries();
  pc.machine.Present();
  DacLog log(dac);
  pc.host.AddSink(&log);

  FadeToBlack(pc.show);

  ASSERT_EQ(log.palettes.size(), 64u);
  for (int step = 1; step <= 64; ++step) {
    const Palette& p = log.palettes[static_cast<std::size_t>(step - 1)];
    SCOPED_TRACE(step);
    EXPECT_EQ(p[0], (DacColour{9, 9, 9}));
    for (int e = 1; e < DacPalette::kEntries; ++e) {
      const DacColour& s = start[static_cast<std::size_t>(e)];
      ASSERT_EQ(p[static_cast<std::size_t>(e)],
                (DacColour{Lowered(s.red, step), Lowered(s.green, step), Lowered(s.blue, step)}))
          << "entry " << e;
    }
  }
  // White (entry 63 by default) is the last to go.
  EXPECT_EQ(log.palettes[61][63], (DacColour{1, 1, 1}));
  EXPECT_EQ(log.palettes[62][63], (DacColour{0, 0, 0}));
  EXPECT_EQ(log.palettes[0][128], (DacColour{0, 1, 62}));
  EXPECT_EQ(log.palettes[62][255], (DacColour{0, 0, 0}));
}

TEST(FadeToBlack, ChangesOnlyColours) {
  TestPc pc;
  pc.console.GoToCell(3, 2);
  pc.console.TextAttribute = 0x4F;
  pc.console.WriteText("C:\\>");
  std::vector<std::uint8_t> cells(pc.machine.cell_memory().bytes().begin(), pc.machine.cell_memory().bytes().end());

  FadeToBlack(pc.show);

  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), pc.machine.cell_memory().bytes().begin()));
  EXPECT_EQ(pc.console.WhereColumn(), 7);
  EXPECT_EQ(pc.console.WhereRow(), 2);
  EXPECT_EQ(pc.console.TextAttribute, 0x4F);
  for (int e = 1; e < DacPalette::kEntries; ++e) EXPECT_EQ(pc.machine.dac().entry(e), (DacColour{0, 0, 0}));
}

TEST(FadeToBlack, EachStepStartsAtRetraceAndTakesOneFrame) {
  TestPc pc;
  pc.console.PauseMs(5);  // start the fade somewhere inside a frame
  const std::uint64_t called_ns = pc.host.NowNs();
  pc.machine.Present();
  DacLog log(pc.machine.dac());
  pc.host.AddSink(&log);

  FadeToBlack(pc.show);

  ASSERT_EQ(log.times_ns.size(), 64u);
  const std::uint64_t first_retrace_ns = InputStatus::NextRetraceStart(called_ns);
  for (std::size_t k = 0; k < log.times_ns.size(); ++k) {
    const std::uint64_t step_start_ns = log.times_ns[k] - kStepTrafficNs;
    const std::uint64_t retrace_ns = first_retrace_ns + k * InputStatus::kFrameNs;
    EXPECT_GE(step_start_ns, retrace_ns) << "step " << k + 1;
    EXPECT_LE(step_start_ns, retrace_ns + kSlackNs) << "step " << k + 1;
    EXPECT_EQ(InputStatus::NextRetraceStart(step_start_ns - kSlackNs), retrace_ns);
  }
  // 63 whole frames, then the last step's traffic and pause: about 0.91 s.
  const std::uint64_t end_ns = pc.host.NowNs();
  const std::uint64_t expected_ns = 63 * InputStatus::kFrameNs + kStepTrafficNs + kStepPauseNs;
  EXPECT_GE(end_ns - first_retrace_ns, expected_ns);
  EXPECT_LE(end_ns - first_retrace_ns, expected_ns + kSlackNs);
  EXPECT_NEAR(static_cast<double>(end_ns - first_retrace_ns) / 1e6, 910.9, 0.5);
  EXPECT_LE(end_ns - called_ns, 64 * InputStatus::kFrameNs + kStepTrafficNs + kStepPauseNs + kSlackNs);
}

TEST(FadeToBlack, BlackPaletteStillTakesEveryStep) {
  TestPc coloured;
  TestPc black;
  for (int e = 1; e < DacPalette::kEntries; ++e) SetEntry(black.machine.dac(), static_cast<std::uint8_t>(e), {});
  black.machine.Present();
  DacLog log(black.machine.dac());
  black.host.AddSink(&log);

  FadeToBlack(coloured.show);
  FadeToBlack(black.show);

  EXPECT_EQ(black.host.NowNs(), coloured.host.NowNs());
  // A frame at every step: all 255 entries are written back even when
  // nothing is left to lower.
  ASSERT_EQ(log.palettes.size(), 64u);
  for (const Palette& p : log.palettes)
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](const DacColour& c) { return c == DacColour{}; }));
}

// Where in a frame WaitRetrace is called, and which retrace it returns at.
struct RetraceCase {
  const char* name;
  std::uint64_t in_frame_ns;
  int frames_on;  // 0: this frame's retrace, 1: the next frame's
};

class WaitRetraceAt : public testing::TestWithParam<RetraceCase> {};

constexpr std::uint64_t kRetraceStartNs = InputStatus::LineStartNs(InputStatus::kRetraceStartLine);
constexpr std::uint64_t kRetraceEndNs =
    InputStatus::LineStartNs(InputStatus::kRetraceStartLine + InputStatus::kRetraceLines);

TEST_P(WaitRetraceAt, ReturnsAtTheStartOfARetrace) {
  const RetraceCase& c = GetParam();
  TestPc pc;
  const std::uint64_t frame_ns = 3 * InputStatus::kFrameNs;
  pc.machine.WaitUntilNs(frame_ns + c.in_frame_ns);

  WaitRetrace(pc.machine);

  const std::uint64_t expected_ns =
      frame_ns + static_cast<std::uint64_t>(c.frames_on) * InputStatus::kFrameNs + kRetraceStartNs;
  EXPECT_GE(pc.host.NowNs(), expected_ns);
  EXPECT_LE(pc.host.NowNs(), expected_ns + kSlackNs);
}

INSTANTIATE_TEST_SUITE_P(
    InFrame, WaitRetraceAt,
    testing::Values(RetraceCase{"FrameStart", 0, 0},
                    RetraceCase{"Blanking", InputStatus::LineStartNs(InputStatus::kBlankStartLine) + 1000, 0},
                    RetraceCase{"JustBefore", kRetraceStartNs - 1000, 0},
                    RetraceCase{"AtRetraceStart", kRetraceStartNs, 1},
                    RetraceCase{"InRetrace", kRetraceStartNs + 30'000, 1},
                    RetraceCase{"LastMicrosecond", kRetraceEndNs - 1000, 1},
                    RetraceCase{"JustAfter", kRetraceEndNs, 1}),
    [](const testing::TestParamInfo<RetraceCase>& i) { return std::string(i.param.name); });

TEST(DacEntry, SetsTheIndexForEveryEntry) {
  TestPc pc;
  // Stray accesses leave the DAC part-way through a colour; the routines
  // must not depend on where it stands.
  pc.machine.Out(0x3C7, 5);
  (void)pc.machine.In(0x3C9);
  pc.machine.Out(0x3C8, 9);
  pc.machine.Out(0x3C9, 33);

  WriteDacEntry(pc.machine, 200, 10, 20, 30);
  std::uint8_t r = 0, g = 0, b = 0;
  ReadDacEntry(pc.machine, 62, r, g, b);

  EXPECT_EQ(pc.machine.dac().entry(200), (DacColour{10, 20, 30}));
  EXPECT_EQ(pc.machine.dac().entry(9), DacPalette::Default()[9]);
  EXPECT_EQ((DacColour{r, g, b}), DacPalette::Default()[62]);
  ReadDacEntry(pc.machine, 200, r, g, b);
  EXPECT_EQ((DacColour{r, g, b}), (DacColour{10, 20, 30}));
}

}  // namespace
}  // namespace vif::test
