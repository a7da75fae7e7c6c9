// The whole show in virtual time, from the DOS prompt back to the DOS prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "display/input_status.h"
#include "show/intro/run_intro.h"
#include "show_frames.h"
#include "test_pc.h"

namespace vif::test {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

int Play(TestPc& pc) {
  try {
    RunIntro(pc.show);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

std::string RowOf(const Frame& f, int row, int from = 1, int count = 80) {
  std::string s;
  for (int c = from; c < from + count; ++c) s.push_back(static_cast<char>(f.character(c - 1, row - 1)));
  return s;
}

bool AllBlack(const Frame& f) {
  return std::all_of(f.colours.begin(), f.colours.end(), [](const DacColour& c) { return c == DacColour{0, 0, 0}; });
}

bool DefaultColours(const Frame& f) {
  for (int i = 0; i < 16; ++i)
    if (!(f.colours[i] == DacPalette::Default()[kColourToDacEntry[i]])) return false;
  return true;
}

// How long a fade that starts at `start_ns` lasts: it waits for the first
// retrace start, then takes one frame a step; the last step ends with its
// palette traffic (255 entries x 8 port accesses of 1 us) and its 10 ms pause.
std::uint64_t FadeEndNs(std::uint64_t start_ns) {
  return InputStatus::NextRetraceStart(start_ns) + 63 * InputStatus::kFrameNs + 2040 * 1000 + 10 * kMs;
}

TEST(WholeShow, EnterAtZeroPlaysEveryMilestoneOnTimeAndEndsOnTheClosingPage) {
  TestPc pc(Keys({"0:\\r"}));
  FrameLog log;
  pc.host.AddSink(&log);
  ASSERT_EQ(Play(pc), 0);

  // Fixed pauses of the timeline and its routines, in ms, in order.
  const std::uint64_t before_fade1 = 30;
  const std::uint64_t tall_show = 860 + 800 /*title*/ + 450 + 14'295 /*sign*/ + 400 + 995 /*close-down*/ + 760 +
                                  1'960 /*curtain*/ + 1'120 /*logo*/ + 1'500;

  // What the machine showed keeps to them: the first fade starts after the
  // first pause, and the second after all the tall screen's, each at the
  // next retrace with its first step's palette traffic and pause.
  std::uint64_t fade1_seen = 0, tall_seen = 0, fade2_seen = 0;
  for (const Frame& f : log.frames) {
    if (!fade1_seen && !DefaultColours(f)) fade1_seen = f.time_ns;
    if (!tall_seen && f.rows == 50) tall_seen = f.time_ns;
    if (tall_seen && !fade2_seen && !DefaultColours(f) && f.time_ns > tall_seen) fade2_seen = f.time_ns;
  }
  const std::uint64_t first_step_ns = InputStatus::kFrameNs + 255 * 8 * 1000 + 10 * kMs;
  EXPECT_GE(fade1_seen, before_fade1 * kMs);
  EXPECT_LE(fade1_seen, before_fade1 * kMs + first_step_ns);
  EXPECT_GE(fade2_seen - tall_seen, tall_show * kMs);
  EXPECT_LE(fade2_seen - tall_seen, tall_show * kMs + first_step_ns);

  const std::uint64_t fade1_start = before_fade1 * kMs;
  const std::uint64_t tall = FadeEndNs(fade1_start);  // the switch to 80x50
  EXPECT_GE(tall_seen, tall);
  EXPECT_LE(tall_seen, tall + 10 * 1000) << "within a few port accesses";
  const std::uint64_t sign_test_ns = 1000;            // the one key test of the sign, a BIOS call
  const std::uint64_t fade2_start = tall + tall_show * kMs + sign_test_ns;
  const std::uint64_t end = FadeEndNs(fade2_start);
  // Each read of the status port costs 1 us too: a few per step.
  EXPECT_GE(pc.host.NowNs(), end);
  EXPECT_LE(pc.host.NowNs(), end + 64 * 2 * 4 * 1000);
  EXPECT_NEAR(static_cast<double>(pc.host.NowNs()) / 1e9, 25.0, 0.1);

  // The DOS screen: the start-up line, then faded to black.
  const Frame& dos = FrameAt(log, fade1_start - 1);
  EXPECT_EQ(RowOf(dos, 1, 1, 42), "LoaD uP oN DRuGZ aN' KiLL YouR FRieNDZ...\"");
  EXPECT_TRUE(DefaultColours(dos));
  const Frame& faded = FrameAt(log, tall - 1);
  EXPECT_EQ(faded.rows, 25);
  EXPECT_TRUE(AllBlack(faded));
  EXPECT_EQ(RowOf(faded, 1, 1, 4), "LoaD");

  // The tall screen at full brightness with the top-left block.
  const Frame& picture = FrameAt(log, tall + 1 * kMs);
  EXPECT_EQ(picture.rows, 50);
  EXPECT_TRUE(DefaultColours(picture));
  EXPECT_FALSE(picture.cursor_visible);
  EXPECT_EQ(picture.character(0, 0), 219);
  EXPECT_EQ(picture.attribute(0, 0), 15);

  const std::uint64_t title_end = tall + (860 + 800) * kMs;
  const Frame& title = FrameAt(log, title_end);
  EXPECT_EQ(RowOf(title, 4, 27, 30), "VeRMaLe \xADS FRoSTiNe [V\xAD" "F] 1996");
  EXPECT_EQ(title.attribute(26, 3), 14);

  const std::uint64_t sign_start = title_end + 450 * kMs;
  const Frame& prompt = FrameAt(log, sign_start + (395 + 4'900 + 50) * kMs);
  EXPECT_EQ(RowOf(prompt, 46, 30, 24), "WHoRe oN [ENTER] To QuiT");
  EXPECT_EQ(prompt.attribute(29, 45), 15);
  EXPECT_EQ(RowOf(prompt, 23, 31, 4), "--=>");

  const std::uint64_t closed = sign_start + (14'295 + 400 + 995) * kMs + sign_test_ns;
  EXPECT_EQ(RowOf(FrameAt(log, closed), 23, 31, 22), std::string(22, '\xDB'));

  const std::uint64_t curtain_end = closed + (760 + 1'960) * kMs;
  const Frame& curtain = FrameAt(log, curtain_end - 1);
  for (int row = 2; row <= 50; ++row) EXPECT_EQ(curtain.attribute(0, row - 1), 0) << row;
  EXPECT_EQ(curtain.attribute(0, 0), 15);  // row 1: the picture's second row, moved up

  const Frame& logo = FrameAt(log, curtain_end + 1'120 * kMs);
  EXPECT_EQ(RowOf(logo, 32, 29, 24), "VeRMaLe.\xADS.FRoSTiNe.1996");
  EXPECT_NE(RowOf(logo, 15, 22, 38), std::string(38, ' '));
  EXPECT_TRUE(DefaultColours(logo));
  EXPECT_TRUE(AllBlack(FrameAt(log, fade2_start + 62 * InputStatus::kFrameNs + 20 * kMs)));

  // The closing page, with the cursor shown under it.
  const Frame& last = log.frames.back();
  EXPECT_EQ(last.rows, 25);
  EXPECT_TRUE(DefaultColours(last));
  EXPECT_EQ(last.attribute(0, 0), 79);
  EXPECT_EQ(RowOf(last, 12, 1, 7), " CReDS:");
  EXPECT_EQ(RowOf(last, 20, 52, 15), "- Souce Unknown");
  EXPECT_TRUE(last.cursor_visible);
  EXPECT_EQ(last.cursor_column, 0);
  EXPECT_EQ(last.cursor_row, 20);
}

TEST(WholeShow, ALineTypedDuringTheShowIsEchoedAndEditedOnTheStandardScreen) {
  // Typed during the sign: two characters erased and two typed, the whole
  // line erased and brought back, then enough to wrap onto row 2. Enter comes
  // long after the show reaches the line input.
  const std::string typed = "abcdefgh\\b\\bXY\\e\\x06" + std::string(80, 'w');
  TestPc pc(Keys({("6000:" + typed).c_str(), "60000:\\r"}));
  FrameLog log;
  pc.host.AddSink(&log);
  ASSERT_EQ(Play(pc), 0);
  EXPECT_EQ(pc.host.NowNs(), 60'000 * kMs);  // the program ends when Enter comes

  const Frame& echo = FrameAt(log, 60'000 * kMs - 1);
  EXPECT_EQ(echo.rows, 25);
  EXPECT_EQ(RowOf(echo, 1), "abcdefXY" + std::string(72, 'w'));
  EXPECT_EQ(RowOf(echo, 2, 1, 10), "wwwwwwww  ");
  EXPECT_EQ(echo.attribute(0, 0), 15);  // the logo page left white on black
  EXPECT_FALSE(echo.cursor_visible);

  // The closing page covers row 1; the wrapped part stays under the red band.
  const Frame& last = log.frames.back();
  EXPECT_EQ(last.attribute(79, 0), 79);
  EXPECT_EQ(RowOf(last, 2, 1, 10), "wwwwwwww  ");
  EXPECT_EQ(last.cursor_row, 20);
}

TEST(WholeShow, AnyKeyStopsTheSignAndTheShowWaitsForEnter) {
  TestPc pc(Keys({"8000:q", "40000:\\r"}));
  FrameLog log;
  pc.host.AddSink(&log);
  ASSERT_EQ(Play(pc), 0);
  const Frame& echo = FrameAt(log, 40'000 * kMs - 1);
  EXPECT_EQ(echo.rows, 25);
  EXPECT_EQ(RowOf(echo, 1, 1, 2), "q ");
  EXPECT_EQ(pc.host.NowNs(), 40'000 * kMs);
}

}  // namespace
}  // namespace vif::test
