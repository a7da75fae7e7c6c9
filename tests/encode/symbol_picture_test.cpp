// The symbol picture on small pictures whose best symbols are known: each
// cell the block element whose two parts show it exactly, in its colours,
// at each colour depth; only the rows of cells a change reaches made again;
// a fade keeps the symbols.
#include "encode/symbol_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/cell_look.h"
#include "terminal/cells/terminal_colour.h"

namespace vif {
namespace {

constexpr Rgb8 kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{200, 0, 0}, kBlue{0, 0, 170};

std::uint32_t Packed(Rgb8 c) { return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b); }

// An RGB image, row by row.
struct Image {
  int width, height;
  std::vector<std::uint8_t> rgb;
  Image(int w, int h, Rgb8 fill = kBlack) : width(w), height(h), rgb(static_cast<std::size_t>(w * h * 3)) {
    Fill(0, 0, w, h, fill);
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb8 c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
  }
  RgbView view() const { return {rgb.data(), width, height}; }
};

SymbolCell OneCell(const Image& image, SymbolSet set = SymbolSet::kBlockElements,
                   SymbolColours colours = SymbolColours::kTrueColour) {
  SymbolPicture p(1, 1, colours, set);
  p.Draw(image.view(), 0, image.height);
  return p.at(0, 0);
}

std::string Name(char32_t c) { return "U+" + std::to_string(static_cast<std::uint32_t>(c)); }

TEST(SymbolPicture, AFlatColourIsSpacesInThatBackground) {
  for (SymbolSet set : {SymbolSet::kHalfBlocks, SymbolSet::kQuadrants, SymbolSet::kBlockElements}) {
    // 7x5 cells over a picture that is not a whole number of samples a cell.
    SymbolPicture p(7, 5, SymbolColours::kTrueColour, set);
    const Image image(100, 37, kRed);
    EXPECT_EQ(p.Draw(image.view(), 0, image.height), (CellRows{0, 5}));
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 7; ++c) EXPECT_EQ(p.at(c, r), (SymbolCell{U' ', Packed(kRed), Packed(kRed)})) << c << "," << r;
  }
}

