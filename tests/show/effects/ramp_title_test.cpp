/*
 * Runs the title effect on a simulated PC and checks the picture after each write. A logging sink
 * collects one frame per colour step, and each frame is compared for time, text and attributes
 * over a white row 4. A second test raises a console error first and expects the effect to exit
 * with that code before any time passes.
 */
#include "show/effects/ramp_title.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "test_pc.h"

namespace vif::test {
namespace {

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kWhite = 15;

// Row 4 of the picture's white field: white full blocks from edge to edge.
void PaintWhiteField(TestPc& pc) { pc.machine.cell_memory().Fill(3 * CellMemory::kRowBytes, 80, kFullBlock, kWhite); }

std::string RowUtf8(const Frame& f, int row) {  // 1-based
  std::string codes;
  for (int c = 0; c < f.columns; ++c) codes.push_back(static_cast<char>(f.character(c, row - 1)));
  return Cp437ToUtf8(codes);
}

// The block takes several bytes in UTF-8, so it is appended as a string rather than repeated as a
// char.
std::string Blocks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "█";
  return s;
}

TEST(RampTitle, RewritesTheTitleInEachColourOfTheRamp) {
  TestPc pc({}, TallScreen());
  PaintWhiteField(pc);
  // Shown before the sink is attached, so the painted field is not logged as a frame of the
  // effect.
  pc.machine.Present();
  FrameLog log;
  pc.host.AddSink(&log);
  const std::uint64_t start_ms = pc.now_ms();

  RampTitle(pc.show);

  // 26 blocks, 30 title characters and 24 blocks fill the 80 columns, which puts the title at 27
  // to 56.
  const std::string row4 = Blocks(26) + "VeRMaLe ¡S FRoSTiNe [V¡F] 1996" + Blocks(24);
  constexpr std::array<std::uint8_t, 5> kRamp = {0, 8, 2, 10, 14};  // dark grey before green
  ASSERT_EQ(log.frames.size(), kRamp.size());
  for (std::size_t i = 0; i < kRamp.size(); ++i) {
    const Frame& f = log.frames[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.time_ns / 1'000'000, start_ms + 160 * i);
    EXPECT_EQ(RowUtf8(f, 4), row4);
    for (int c = 1; c <= 80; ++c) {
      const bool title = c >= 27 && c <= 56;
      EXPECT_EQ(f.attribute(c - 1, 3), title ? kRamp[i] : kWhite) << "column " << c;
    }
    EXPECT_EQ(RowUtf8(f, 5), std::string(80, ' '));
  }
  // The pause after the last write is the routine's own.
  EXPECT_EQ(pc.now_ms(), start_ms + 800);
  EXPECT_EQ(pc.console.TextAttribute, 14);
  EXPECT_EQ(pc.console.WhereColumn(), 57);
  EXPECT_EQ(pc.console.WhereRow(), 4);
}

TEST(RampTitle, StopsAtTheFirstWriteThatFails) {
  TestPc pc({}, TallScreen());
  pc.console.RaiseError(101);
  try {
    RampTitle(pc.show);
    FAIL() << "the show went on after a failed write";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 101);
  }
  EXPECT_EQ(pc.now_ms(), 0u);
  // Attribute 0 is the ramp's first colour; a second write would have left 8.
  EXPECT_EQ(pc.Attr(27, 4), 0);
}

}  // namespace
}  // namespace vif::test
