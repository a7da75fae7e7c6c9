/*
 * Runs the logo page on a tall screen full of leftovers and checks the final cells, the characters
 * of the art, the time of each write and the stop on a console error. The table of write rows
 * serves two tests: one takes from it which rows must be written, the other in what order and
 * when. Both tell written cells from cleared ones by attribute, since many of the writes are only
 * blanks.
 */
#include "show/pages/show_logo_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "test_pc.h"

namespace vif::test {
namespace {

constexpr int kLogoTop = 15;
constexpr int kLogoRows = 15;
// The art spans columns 22 to 59, that is 22 + 38 - 1, which is where the 59 written columns of a
// logo row come from.
constexpr int kArtLeft = 22;  // 1-based column
constexpr int kArtColumns = 38;
constexpr int kFooterRow = 32;
// Left behind by whatever ran before; the page must clear in it, not over it.
constexpr std::uint8_t kEntryAttribute = 0x12;

// The row each of the page's 29 writes lands on, in the order written.
constexpr std::array<int, 29> kWriteRows = {
    1,  3,  5,  7,  9,  11, 13,                                          // blank lines
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,          // the logo
    30,                                                                  // blank line
    32,                                                                  // the footer
    33, 35, 37, 39, 41,                                                  // blank lines
};

// The end is exclusive: rows 15 to 29 belong to the logo, and row 30 is already a blank line.
bool IsLogoRow(int row) { return row >= kLogoTop && row < kLogoTop + kLogoRows; }

// A tall-mode PC with a screen full of leftovers and the cursor far from home.
struct LogoPc : TestPc {
  LogoPc() {
    console.SelectTextMode(3 + 256);
    // Neither '#' nor 0x4E is used by the page, so a cell that the clear missed fails the checks.
    machine.cell_memory().Fill(0, 80 * 50, '#', 0x4E);
    console.GoToCell(40, 47);
    console.TextAttribute = kEntryAttribute;
  }
  // Row returns a string indexed from 0, hence the 1 taken off the 1-based left column.
  std::string Art(int art_row) const {  // 0-based within the art
    return Row(kLogoTop + art_row).substr(kArtLeft - 1, kArtColumns);
  }
  std::string ArtAsText() const {
    std::string s;
    for (int r = 0; r < kLogoRows; ++r) s += Cp437ToUtf8(Art(r)) + "\n";
    return s;
  }
};

TEST(LogoPage, LandsEveryWriteOnItsRowAndNeverScrolls) {
  LogoPc pc;
  ShowLogoPage(pc.show);

  const std::string footer = std::string(28, ' ') + "VeRMaLe.\xADS.FRoSTiNe.1996";
  for (int row = 1; row <= 50; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const bool written = std::find(kWriteRows.begin(), kWriteRows.end(), row) != kWriteRows.end();
    // How far the write reaches into the row; the rest is the clear's blanks.
    const int written_columns = !written ? 0 : IsLogoRow(row) ? 59 : row == kFooterRow ? 52 : 80;
    for (int column = 1; column <= 80; ++column) {
      // Three attributes keep the sources apart: 15 for written cells, 0x12 for the clear's blanks
      // and 0x4E for leftovers.
      ASSERT_EQ(pc.Attr(column, row), column <= written_columns ? 15 : kEntryAttribute) << "column " << column;
    }
    if (IsLogoRow(row)) {
      EXPECT_EQ(pc.Row(row).substr(0, kArtLeft - 1), std::string(kArtLeft - 1, ' '));
      EXPECT_EQ(pc.Row(row).substr(59), std::string(21, ' '));
    } else if (row == kFooterRow) {
      EXPECT_EQ(pc.RowText(row), footer);
    } else {
      EXPECT_EQ(pc.Row(row), std::string(80, ' '));
    }
  }
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  // A blank line fills all 80 columns, so the cursor wraps and the line end takes it down one row
  // more. The last one, on row 41, thus leaves it on row 43, well short of the bottom, and nothing
  // scrolls.
  EXPECT_EQ(pc.console.WhereRow(), 43);
  EXPECT_EQ(pc.console.TextAttribute, 15);
}

TEST(LogoPage, ArtIsAClosedFrameOfTheAllowedCharacters) {
  LogoPc pc;
  ShowLogoPage(pc.show);
  SCOPED_TRACE("the art as shown:\n" + pc.ArtAsText());

  constexpr std::string_view kAllowed = " .'`$STais\xB0\xF8";
  constexpr std::string_view kFrameEnds = "$\xB0";
  for (int r = 0; r < kLogoRows; ++r) {
    const std::string art = pc.Art(r);
    SCOPED_TRACE("art row " + std::to_string(r + 1) + ": " + Cp437ToUtf8(art));
    EXPECT_EQ(art.find_first_not_of(kAllowed), std::string::npos);
    EXPECT_NE(kFrameEnds.find(art.front()), std::string_view::npos);
    EXPECT_NE(kFrameEnds.find(art.back()), std::string_view::npos);
    // The top and bottom rows may have no gap at all; the rows between need only their two end
    // characters, so together they close the frame.
    if (r == 0 || r == kLogoRows - 1) {
      EXPECT_EQ(art.find(' '), std::string::npos);
    }
  }
}

TEST(LogoPage, RollsInOneLineEvery40MsWithNoPauseAfterTheLast) {
  LogoPc pc;
  FrameLog log;
  pc.host.AddSink(&log);
  const std::uint64_t start_ms = pc.now_ms();
  ShowLogoPage(pc.show);

  for (std::size_t n = 0; n < kWriteRows.size(); ++n) {
    const int row = kWriteRows[n];
    // Finds the first frame in which the row's first cell has attribute 15, which is when the
    // write landed. The footer is write 23, for example, so it must appear at 920 ms.
    const auto shown = std::find_if(log.frames.begin(), log.frames.end(), [row](const Frame& f) {
      return f.attribute(0, row - 1) == 15;
    });
    ASSERT_NE(shown, log.frames.end()) << "row " << row;
    EXPECT_EQ(shown->time_ns / 1'000'000 - start_ms, 40 * n) << "write " << n << ", row " << row;
  }
  // 29 writes have 28 pauses between them, 1120 ms in all; a pause after the last would make it
  // 1160.
  EXPECT_EQ(pc.now_ms() - start_ms, 28u * 40);
}

TEST(LogoPage, ConsoleErrorEndsTheProgramAtTheNextWrite) {
  LogoPc pc;
  pc.console.RaiseError(152);
  try {
    ShowLogoPage(pc.show);
    FAIL() << "the page ran on past the error";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 152);
  }
  // The first write still lands on row 1. Row 3, where the second would go, holds the clear's
  // attribute, so the page stopped between the two.
  EXPECT_EQ(pc.Attr(1, 1), 15);
  EXPECT_EQ(pc.Attr(1, 3), kEntryAttribute);
}

}  // namespace
}  // namespace vif::test