// Each shape of the set, drawn exactly by one symbol: where the shape has
// two, the one that leaves the cell's top edge to the background (the
// colour above is the background), else the foreground the brighter part.
TEST(SymbolPicture, EachShapeIsItsSymbolInItsColours) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;  // white on a blue 8x8 picture: one cell's samples, one a pixel
    SymbolSet least;     // the least set that draws it exactly
    char32_t symbol;
    Rgb8 fg, bg;
  };
  const Case cases[] = {
      {"top half", 0, 0, 8, 4, SymbolSet::kHalfBlocks, U'\u2584', kBlue, kWhite},
      {"bottom half", 0, 4, 8, 8, SymbolSet::kHalfBlocks, U'\u2584', kWhite, kBlue},
      {"left half", 0, 0, 4, 8, SymbolSet::kHalfBlocks, U'\u258C', kWhite, kBlue},
      {"right half", 4, 0, 8, 8, SymbolSet::kHalfBlocks, U'\u2590', kWhite, kBlue},
      {"top left", 0, 0, 4, 4, SymbolSet::kQuadrants, U'\u2598', kWhite, kBlue},
      {"top right", 4, 0, 8, 4, SymbolSet::kQuadrants, U'\u259D', kWhite, kBlue},
      {"bottom left", 0, 4, 4, 8, SymbolSet::kQuadrants, U'\u2596', kWhite, kBlue},
      {"bottom right", 4, 4, 8, 8, SymbolSet::kQuadrants, U'\u2597', kWhite, kBlue},
      {"lower eighth", 0, 7, 8, 8, SymbolSet::kBlockElements, U'\u2581', kWhite, kBlue},
      {"lower three eighths", 0, 5, 8, 8, SymbolSet::kBlockElements, U'\u2583', kWhite, kBlue},
      {"lower seven eighths", 0, 1, 8, 8, SymbolSet::kBlockElements, U'\u2587', kWhite, kBlue},
      {"upper eighth", 0, 0, 8, 1, SymbolSet::kBlockElements, U'\u2587', kBlue, kWhite},
      {"left quarter", 0, 0, 2, 8, SymbolSet::kBlockElements, U'\u258E', kWhite, kBlue},
      {"left seven eighths", 0, 0, 7, 8, SymbolSet::kBlockElements, U'\u2589', kWhite, kBlue},
      {"right eighth", 7, 0, 8, 8, SymbolSet::kBlockElements, U'\u2595', kWhite, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(8, 8, kBlue);
    image.Fill(c.x0, c.y0, c.x1, c.y1, kWhite);
    for (SymbolSet set : {SymbolSet::kHalfBlocks, SymbolSet::kQuadrants, SymbolSet::kBlockElements}) {
      const SymbolCell cell = OneCell(image, set);
      if (set >= c.least) {
        EXPECT_EQ(cell, (SymbolCell{c.symbol, Packed(c.fg), Packed(c.bg)})) << Name(cell.symbol);
      } else {
        EXPECT_NE(cell.symbol, c.symbol);  // not in the set: the nearest it has
        EXPECT_TRUE(cell.symbol == U' ' || (cell.symbol >= U'\u2580' && cell.symbol <= U'\u259F')) << Name(cell.symbol);
      }
    }
  }
  // Three quadrants white: the complement of the one left, the foreground white.
  Image three(8, 8, kWhite);
  three.Fill(0, 0, 4, 4, kBlue);
  EXPECT_EQ(OneCell(three, SymbolSet::kQuadrants), (SymbolCell{U'\u259F', Packed(kWhite), Packed(kBlue)}));
  Image diagonal(8, 8, kBlue);
  diagonal.Fill(0, 0, 4, 4, kWhite);
  diagonal.Fill(4, 4, 8, 8, kWhite);
  EXPECT_EQ(OneCell(diagonal, SymbolSet::kQuadrants), (SymbolCell{U'\u259A', Packed(kWhite), Packed(kBlue)}));
}

TEST(SymbolPicture, ATopAndBottomSplitIsHalfBlocksAtAnySize) {
  // A 720x400 picture, red above line 200, white below, in 80x22 cells:
  // the split falls inside row 11 (lines 200 of 400 = 11.0 of 22: its top),
  // so every row is one colour but the one it cuts, if any.
  Image image(720, 400, kRed);
  image.Fill(0, 200, 720, 400, kWhite);
  SymbolPicture p(80, 22, SymbolColours::kTrueColour, SymbolSet::kHalfBlocks);
  p.Draw(image.view(), 0, 400);
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(p.at(c, 10), (SymbolCell{U' ', Packed(kRed), Packed(kRed)}));
    EXPECT_EQ(p.at(c, 11), (SymbolCell{U' ', Packed(kWhite), Packed(kWhite)}));
  }
  // In 80x3 cells the split is in the middle of row 1.
  SymbolPicture three(80, 3, SymbolColours::kTrueColour, SymbolSet::kHalfBlocks);
  three.Draw(image.view(), 0, 400);
  EXPECT_EQ(three.at(40, 0), (SymbolCell{U' ', Packed(kRed), Packed(kRed)}));
  EXPECT_EQ(three.at(40, 1), (SymbolCell{U'\u2584', Packed(kWhite), Packed(kRed)}));
  EXPECT_EQ(three.at(40, 2), (SymbolCell{U' ', Packed(kWhite), Packed(kWhite)}));
}

