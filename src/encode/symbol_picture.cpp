#include "encode/symbol_picture.h"

#include "encode/colour_palettes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vif {

namespace {

constexpr int kN = SymbolPicture::kSamples;
constexpr int kCellSamples = kN * kN;
// A box filter's weights add up to these: down, so that a line's components
// weighed stay within 16 bits; across, fine enough that a box of many pixels
// weighs each within a thousandth of a level.
constexpr std::int32_t kWeightDown = 256;
constexpr std::int32_t kWeightAcross = 65536;
constexpr int kWeightShift = 24;  // both together

// The part of a cell's samples that is a symbol's foreground ("ink"): rows
// [a, b) of the eight, columns [a, b), or a set of quadrants (bit 0 top
// left, 1 top right, 2 bottom left, 3 bottom right).
enum class InkKind : std::uint8_t { kNone, kRows, kColumns, kQuadrants };

// Which of a shape's two symbols is drawn. A terminal that takes the block
// elements from its font often leaves the cell's top line to the background:
// the font's blocks span its ascent and descent, the cell is a rounded line
// height (st with DejaVu Sans Mono at 7x15 fills rows 1-14 of the full
// block). So where only one of the two symbols leaves the top edge
// uncovered, that one is drawn, the colour above in the background;
// elsewhere the foreground is the brighter part, so that neighbouring cells
// of one picture share their pens.
enum class Pick : std::uint8_t {
  kInk,       // the ink symbol: the complement reaches the top edge
  kBrighter,  // either: both or neither reach it
};

struct ShapeInfo {
  InkKind kind;
  std::uint8_t a, b;     // rows or columns [a, b); for quadrants a is the set
  char32_t ink;          // the symbol whose foreground is the ink
  char32_t complement;   // the one whose foreground is the rest; 0 if the font has none
  Pick pick;
  SymbolSet from;        // the least set that has it
};

// Every shape, the space first: where two show the samples equally well the
// first is taken.
constexpr std::array<ShapeInfo, 20> kShapes = {{
    {InkKind::kNone, 0, 0, U' ', 0, Pick::kInk, SymbolSet::kHalfBlocks},
    {InkKind::kRows, 4, 8, U'\u2584', U'\u2580', Pick::kInk, SymbolSet::kHalfBlocks},            // ▄ ▀
    {InkKind::kColumns, 0, 4, U'\u258C', U'\u2590', Pick::kBrighter, SymbolSet::kHalfBlocks},    // ▌ ▐
    {InkKind::kQuadrants, 1, 0, U'\u2598', U'\u259F', Pick::kBrighter, SymbolSet::kQuadrants},   // ▘ ▟
    {InkKind::kQuadrants, 2, 0, U'\u259D', U'\u2599', Pick::kBrighter, SymbolSet::kQuadrants},   // ▝ ▙
    {InkKind::kQuadrants, 4, 0, U'\u2596', U'\u259C', Pick::kInk, SymbolSet::kQuadrants},        // ▖ ▜
    {InkKind::kQuadrants, 8, 0, U'\u2597', U'\u259B', Pick::kInk, SymbolSet::kQuadrants},        // ▗ ▛
    {InkKind::kQuadrants, 9, 0, U'\u259A', U'\u259E', Pick::kBrighter, SymbolSet::kQuadrants},   // ▚ ▞
    {InkKind::kRows, 7, 8, U'\u2581', 0, Pick::kInk, SymbolSet::kBlockElements},                  // ▁
    {InkKind::kRows, 6, 8, U'\u2582', 0, Pick::kInk, SymbolSet::kBlockElements},                  // ▂
    {InkKind::kRows, 5, 8, U'\u2583', 0, Pick::kInk, SymbolSet::kBlockElements},                  // ▃
    {InkKind::kRows, 3, 8, U'\u2585', 0, Pick::kInk, SymbolSet::kBlockElements},                  // ▅
    {InkKind::kRows, 2, 8, U'\u2586', 0, Pick::kInk, SymbolSet::kBlockElements},                  // ▆
    {InkKind::kRows, 1, 8, U'\u2587', U'\u2594', Pick::kInk, SymbolSet::kBlockElements},         // ▇ ▔
    {InkKind::kColumns, 0, 1, U'\u258F', 0, Pick::kInk, SymbolSet::kBlockElements},               // ▏
    {InkKind::kColumns, 0, 2, U'\u258E', 0, Pick::kInk, SymbolSet::kBlockElements},               // ▎
    {InkKind::kColumns, 0, 3, U'\u258D', 0, Pick::kInk, SymbolSet::kBlockElements},               // ▍
    {InkKind::kColumns, 0, 5, U'\u258B', 0, Pick::kInk, SymbolSet::kBlockElements},               // ▋
    {InkKind::kColumns, 0, 6, U'\u258A', 0, Pick::kInk, SymbolSet::kBlockElements},               // ▊
    {InkKind::kColumns, 0, 7, U'\u2589', U'\u2595', Pick::kBrighter, SymbolSet::kBlockElements},  // ▉ ▕
}};

// A shape is drawn rather than a space only where it takes more than this
// off the squared error of the cell's 64 samples (in 8-bit levels, the
// three components added): the box filter's rounding leaves a level here
// and there, which is no edge worth a symbol.
constexpr std::int64_t kLeastGain = 64 * 3;

using CellSums = SymbolCellSums;
static_assert(sizeof(CellSums::rows_before) / sizeof(CellSums::rows_before[0]) == kN + 1);

// The sum of the ink's samples, and how many there are.
int InkSum(const ShapeInfo& shape, const CellSums& s, std::int64_t sum[3]) {
  sum[0] = sum[1] = sum[2] = 0;
  switch (shape.kind) {
    case InkKind::kNone:
      return 0;
    case InkKind::kRows:
      for (int c = 0; c < 3; ++c) sum[c] = s.rows_before[shape.b][c] - s.rows_before[shape.a][c];
      return (shape.b - shape.a) * kN;
    case InkKind::kColumns:
      for (int c = 0; c < 3; ++c) sum[c] = s.columns_before[shape.b][c] - s.columns_before[shape.a][c];
      return (shape.b - shape.a) * kN;
    case InkKind::kQuadrants: {
      int count = 0;
      for (int q = 0; q < 4; ++q) {
        if ((shape.a >> q & 1) == 0) continue;
        for (int c = 0; c < 3; ++c) sum[c] += s.quadrants[q][c];
        count += kCellSamples / 4;
      }
      return count;
    }
  }
  return 0;
}

std::int64_t SquaredLength(const std::int64_t v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

std::uint8_t MeanOf(std::int64_t sum, int count) {
  return static_cast<std::uint8_t>(count > 0 ? (sum + count / 2) / count : 0);
}

std::uint32_t Encode(SymbolColours colours, const std::uint8_t c[3]) {
  switch (colours) {
    case SymbolColours::kTrueColour:
      return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
    case SymbolColours::k256:
      return NearestXterm256({c[0], c[1], c[2]});
    case SymbolColours::k16:
      return NearestAnsi16({c[0], c[1], c[2]});
  }
  return 0;
}

}  // namespace

SymbolPicture::SymbolPicture(int columns, int rows, SymbolColours colours, SymbolSet symbols)
    : columns_(std::max(columns, 0)),
      rows_(std::max(rows, 0)),
      colours_(colours),
      symbols_(symbols),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)),
      shapes_(cells_.size(), 0),
      sums_(static_cast<std::size_t>(columns_)) {
  // A cell no picture reached yet is black.
  const std::uint8_t black[3] = {0, 0, 0};
  const std::uint32_t code = Encode(colours_, black);
  for (SymbolCell& cell : cells_) cell = {U' ', code, code};
}

