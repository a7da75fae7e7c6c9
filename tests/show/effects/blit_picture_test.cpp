#include "show/effects/blit_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "test_pc.h"

namespace vif::test {
namespace {

// Cell memory filled with a pattern no picture byte sequence repeats, so that
// every byte the copy leaves alone can be told apart from one it wrote.
std::uint8_t Before(std::size_t offset) { return static_cast<std::uint8_t>(offset * 7 + 3); }

void FillWithPattern(CellMemory& cells) {
  for (std::size_t i = 0; i < CellMemory::kSizeBytes; ++i) cells.Write(i, Before(i));
  cells.changed = false;
}

// The tall screen as a viewer sees it, row by row: a cell in white on black
// is its glyph, any cell in black on black a blank.
std::string Seen(const CellMemory& cells, int row) {
  std::string codes;
  for (int c = 0; c < 80; ++c) {
    const std::size_t at = static_cast<std::size_t>(row * 80 + c) * 2;
    codes.push_back(static_cast<char>(cells.Read(at + 1) == 0 ? ' ' : cells.Read(at)));
  }
  return Cp437ToUtf8(codes);
}

std::vector<std::string> GoldenRows(const std::string& name) {
  std::ifstream in(std::string(VIF_TEST_DIR) + "/show/effects/golden/" + name);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

TEST(BlitPicture, PutsTheHornedFigureOnTheTallScreenAndNothingElse) {
  TestPc pc;
  CellMemory& cells = pc.machine.cell_memory();
  FillWithPattern(cells);
  pc.console.GoToCell(12, 7);
  pc.console.TextAttribute = 0x1E;
  const std::uint64_t start_ms = pc.now_ms();

  BlitPicture(pc.show);

  // The 80x50 screen against the picture as drawn, kept beside this test.
  const std::vector<std::string> golden = GoldenRows("tall_picture.txt");
  ASSERT_EQ(golden.size(), 50u);
  for (int r = 0; r < 50; ++r) EXPECT_EQ(Seen(cells, r), golden[static_cast<std::size_t>(r)]) << "row " << r + 1;
  // Only white on black and black on black.
  for (std::size_t i = 1; i < 16'000; i += 2) ASSERT_TRUE(cells.Read(i) == 15 || cells.Read(i) == 0) << "byte " << i;
  // Nothing past the 50 rows of the screen, nor the console's state.
  for (std::size_t i = 16'000; i < CellMemory::kSizeBytes; ++i) {
    ASSERT_EQ(cells.Read(i), Before(i)) << "byte " << i;
  }
  EXPECT_EQ(pc.console.WhereColumn(), 12);
  EXPECT_EQ(pc.console.WhereRow(), 7);
  EXPECT_EQ(pc.console.TextAttribute, 0x1E);
  EXPECT_EQ(pc.now_ms(), start_ms);
}

// A small picture block of its own, reached the way the program reaches its
// picture.
template <std::size_t kCellBytes>
struct PictureFixture {
  PictureFixture(std::uint16_t width, std::uint16_t height, std::uint16_t length) {
    const auto put = [this](std::size_t at, std::uint16_t v) {
      block[at] = static_cast<std::uint8_t>(v & 0xFF);
      block[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(0, width);
    put(2, height);
    put(4, length);
    for (std::size_t i = 0; i < kCellBytes; ++i) block[kPictureHeaderBytes + i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  PictureReferences refs() const { return {&block[6], &block[0], &block[2], &block[4]}; }
  std::array<std::uint8_t, kPictureHeaderBytes + kCellBytes> block{};
};

TEST(BlitPicture, HeightZeroCopiesNothing) {
  TestPc pc;
  CellMemory& cells = pc.machine.cell_memory();
  FillWithPattern(cells);
  const PictureFixture<160> picture(80, 0, 0);

  CopyPicture(picture.refs(), cells);

  EXPECT_FALSE(cells.changed);
  for (std::size_t i = 0; i < CellMemory::kSizeBytes; ++i) ASSERT_EQ(cells.Read(i), Before(i)) << "byte " << i;
}

TEST(BlitPicture, NarrowRowsStillStartAtEachScreenRow) {
  TestPc pc;
  CellMemory& cells = pc.machine.cell_memory();
  FillWithPattern(cells);
  // Three cells by two rows; the length word says nothing true, and nothing reads it.
  const PictureFixture<12> picture(3, 2, 0);

  CopyPicture(picture.refs(), cells);

  for (std::size_t i = 0; i < 400; ++i) {
    std::uint8_t expected = Before(i);
    if (i < 6) expected = static_cast<std::uint8_t>(0xA0 + i);
    if (i >= 160 && i < 166) expected = static_cast<std::uint8_t>(0xA0 + 6 + (i - 160));
    ASSERT_EQ(cells.Read(i), expected) << "byte " << i;
  }
}

}  // namespace
}  // namespace vif::test