// The part of a cell's 8x8 samples a symbol's foreground covers, as a bit a
// sample (bit y*8+x).
std::uint64_t InkMask(char32_t symbol) {
  auto rows = [](int a, int b) {
    std::uint64_t m = 0;
    for (int y = a; y < b; ++y) m |= 0xFFull << (y * 8);
    return m;
  };
  auto columns = [](int a, int b) {
    std::uint64_t m = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = a; x < b; ++x) m |= 1ull << (y * 8 + x);
    return m;
  };
  const std::uint64_t tl = rows(0, 4) & columns(0, 4), tr = rows(0, 4) & columns(4, 8);
  const std::uint64_t bl = rows(4, 8) & columns(0, 4), br = rows(4, 8) & columns(4, 8);
  switch (symbol) {
    case U' ': return 0;
    case U'\u2580': return rows(0, 4);
    case U'\u2584': return rows(4, 8);
    case U'\u258C': return columns(0, 4);
    case U'\u2590': return columns(4, 8);
    case U'\u2598': return tl;
    case U'\u259D': return tr;
    case U'\u2596': return bl;
    case U'\u2597': return br;
    case U'\u259A': return tl | br;
    case U'\u259E': return tr | bl;
    case U'\u2599': return tl | bl | br;
    case U'\u259B': return tl | tr | bl;
    case U'\u259C': return tl | tr | br;
    case U'\u259F': return tr | bl | br;
    case U'\u2594': return rows(0, 1);
    case U'\u2595': return columns(7, 8);
    default: break;
  }
  if (symbol >= U'\u2581' && symbol <= U'\u2587') return rows(8 - static_cast<int>(symbol - U'\u2580'), 8);
  if (symbol >= U'\u2589' && symbol <= U'\u258F') return columns(0, 8 - static_cast<int>(symbol - U'\u2588'));
  ADD_FAILURE() << "not a block element: " << Name(symbol);
  return 0;
}

// A cell's samples worked out in doubles, straight from their definition:
// sample (sx, sy) of the grid is the mean of the picture over its box.
std::vector<double> ReferenceSamples(const Image& image, int columns, int rows, int column, int row) {
  auto overlap = [](double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); };
  std::vector<double> samples(64 * 3, 0.0);
  const double sw = static_cast<double>(image.width) / (columns * 8), sh = static_cast<double>(image.height) / (rows * 8);
  for (int sy = 0; sy < 8; ++sy)
    for (int sx = 0; sx < 8; ++sx) {
      const double x0 = (column * 8 + sx) * sw, y0 = (row * 8 + sy) * sh;
      double* out = &samples[static_cast<std::size_t>((sy * 8 + sx) * 3)];
      for (int y = static_cast<int>(y0); y < image.height && y < y0 + sh; ++y)
        for (int x = static_cast<int>(x0); x < image.width && x < x0 + sw; ++x) {
          const double w = overlap(x, x + 1, x0, x0 + sw) * overlap(y, y + 1, y0, y0 + sh) / (sw * sh);
          for (int c = 0; c < 3; ++c) out[c] += w * image.rgb[static_cast<std::size_t>((y * image.width + x) * 3 + c)];
        }
    }
  return samples;
}

// The squared error of showing `samples` with `ink` in one colour and the
// rest in another: the given colours, or each part's mean.
double ErrorOf(const std::vector<double>& samples, std::uint64_t ink, const double* fg = nullptr, const double* bg = nullptr) {
  double mean[2][3] = {}, count[2] = {};
  for (int i = 0; i < 64; ++i) {
    const int part = (ink >> i & 1) ? 0 : 1;
    count[part] += 1;
    for (int c = 0; c < 3; ++c) mean[part][c] += samples[static_cast<std::size_t>(i * 3 + c)];
  }
  for (int part = 0; part < 2; ++part)
    for (int c = 0; c < 3; ++c) mean[part][c] = count[part] > 0 ? mean[part][c] / count[part] : 0;
  double error = 0;
  for (int i = 0; i < 64; ++i) {
    const int part = (ink >> i & 1) ? 0 : 1;
    const double* colour = part == 0 ? (fg ? fg : mean[0]) : (bg ? bg : mean[1]);
    for (int c = 0; c < 3; ++c) {
      const double d = samples[static_cast<std::size_t>(i * 3 + c)] - colour[c];
      error += d * d;
    }
  }
  return error;
}