void SymbolPicture::MakeTaps(int source, int target, std::int32_t one, std::vector<Tap>& taps,
                             std::vector<std::int32_t>& weights) const {
  taps.assign(static_cast<std::size_t>(target), Tap{});
  weights.clear();
  // Where the scaled weights' running total stands at a point of the source
  // (in 1/target of a pixel): each weight is the step between two such
  // points, so the rounding never adds up along the box.
  auto total_at = [&](std::int64_t point, std::int64_t from) {
    return static_cast<std::int32_t>(((point - from) * one * 2 + source) / (2 * static_cast<std::int64_t>(source)));
  };
  for (int i = 0; i < target; ++i) {
    // Output i covers source [i*source/target, (i+1)*source/target); in
    // 1/target of a source pixel that is [from, to).
    const std::int64_t from = static_cast<std::int64_t>(i) * source, to = from + source;
    Tap& t = taps[static_cast<std::size_t>(i)];
    t.first = static_cast<int>(from / target);
    t.weights = static_cast<int>(weights.size());
    for (std::int64_t d = t.first; d * target < to; ++d) {
      const std::int64_t lo = std::max(from, d * target), hi = std::min(to, (d + 1) * target);
      weights.push_back(total_at(hi, from) - total_at(lo, from));
      ++t.count;
    }
  }
}

