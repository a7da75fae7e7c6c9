/*
 * Turns each two-byte cell of the built-in picture into one letter and checks the drawing as rows
 * of text. Drawn decodes a cell and DrawnRow joins 80 of them, so most tests state the figure's
 * shape as string searches; the header and attribute tests read the raw bytes instead. The tests
 * only read constant data, so they can run in any order.
 */
#include "show/assets/picture_asset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace vif::test {
namespace {

constexpr int kColumns = 80;

// A cell as the drawing is written: '#' white full block, ' ' black full
// block, '^' upper half, 'v' lower half, '_' blank, '*' any other character in
// white on black, '?' anything else.
char Drawn(int row, int column) {
  // Cells lie row by row after the header, character byte first: row 22, column 19 is cell 1779,
  // at byte 6 + 3558 = 3564.
  const std::size_t at = kPictureHeaderBytes + static_cast<std::size_t>(row * kColumns + column) * 2;
  const std::uint8_t character = PictureAsset[at];
  const std::uint8_t attribute = PictureAsset[at + 1];
  // Any character looks the same in black on black, yet only 219 passes; another one becomes '?',
  // which the cell counts below do not allow.
  if (attribute == 0) return character == 219 ? ' ' : '?';
  if (attribute != 15) return '?';
  switch (character) {
    case 219: return '#';
    case 223: return '^';
    case 220: return 'v';
    case 32: return '_';
  }
  return '*';
}

std::string DrawnRow(int row) {
  std::string s;
  for (int c = 0; c < kColumns; ++c) s.push_back(Drawn(row, c));
  return s;
}

TEST(PictureAsset, HeaderWordsAndReferences) {
  EXPECT_EQ(sizeof(PictureAsset), 16'006u);
  // Words are stored low byte first: 0x80, 0x3E is 0x3E80 = 16,000, which is 100 rows of 80
  // two-byte cells.
  const std::uint8_t header[] = {80, 0, 100, 0, 0x80, 0x3E};  // 80, 100, 16,000
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), PictureAsset.begin()));

  // Addresses are compared, not values, so references into an equal copy would fail.
  EXPECT_EQ(PictureAssetReferences.width, &PictureAsset[0]);
  EXPECT_EQ(PictureAssetReferences.height, &PictureAsset[2]);
  EXPECT_EQ(PictureAssetReferences.length, &PictureAsset[4]);
  EXPECT_EQ(PictureAssetReferences.first_cell, &PictureAsset[6]);
  EXPECT_EQ(ReadPictureWord(PictureAssetReferences.length), 16'000);
}

TEST(PictureAsset, OnlyWhiteOnBlackAndBlackOnBlack) {
  for (std::size_t at = kPictureHeaderBytes + 1; at < PictureAsset.size(); at += 2) {
    ASSERT_TRUE(PictureAsset[at] == 15 || PictureAsset[at] == 0) << "attribute at byte " << at;
  }
}

TEST(PictureAsset, RowsPastTheScreenAreBlank) {
  for (int r = 50; r < 100; ++r) EXPECT_EQ(DrawnRow(r), std::string(kColumns, '_')) << "row " << r;
}

TEST(PictureAsset, DrawingHasItsShareOfEachKindOfCell) {
  std::map<char, int> count;
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < kColumns; ++c) ++count[Drawn(r, c)];
  // The counts add up to 4,000, all 50 x 80 cells; a single '?' would add a key and break the
  // equality.
  const std::map<char, int> expected = {
      {'#', 2738}, {' ', 1110}, {'^', 77}, {'v', 42}, {'_', 25}, {'*', 8}};
  EXPECT_EQ(count, expected);
}

TEST(PictureAsset, FigureKeepsClearOfTheSolidRows) {
  const std::string white(kColumns, '#');
  for (int r = 0; r < 50; ++r) {
    const std::string row = DrawnRow(r);
    if (r <= 5 || r >= 41) {
      EXPECT_EQ(row, white) << "row " << r;
    } else if (r == 6) {
      // The top of the head: one stretch where the black begins half a row down.
      const std::size_t first = row.find('^');
      const std::size_t last = row.rfind('^');
      ASSERT_NE(first, std::string::npos);
      // The first run of '^' must end right after the last '^' in the row, so a second run further
      // right fails.
      EXPECT_EQ(row.find_first_not_of('^', first), last + 1);
      EXPECT_EQ(row.find_first_not_of("#^"), std::string::npos) << row;
    }
  }
}

TEST(PictureAsset, SignRowIsWhiteAcrossTheFace) {
  const std::string row22 = std::string(6, '#') + std::string(13, ' ') + "^" + std::string(41, '#') + "^" +
                            std::string(13, ' ') + std::string(5, '#');
  EXPECT_EQ(DrawnRow(22), row22);
}

// Blanks and the mark sit inside the figure: on their rows, black figure lies
// on both sides of them.
void ExpectInsideFigure(const std::string& row, std::size_t column, int r) {
  // The cell at `column` is never ' ' itself, so each search finds black strictly to its own side.
  EXPECT_NE(row.rfind(' ', column), std::string::npos) << "row " << r << " column " << column;
  EXPECT_NE(row.find(' ', column), std::string::npos) << "row " << r << " column " << column;
}

TEST(PictureAsset, BlanksLieOnTwoRowsInsideTheFigure) {
  std::set<int> rows;
  for (int r = 0; r < 50; ++r) {
    const std::string row = DrawnRow(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != '_') continue;
      rows.insert(r);
      ExpectInsideFigure(row, c, r);
    }
  }
  EXPECT_EQ(rows.size(), 2u);
}

TEST(PictureAsset, MarkIsOneRunOfEightOnAFigureRow) {
  int mark_rows = 0;
  for (int r = 0; r < 50; ++r) {
    const std::string row = DrawnRow(r);
    const std::size_t first = row.find('*');
    if (first == std::string::npos) continue;
    ++mark_rows;
    EXPECT_GE(r, 7);
    EXPECT_LE(r, 40);
    // A split run, another length, or a run touching the row's end (npos) fails here.
    EXPECT_EQ(row.find_first_not_of('*', first), first + 8) << row;
    ExpectInsideFigure(row, first, r);
  }
  EXPECT_EQ(mark_rows, 1);
}

TEST(PictureAsset, BlackFiguresOnlyRowsSevenToForty) {
  for (int r = 0; r < 50; ++r) {
    if (r >= 7 && r <= 40) continue;
    EXPECT_EQ(DrawnRow(r).find(' '), std::string::npos) << "row " << r;
  }
}

}  // namespace
}  // namespace vif::test
