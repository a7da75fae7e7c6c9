#include "show/effects/close_sign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/cp437.h"
#include "test_pc.h"

namespace vif::test {
namespace {

constexpr std::uint8_t kBlock = 219;
constexpr std::uint8_t kWhite = 15;


std::string Band(const Frame& f) { return Glyphs(f, 23, 31, 52); }

// Row 23 and row 46 as the sign leaves them over the picture's white field:
// white arrows around a blank window, the quit prompt white.
struct ClosePc {
  ClosePc() : pc({}, TallScreen()) {
    CellMemory& cells = pc.machine.cell_memory();
    cells.Fill(TestPc::Offset(21, 23), 41, kBlock, kWhite);
    cells.Fill(TestPc::Offset(1, 46), 80, kBlock, kWhite);
    TextConsole& con = pc.console;
    con.TextAttribute = kWhite;
    con.GoToCell(31, 23);
    con.WriteText("--=>              <=--");
    con.GoToCell(30, 46);
    con.WriteText("WHoRe oN [ENTER] To QuiT");
    entry = pc.machine.Snapshot();
    pc.host.AddSink(&log);
    start_ns = pc.host.NowNs();
  }

  void Run() {
    CloseSign(pc.show);
    end_ns = pc.host.NowNs();
  }
  std::uint64_t Ms(const Frame& f) const { return (f.time_ns - start_ns) / 1'000'000; }

  TestPc pc;
  FrameLog log;
  Frame entry;
  std::uint64_t start_ns = 0;
  std::uint64_t end_ns = 0;
};

TEST(CloseSign, TakesNineHundredNinetyFiveMsAndLeavesASolidWhiteBar) {
  ClosePc s;
  s.Run();
  EXPECT_EQ((s.end_ns - s.start_ns) / 1'000'000, 995u);
  const Frame now = s.pc.machine.Snapshot();
  EXPECT_EQ(Glyphs(now, 23, 21, 61), "█████████████████████████████████████████");
  EXPECT_EQ(Attrs(now, 23, 21, 61), Same(kWhite, 41));
  EXPECT_EQ(s.pc.console.TextAttribute, kWhite);
  // The quit prompt's row is not touched.
  EXPECT_EQ(Glyphs(now, 46, 1, 80), Glyphs(s.entry, 46, 1, 80));
  EXPECT_EQ(Attrs(now, 46, 1, 80), Attrs(s.entry, 46, 1, 80));
}

// Each write shows as one frame; the cursor stands just past the last cell
// written, so its 0-based column is the 1-based column of that cell.
TEST(CloseSign, FadesTheArrowsOutThenClosesInLeftBeforeRight) {
  ClosePc s;
  s.Run();
  struct Write {
    std::uint64_t ms;
    int last_column;
    int attr;
  };
  std::vector<Write> expected = {
      {0, 34, 15},   {0, 52, 15},   // the arrows as they already are
      {85, 34, 7},   {85, 52, 7},
      {170, 34, 8},  {170, 52, 8},
      {255, 34, 0},  {255, 52, 0},
  };
  for (int step = 1; step <= 12; ++step) {
    const auto ms = static_cast<std::uint64_t>(515 + 40 * (step - 1));
    expected.push_back({ms, 30 + step, kWhite});
    expected.push_back({ms, 53 - step, kWhite});
  }
  std::vector<Write> written;
  for (const Frame& f : s.log.frames) {
    ASSERT_EQ(f.cursor_row, 22);
    written.push_back({s.Ms(f), f.cursor_column, f.attribute(f.cursor_column - 1, 22)});
  }
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i + 1));
    EXPECT_EQ(written[i].ms, expected[i].ms);
    EXPECT_EQ(written[i].last_column, expected[i].last_column);
    EXPECT_EQ(written[i].attr, expected[i].attr);
  }
}

TEST(CloseSign, RowTwentyThreeThroughTheCloseDown) {
  ClosePc s;
  s.Run();
  const std::vector<Frame>& frames = s.log.frames;
  ASSERT_EQ(frames.size(), 32u);
  // The first fade step writes the arrows in the white they already have.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(frames[i].cells, s.entry.cells);

  // After the fade the arrows are black on black beside the blank window:
  // the whole band shows black.
  EXPECT_EQ(Band(frames[7]), "--=>              <=--");
  EXPECT_EQ(Attrs(frames[7], 23, 31, 34), Same(0, 4));
  EXPECT_EQ(Attrs(frames[7], 23, 49, 52), Same(0, 4));

  const struct {
    int step;
    const char* band;
  } pictures[] = {
      {1, "█-=>              <=-█"},
      {4, "████              ████"},  // the arrows' cells are covered
      {5, "█████            █████"},
      {10, "██████████  ██████████"},
      {11, "██████████████████████"},  // the fronts meet
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE("step " + std::to_string(p.step));
    EXPECT_EQ(Band(frames[static_cast<std::size_t>(8 + 2 * p.step - 1)]), p.band);
  }
  // Step 12 writes 42 and 41 again and changes nothing.
  EXPECT_EQ(frames[31].cells, frames[29].cells);
}

}  // namespace
}  // namespace vif::test