// Against a model worked out in doubles from the samples' definition: on
// pictures of random rectangles, down from the VGA's 720x400 and up from a
// small one, every cell's symbol and colours show its samples within
// rounding of the best the set has. A box filter that weighs a pixel wrong
// is thousands off on the cells its edge crosses.
TEST(SymbolPicture, EachCellIsTheLeastSquaresChoiceAtAnyScale) {
  struct Case {
    int width, height, columns, rows;
  };
  const std::vector<char32_t> quadrants = {U' ', U'\u2580', U'\u258C', U'\u2598', U'\u259D', U'\u2596', U'\u2597', U'\u259A'};
  std::vector<char32_t> elements = quadrants;
  for (char32_t s : {U'\u2581', U'\u2582', U'\u2583', U'\u2585', U'\u2586', U'\u2587', U'\u258F', U'\u258E', U'\u258D',
                     U'\u258B', U'\u258A', U'\u2589'})
    elements.push_back(s);
  std::mt19937 random(1996);
  for (const Case& c : {Case{720, 400, 80, 22}, Case{720, 400, 40, 11}, Case{720, 400, 33, 7}, Case{64, 48, 100, 30}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows));
    Image image(c.width, c.height, {20, 40, 60});
    for (int k = 0; k < 60; ++k) {
      const int x = static_cast<int>(random() % static_cast<unsigned>(c.width));
      const int y = static_cast<int>(random() % static_cast<unsigned>(c.height));
      const int w = 1 + static_cast<int>(random() % static_cast<unsigned>(c.width / 4));
      const int h = 1 + static_cast<int>(random() % static_cast<unsigned>(c.height / 4));
      image.Fill(x, y, std::min(x + w, c.width), std::min(y + h, c.height),
                 {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())});
    }
    for (SymbolSet set : {SymbolSet::kQuadrants, SymbolSet::kBlockElements}) {
      SymbolPicture p(c.columns, c.rows, SymbolColours::kTrueColour, set);
      p.Draw(image.view(), 0, c.height);
      int off = 0;
      for (int row = 0; row < c.rows; ++row)
        for (int column = 0; column < c.columns; ++column) {
          const std::vector<double> samples = ReferenceSamples(image, c.columns, c.rows, column, row);
          double best = ErrorOf(samples, 0);
          for (char32_t s : set == SymbolSet::kQuadrants ? quadrants : elements) best = std::min(best, ErrorOf(samples, InkMask(s)));
          const SymbolCell& cell = p.at(column, row);
          const double fg[3] = {static_cast<double>(cell.fg >> 16), static_cast<double>(cell.fg >> 8 & 0xFF),
                                static_cast<double>(cell.fg & 0xFF)};
          const double bg[3] = {static_cast<double>(cell.bg >> 16), static_cast<double>(cell.bg >> 8 & 0xFF),
                                static_cast<double>(cell.bg & 0xFF)};
          const double error = ErrorOf(samples, InkMask(cell.symbol), fg, bg);
          // A symbol only where it gains more than 192 over a space; the
          // colours' rounding adds at most 64 samples' 3 x 0.5^2 and the sums' a little.
          if (error > best + 192 + 48 + 64) {
            ++off;
            ADD_FAILURE() << "cell " << column << "," << row << ": " << Name(cell.symbol) << " off the best by " << error - best;
          }
          if (off > 5) return;
        }
    }
  }
}

