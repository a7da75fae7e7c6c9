#include "show/effects/drop_curtain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_pc.h"

namespace vif::test {
namespace {

constexpr std::uint8_t kFullBlock = 219;

// A tall screen whose rows can all be told apart, by text and by colour.
struct CurtainPc : TestPc {
  CurtainPc() : TestPc({}, Tall()) {
    CellMemory& cells = machine.cell_memory();
    for (int r = 1; r <= 50; ++r) {
      const std::string text = "ROW " + std::to_string(r) + " OF THE SHOW";
      const auto attribute = static_cast<std::uint8_t>(r);
      cells.Fill(Offset(1, r), 80, static_cast<std::uint8_t>('a' + r % 26), attribute);
      for (std::size_t i = 0; i < text.size(); ++i) cells.Write(Offset(1, r) + 2 * i, static_cast<std::uint8_t>(text[i]));
    }
    for (int r = 1; r <= 50; ++r) before.push_back(Cells(r));
    machine.Present();
    host.AddSink(&log);
  }
  static PowerOnState Tall() {
    PowerOnState s;
    s.font_8x8 = true;
    return s;
  }
  // Characters and attributes of a row, 160 bytes.
  std::string Cells(int row) const {
    auto bytes = machine.cell_memory().bytes().subspan(Offset(1, row), 160);
    return std::string(bytes.begin(), bytes.end());
  }
  const std::string& Before(int row) const { return before[static_cast<std::size_t>(row - 1)]; }

  std::vector<std::string> before;
  FrameLog log;
};

std::string Cells(const Frame& f, int row) {
  const auto* first = f.cells.data() + (row - 1) * 160;
  return std::string(first, first + 160);
}

std::string Row(std::uint8_t character, std::uint8_t attribute) {
  std::string s;
  for (int c = 0; c < 80; ++c) {
    s.push_back(static_cast<char>(character));
    s.push_back(static_cast<char>(attribute));
  }
  return s;
}

const std::string kCurtain = Row(kFullBlock, 0);
const std::string kBlank = Row(' ', 0);

TEST(DropCurtain, ScrollsOnceThenBlackensOneRowAPassFromTheBottom) {
  CurtainPc pc;
  pc.show.CurtainRow = 7;  // whatever the counter held before, the wipe starts at the bottom

  DropCurtain(pc.show);

  ASSERT_EQ(pc.log.frames.size(), 49u);
  for (int pass = 1; pass <= 49; ++pass) {
    const Frame& f = pc.log.frames[static_cast<std::size_t>(pass - 1)];
    SCOPED_TRACE(pass);
    const int written = 51 - pass;
    // The first pass scrolls, so its blocks stand on row 49; the second
    // writes over them and nothing visible changes.
    const int top_black = std::min(written, 49);
    EXPECT_EQ(f.time_ns, static_cast<std::uint64_t>(pass - 1) * 40'000'000);
    for (int r = 1; r < top_black; ++r) ASSERT_EQ(Cells(f, r), pc.Before(r + 1)) << "row " << r;
    for (int r = top_black; r <= 49; ++r) ASSERT_EQ(Cells(f, r), kCurtain) << "row " << r;
    EXPECT_EQ(Cells(f, 50), kBlank);
    EXPECT_EQ(f.cursor_column, 0);
    EXPECT_EQ(f.cursor_row + 1, std::min(written + 1, 50));
  }
  EXPECT_EQ(pc.log.frames[1].cells, pc.log.frames[0].cells);

  // Row 1 is never written: it keeps what row 2 showed when the wipe began.
  EXPECT_EQ(pc.Cells(1), pc.Before(2));
  for (int r = 2; r <= 49; ++r) EXPECT_EQ(pc.Cells(r), kCurtain) << "row " << r;
  EXPECT_EQ(pc.Cells(50), kBlank);
  EXPECT_EQ(pc.now_ms(), 1960u);
  EXPECT_EQ(pc.console.TextAttribute, 0);
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.console.WhereRow(), 3);
}

TEST(DropCurtain, StopsAtTheFirstWriteThatFails) {
  CurtainPc pc;
  pc.console.RaiseError(29);
  try {
    DropCurtain(pc.show);
    FAIL() << "the show went on after a failed write";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 29);
  }
  EXPECT_EQ(pc.now_ms(), 0u);
  EXPECT_EQ(pc.log.frames.size(), 1u);
}

}  // namespace
}  // namespace vif::test