void SymbolPicture::MakeAcross(int source, int target, Across& across) const {
  std::vector<Tap> taps;
  std::vector<std::int32_t> weights;
  MakeTaps(source, target, kWeightAcross, taps, weights);
  across.count = 0;
  for (const Tap& t : taps) across.count = std::max(across.count, t.count);
  across.from.assign(taps.size(), 0);
  across.weights.assign(taps.size() * static_cast<std::size_t>(across.count), 0);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    across.from[i] = taps[i].first * 3;
    std::copy_n(&weights[static_cast<std::size_t>(taps[i].weights)], taps[i].count,
                &across.weights[i * static_cast<std::size_t>(across.count)]);
  }
}

void SymbolPicture::Fit(const RgbView& picture) {
  if (picture.width == fitted_w_ && picture.height == fitted_h_) return;
  fitted_w_ = picture.width;
  fitted_h_ = picture.height;
  MakeTaps(picture.height, rows_ * kN, kWeightDown, taps_y_, weights_y_);
  MakeAcross(picture.width, columns_ * kN, columns_across_);
  MakeAcross(picture.width, columns_ * 2, halves_across_);
  const std::size_t padded =
      (static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(std::max(columns_across_.count, halves_across_.count))) * 3;
  line_.assign(padded, 0);
  column_line_.assign(padded, 0);
  filtered_.assign(static_cast<std::size_t>(columns_) * kN * 3, 0);
}

CellRows SymbolPicture::RowsReached(int first_line, int end_line) const {
  CellRows reached{0, 0};
  first_line = std::max(first_line, 0);
  end_line = std::min(end_line, fitted_h_);
  if (first_line >= end_line) return reached;
  bool any = false;
  for (int r = 0; r < rows_; ++r) {
    const Tap& top = taps_y_[static_cast<std::size_t>(r * kN)];
    const Tap& bottom = taps_y_[static_cast<std::size_t>(r * kN + kN - 1)];
    if (top.first >= end_line || bottom.first + bottom.count <= first_line) continue;
    if (!any) reached.first = r;
    reached.end = r + 1;
    any = true;
  }
  return reached;
}

namespace {

// One line across: each output the weighed sum of `across` values of the
// line from its first, on the scale of the weights.
template <int kAcross, typename Value>
void FilterAcross(const Value* line, const std::int32_t* from_value, const std::int32_t* weights, int outputs, int across,
                  std::int64_t* out) {
  const int n = kAcross > 0 ? kAcross : across;
  for (int o = 0; o < outputs; ++o) {
    const Value* from = line + from_value[o];
    const std::int32_t* w = weights + static_cast<std::size_t>(o) * static_cast<std::size_t>(n);
    std::int64_t r = 0, g = 0, b = 0;
    for (int k = 0; k < n; ++k) {
      r += static_cast<std::int64_t>(from[k * 3]) * w[k];
      g += static_cast<std::int64_t>(from[k * 3 + 1]) * w[k];
      b += static_cast<std::int64_t>(from[k * 3 + 2]) * w[k];
    }
    out[o * 3] = r;
    out[o * 3 + 1] = g;
    out[o * 3 + 2] = b;
  }
}

// A picture a little wider than the samples (720 pixels in 640) takes two
// pixels a sample, one half as wide three; a half cell takes four to six.
template <typename Value>
void FilterAcross(const Value* line, const std::vector<std::int32_t>& from, const std::vector<std::int32_t>& weights,
                  int across, std::int64_t* out) {
  const int outputs = static_cast<int>(from.size());
  switch (across) {
    case 2: return FilterAcross<2>(line, from.data(), weights.data(), outputs, across, out);
    case 3: return FilterAcross<3>(line, from.data(), weights.data(), outputs, across, out);
    case 5: return FilterAcross<5>(line, from.data(), weights.data(), outputs, across, out);
    case 6: return FilterAcross<6>(line, from.data(), weights.data(), outputs, across, out);
    default: return FilterAcross<0>(line, from.data(), weights.data(), outputs, across, out);
  }
}

// A sum on the scale of both filters' weights, times `samples`, in levels.
std::int32_t Levels(std::int64_t sum, int samples = 1) {
  return static_cast<std::int32_t>((sum * samples + (std::int64_t{1} << (kWeightShift - 1))) >> kWeightShift);
}

}  // namespace