// The depths: 24-bit as it is, 256 as xterm's cube and grey ramp (never the
// first 16, which terminals differ on), 16 as the ANSI colours: each the
// nearest as the cell view takes it, so a picture and a text screen agree.
TEST(SymbolPicture, EachDepthGivesTheCellViewsColours) {
  // One pixel a cell: a flat cell in each of 16x16x16 colours.
  constexpr int kSide = 64;
  Image image(kSide, kSide);
  for (int i = 0; i < kSide * kSide; ++i) {
    const Rgb8 c{static_cast<std::uint8_t>((i & 15) * 17), static_cast<std::uint8_t>((i >> 4 & 15) * 17),
                 static_cast<std::uint8_t>((i >> 8 & 15) * 17)};
    image.Fill(i % kSide, i / kSide, i % kSide + 1, i / kSide + 1, c);
  }
  for (ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::k256, ColourDepth::k16}) {
    const SymbolColours colours = depth == ColourDepth::kTrueColour ? SymbolColours::kTrueColour
                                  : depth == ColourDepth::k256      ? SymbolColours::k256
                                                                    : SymbolColours::k16;
    SymbolPicture p(kSide, kSide, colours);
    p.Draw(image.view(), 0, kSide);
    for (int i = 0; i < kSide * kSide; ++i) {
      const std::uint8_t* px = &image.rgb[static_cast<std::size_t>(i * 3)];
      const SymbolCell& cell = p.at(i % kSide, i / kSide);
      ASSERT_EQ(cell.symbol, U' ');
      ASSERT_EQ(cell.bg, EncodeColour(depth, {px[0], px[1], px[2]})) << i;
    }
  }

  // Two colours in a cell, at each depth: valid colours of it.
  Image split(16, 16, {10, 200, 90});
  split.Fill(0, 8, 16, 16, {250, 120, 30});
  split.Fill(0, 0, 8, 4, {40, 40, 220});
  for (SymbolColours colours : {SymbolColours::k256, SymbolColours::k16}) {
    SymbolPicture p(2, 2, colours);
    p.Draw(split.view(), 0, 16);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        const SymbolCell& cell = p.at(c, r);
        const std::uint32_t least = colours == SymbolColours::k256 ? 16 : 0;
        const std::uint32_t most = colours == SymbolColours::k256 ? 255 : 15;
        EXPECT_GE(cell.fg, least);
        EXPECT_LE(cell.fg, most);
        EXPECT_GE(cell.bg, least);
        EXPECT_LE(cell.bg, most);
        EXPECT_TRUE(cell.symbol == U' ' || cell.fg != cell.bg) << "two colours the same are a space";
      }
  }
}

TEST(SymbolPicture, OnlyTheRowsAChangeReachesAreMadeAgain) {
  // 16 lines in 4 rows of cells: four lines a row.
  Image image(8, 16, kBlack);
  SymbolPicture p(2, 4, SymbolColours::kTrueColour);
  EXPECT_EQ(p.Draw(image.view(), 0, 16), (CellRows{0, 4}));
  image.Fill(0, 5, 8, 6, kWhite);
  image.Fill(0, 12, 8, 16, kWhite);  // changed too, but not said: not drawn
  EXPECT_EQ(p.Draw(image.view(), 5, 6), (CellRows{1, 2}));
  EXPECT_NE(p.at(0, 1).symbol, U' ');
  EXPECT_EQ(p.at(0, 3), (SymbolCell{U' ', 0, 0}));
  EXPECT_EQ(p.Draw(image.view(), 3, 5), (CellRows{0, 2}));
  EXPECT_EQ(p.Draw(image.view(), 16, 20), (CellRows{0, 0}));
}

TEST(SymbolPicture, AFadeKeepsTheSymbolsAndFindsTheirColours) {
  Image image(8, 8, kBlack);
  image.Fill(0, 0, 8, 3, kWhite);  // three eighths white above: a half (the eighths are below)
  SymbolPicture p(1, 1, SymbolColours::kTrueColour, SymbolSet::kQuadrants);
  p.Draw(image.view(), 0, 8);
  const char32_t drawn = p.at(0, 0).symbol;
  ASSERT_EQ(drawn, U'\u2584');
  // Down to black and up again: the same symbol all the way, a space while
  // its colours are the same.
  for (int level : {170, 85, 0, 85, 255}) {
    const std::uint8_t v = static_cast<std::uint8_t>(level);
    image.Fill(0, 0, 8, 3, {v, v, v});
    EXPECT_EQ(p.Recolour(image.view(), 0, 8), (CellRows{0, 1}));
    const SymbolCell& cell = p.at(0, 0);
    if (level == 0) {
      EXPECT_EQ(cell, (SymbolCell{U' ', 0, 0}));
    } else {
      // The top half, the background: three lines of `level` and one of black.
      const std::uint32_t top = static_cast<std::uint32_t>((level * 3 + 2) / 4) * 0x010101u;
      EXPECT_EQ(cell, (SymbolCell{drawn, 0, top})) << level;
    }
  }
}

}  // namespace
}  // namespace vif
