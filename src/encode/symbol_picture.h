// A picture drawn in a terminal's own cells: each cell one symbol of the
// block elements (a space, a half, a quadrant pattern, an eighth) in a
// foreground and a background colour, so that a terminal that draws no
// pictures still shows the VGA's picture at whatever size it has.
//
// Each cell is looked at as eight by eight samples of the picture (a box
// filter over the area it covers, fractions of pixels weighed), and gets the
// symbol whose two parts show those samples with the least squared error,
// every symbol of the set tried, each part in the mean of the samples it
// covers; then the two colours go to the terminal's depth. A cell whose
// colours come out the same is a space in that colour. Where a symbol and
// its complement both exist, the one that leaves the cell's top edge to the
// background is drawn (fonts' blocks often miss a cell's top line), else the
// foreground is the brighter part, so that neighbouring cells share pens.
//
// It knows no terminal: it makes cells, and which of them changed.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/rgb_view.h"

namespace vif {

// The colours a cell may be told: 24-bit (0xRRGGBB), the 240 colours of
// xterm's cube and grey ramp (indices 16-255; the first 16 differ from
// terminal to terminal), or the 16 ANSI colours (0-15) as a PC shows them.
enum class SymbolColours : std::uint8_t { kTrueColour, k256, k16 };

// The symbols a terminal's font is known to draw.
enum class SymbolSet : std::uint8_t {
  kHalfBlocks,     // a space and the four half blocks, which code page 437 has too
  kQuadrants,      // and the quadrant patterns (U+2596-U+259F)
  kBlockElements,  // and the eighths (U+2581-U+2587, U+2589-U+258F, U+2594, U+2595)
};

// What a cell's symbol and colours are worked out from, in levels of the
// picture's components: the sums of its eight rows of samples and of its
// eight columns, as running totals (rows_before[y] holds rows 0 to y-1, so
// rows [a, b) are rows_before[b] - rows_before[a]), and each quadrant's.
struct SymbolCellSums {
  std::int32_t rows_before[9][3] = {};
  std::int32_t columns_before[9][3] = {};
  std::int32_t quadrants[4][3] = {};  // top left, top right, bottom left, bottom right
  std::int32_t all[3] = {};
};

struct SymbolCell {
  char32_t symbol = U' ';
  std::uint32_t fg = 0;  // as SymbolColours says; a space's is its background
  std::uint32_t bg = 0;
  friend bool operator==(const SymbolCell&, const SymbolCell&) = default;
};

// The rows of cells a call made again: [first, end).
struct CellRows {
  int first = 0;
  int end = 0;
  bool empty() const { return first >= end; }
  friend bool operator==(const CellRows&, const CellRows&) = default;
};

class SymbolPicture {
 public:
  static constexpr int kSamples = 8;  // a cell's samples across and down

  SymbolPicture(int columns, int rows, SymbolColours colours, SymbolSet symbols = SymbolSet::kBlockElements);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // `picture` (any size; it fills the grid of cells) changed on its lines
  // [first_line, end_line): every cell those lines reach gets its symbol and
  // colours again. Gives the rows of cells made.
  CellRows Draw(const RgbView& picture, int first_line, int end_line);
  // The same lines changed colour but not shape (a fade): each cell they
  // reach keeps its symbol and has its two colours worked out again.
  CellRows Recolour(const RgbView& picture, int first_line, int end_line);

  const SymbolCell& at(int column, int row) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
  }

 private:
  // Which part of the cell's samples is the foreground: one of the set's
  // shapes, by number (see the table in the source).
  using Shape = std::uint8_t;

  struct Tap {
    int first = 0;   // the first source pixel
    int count = 0;   // how many from there
    int weights = 0;  // where its weights start in weights_
  };
  // A box filter from `source` pixels to `target` outputs, each output's
  // weights adding up to `one`.
  void MakeTaps(int source, int target, std::int32_t one, std::vector<Tap>& taps, std::vector<std::int32_t>& weights) const;
  void Fit(const RgbView& picture);
  CellRows RowsReached(int first_line, int end_line) const;
  // The sums of the cells of row `row` into sums_.
  void SumRow(const RgbView& picture, int row);
  void ChooseRow(int row);
  void RecolourRow(int row);
  SymbolCell CellOf(Shape shape, const std::int64_t fg_sum[3], int fg_count, const std::int64_t bg_sum[3],
                    int bg_count) const;

  int columns_;
  int rows_;
  SymbolColours colours_;
  SymbolSet symbols_;
  std::vector<SymbolCell> cells_;
  std::vector<Shape> shapes_;
  // The box filter from the picture's size (fitted_w_ x fitted_h_) to the
  // samples: down to eight sample rows a row of cells, and across to eight
  // sample columns a cell (for the columns' sums) and to two halves a cell
  // (for the rows' and quadrants' sums).
  int fitted_w_ = 0, fitted_h_ = 0;
  std::vector<Tap> taps_y_;
  std::vector<std::int32_t> weights_y_;
  // Across, every output takes as many pixels as the widest one, the weights
  // past its own zero: the same sums with no loop of its own count.
  struct Across {
    int count = 0;
    std::vector<std::int32_t> from;     // where each output's pixels start in a line
    std::vector<std::int32_t> weights;  // count an output
  };
  Across columns_across_, halves_across_;
  void MakeAcross(int source, int target, Across& across) const;
  // One sample row, filtered down only: a pixel's components weighed by
  // weights that add up to 256 stay within 16 bits; and the row of cells'
  // eight such rows added up. Padded with zeros for the last outputs' taps of
  // no weight.
  std::vector<std::uint16_t> line_;
  std::vector<std::uint32_t> column_line_;
  std::vector<std::int64_t> filtered_;  // one line across, three components an output
  std::vector<SymbolCellSums> sums_;    // one row of cells
};

}  // namespace vif