// The cells' sums come from the picture filtered down to the sample rows
// and then across straight to what is summed: a row of a half cell is four
// samples, which the box filter over the half cell gives at once, and a
// column's eight samples are the row of cells' eight sample rows added up
// and filtered across once. The filters are linear, so this is what summing
// the samples would give, with the rounding left to the sums.
void SymbolPicture::SumRow(const RgbView& picture, int row) {
  const std::size_t source_row = static_cast<std::size_t>(picture.width) * 3;
  std::fill_n(column_line_.begin(), source_row, 0u);
  for (CellSums& s : sums_) s = CellSums{};
  for (int sy = 0; sy < kN; ++sy) {
    const Tap& ty = taps_y_[static_cast<std::size_t>(row * kN + sy)];
    const std::int32_t* wy = &weights_y_[static_cast<std::size_t>(ty.weights)];
    const std::uint8_t* src = picture.rgb + static_cast<std::size_t>(ty.first) * source_row;
    std::uint16_t* line = line_.data();
    const auto w0 = static_cast<std::uint16_t>(wy[0]);
    for (std::size_t i = 0; i < source_row; ++i) line[i] = static_cast<std::uint16_t>(src[i] * w0);
    for (int k = 1; k < ty.count; ++k) {
      src += source_row;
      const auto w = static_cast<std::uint16_t>(wy[k]);
      for (std::size_t i = 0; i < source_row; ++i) line[i] = static_cast<std::uint16_t>(line[i] + src[i] * w);
    }
    std::uint32_t* columns = column_line_.data();
    for (std::size_t i = 0; i < source_row; ++i) columns[i] += line[i];

    FilterAcross(line_.data(), halves_across_.from, halves_across_.weights, halves_across_.count, filtered_.data());
    const int q = sy >= kN / 2 ? 2 : 0;
    for (int column = 0; column < columns_; ++column) {
      CellSums& s = sums_[static_cast<std::size_t>(column)];
      const std::int64_t* half = &filtered_[static_cast<std::size_t>(column) * 6];
      for (int c = 0; c < 3; ++c) {
        const std::int32_t left = Levels(half[c], kN / 2), right = Levels(half[3 + c], kN / 2);
        s.rows_before[sy + 1][c] = s.rows_before[sy][c] + left + right;
        s.quadrants[q][c] += left;
        s.quadrants[q + 1][c] += right;
      }
    }
  }
  FilterAcross(column_line_.data(), columns_across_.from, columns_across_.weights, columns_across_.count, filtered_.data());
  for (int column = 0; column < columns_; ++column) {
    CellSums& s = sums_[static_cast<std::size_t>(column)];
    const std::int64_t* sums = &filtered_[static_cast<std::size_t>(column) * kN * 3];
    for (int x = 0; x < kN; ++x)
      for (int c = 0; c < 3; ++c) s.columns_before[x + 1][c] = s.columns_before[x][c] + Levels(sums[x * 3 + c]);
    for (int c = 0; c < 3; ++c) s.all[c] = s.quadrants[0][c] + s.quadrants[1][c] + s.quadrants[2][c] + s.quadrants[3][c];
  }
}

SymbolCell SymbolPicture::CellOf(Shape shape, const std::int64_t fg_sum[3], int fg_count, const std::int64_t bg_sum[3],
                                 int bg_count) const {
  const ShapeInfo& info = kShapes[shape & 0x7F];
  const bool inverted = (shape & 0x80) != 0;
  std::uint8_t ink[3], rest[3];
  for (int c = 0; c < 3; ++c) {
    ink[c] = MeanOf(fg_sum[c], fg_count);
    rest[c] = MeanOf(bg_sum[c], bg_count);
  }
  if (info.kind == InkKind::kNone) {
    const std::uint32_t code = Encode(colours_, rest);
    return {U' ', code, code};
  }
  const std::uint32_t fg = Encode(colours_, inverted ? rest : ink);
  const std::uint32_t bg = Encode(colours_, inverted ? ink : rest);
  if (fg == bg) return {U' ', bg, bg};
  return {inverted ? info.complement : info.ink, fg, bg};
}

void SymbolPicture::ChooseRow(int row) {
  for (int column = 0; column < columns_; ++column) {
    const CellSums& s = sums_[static_cast<std::size_t>(column)];
    const std::int64_t all[3] = {s.all[0], s.all[1], s.all[2]};
    // The error of a shape is the samples' squares (the same for every
    // shape) less |ink sum|^2 / ink count + |rest sum|^2 / rest count: the
    // best shape has the largest such score. Scores are compared as
    // fractions, exactly.
    std::int64_t best_num = SquaredLength(all), best_den = kCellSamples;
    const std::int64_t flat_num = best_num;
    std::size_t best = 0;
    std::int64_t best_ink[3] = {0, 0, 0};
    int best_count = 0;
    for (std::size_t k = 1; k < kShapes.size(); ++k) {
      const ShapeInfo& shape = kShapes[k];
      if (shape.from > symbols_) continue;
      std::int64_t ink[3];
      const int n = InkSum(shape, s, ink);
      const std::int64_t rest[3] = {all[0] - ink[0], all[1] - ink[1], all[2] - ink[2]};
      const int m = kCellSamples - n;
      const std::int64_t num = SquaredLength(ink) * m + SquaredLength(rest) * n, den = static_cast<std::int64_t>(n) * m;
      // num/den > best_num/best_den, and more than the least gain over a space.
      if (num * best_den <= best_num * den) continue;
      if (num * kCellSamples - flat_num * den <= kLeastGain * kCellSamples * den) continue;
      best_num = num;
      best_den = den;
      best = k;
      std::copy(ink, ink + 3, best_ink);
      best_count = n;
    }
    const std::int64_t rest[3] = {all[0] - best_ink[0], all[1] - best_ink[1], all[2] - best_ink[2]};
    Shape shape = static_cast<Shape>(best);
    if (kShapes[best].pick == Pick::kBrighter && best_count > 0 &&
        (best_ink[0] + best_ink[1] + best_ink[2]) * (kCellSamples - best_count) <
            (rest[0] + rest[1] + rest[2]) * best_count)
      shape |= 0x80;
    const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    shapes_[i] = shape;
    cells_[i] = CellOf(shape, best_ink, best_count, rest, kCellSamples - best_count);
  }
}

void SymbolPicture::RecolourRow(int row) {
  for (int column = 0; column < columns_; ++column) {
    const CellSums& s = sums_[static_cast<std::size_t>(column)];
    const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    std::int64_t ink[3];
    const int n = InkSum(kShapes[shapes_[i] & 0x7F], s, ink);
    const std::int64_t rest[3] = {s.all[0] - ink[0], s.all[1] - ink[1], s.all[2] - ink[2]};
    cells_[i] = CellOf(shapes_[i], ink, n, rest, kCellSamples - n);
  }
}

CellRows SymbolPicture::Draw(const RgbView& picture, int first_line, int end_line) {
  if (columns_ == 0 || rows_ == 0 || picture.width <= 0 || picture.height <= 0) return {};
  Fit(picture);
  const CellRows reached = RowsReached(first_line, end_line);
  for (int r = reached.first; r < reached.end; ++r) {
    SumRow(picture, r);
    ChooseRow(r);
  }
  return reached;
}

CellRows SymbolPicture::Recolour(const RgbView& picture, int first_line, int end_line) {
  if (columns_ == 0 || rows_ == 0 || picture.width <= 0 || picture.height <= 0) return {};
  if (picture.width != fitted_w_ || picture.height != fitted_h_) return Draw(picture, 0, picture.height);
  const CellRows reached = RowsReached(first_line, end_line);
  for (int r = reached.first; r < reached.end; ++r) {
    SumRow(picture, r);
    RecolourRow(r);
  }
  return reached;
}

}  // namespace vif
