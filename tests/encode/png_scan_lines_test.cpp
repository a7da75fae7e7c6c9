#include "encode/png_scan_lines.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vif {
namespace {

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return v;
}

// What zlib makes of `packed`, expected to be `size` bytes.
std::vector<std::uint8_t> Unpacked(const std::vector<std::uint8_t>& packed, std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);
  uLongf n = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return {};
  out.resize(n);
  return out;
}

TEST(PngDeflater, PacksBytesOfEveryKindIntoAStreamZlibReadsBackExactly) {
  // A glyph row's worth of pattern: lines that repeat and runs, as the
  // show's pictures have them.
  std::vector<std::uint8_t> text;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 721; ++x) text.push_back(x == 0 ? 0 : static_cast<std::uint8_t>(((x / 9 + y / 16) % 3 == 0 && (x + y) % 4 < 2) ? 7 : 1));
  std::vector<std::uint8_t> apart = Noise(40000, 3);  // the same 40000 bytes twice: too far apart for a copy
  apart.insert(apart.end(), apart.begin(), apart.end());
  std::vector<std::uint8_t> skewed;  // byte k about twice as often as k + 1: codes past 15 bits, shortened
  for (int k = 0; k < 18; ++k) skewed.resize(skewed.size() + (std::size_t{1} << (17 - k)), static_cast<std::uint8_t>(k));
  for (std::size_t i = 0; i < skewed.size(); ++i) std::swap(skewed[i], skewed[(i * 7919) % skewed.size()]);
  std::vector<std::uint8_t> every;
  for (int k = 0; k < 4096; ++k) every.push_back(static_cast<std::uint8_t>(k * 13));
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t line_bytes;
    std::size_t at_most;  // packed bytes
  } cases[] = {
      {"one byte", {42}, 1, 16},
      {"a few bytes (deflate's fixed codes)", {0, 1, 2, 1, 0}, 5, 16},
      {"a run far longer than a copy reaches", std::vector<std::uint8_t>(300000, 0), 721, 500},
      {"a text screen's lines", text, 721, 4000},
      {"noise (stored, in pieces of 64 KiB)", Noise(200000, 1), 2161, 200000 + 4 * 5 + 6},
      {"a repeat more than 32 KiB back", apart, 40000, 80000 + 2 * 5 + 6},
      {"bytes of very different frequencies", skewed, 1000, 70000},
      {"every value", every, 4096, 600},
  };
  for (const auto& c : cases) {
    PngDeflater deflater;
    std::vector<std::uint8_t> packed;
    deflater.Deflate(c.bytes.data(), c.bytes.size(), c.line_bytes, packed);
    EXPECT_EQ(Unpacked(packed, c.bytes.size()), c.bytes) << c.what;
    EXPECT_LE(packed.size(), c.at_most) << c.what;
  }
}

TEST(PngDeflater, PacksRectanglesThatDifferOnlyInWhichValueStandsWhereEachAsItIs) {
  // A fade: the same picture in other values, each packed from what the
  // deflater remembers of the first (from the second on, looked at harder).
  std::vector<std::uint8_t> first;
  for (int i = 0; i < 50000; ++i) first.push_back(static_cast<std::uint8_t>(i % 721 == 0 ? 0 : (i / 9 + i / 7210) % 5 == 0 ? 200 : 3));
  PngDeflater deflater;
  for (int step = 0; step < 4; ++step) {
    std::vector<std::uint8_t> faded = first;
    for (auto& b : faded)
      if (b == 200) b = static_cast<std::uint8_t>(200 - step);
    std::vector<std::uint8_t> packed;
    deflater.Deflate(faded.data(), faded.size(), 721, packed);
    EXPECT_EQ(Unpacked(packed, faded.size()), faded) << step;
  }
  // Something else in between, then the fade again: still right.
  std::vector<std::uint8_t> other = Noise(5000, 9), packed;
  deflater.Deflate(other.data(), other.size(), 100, packed);
  EXPECT_EQ(Unpacked(packed, other.size()), other);
  deflater.Deflate(first.data(), first.size(), 721, packed);
  EXPECT_EQ(Unpacked(packed, first.size()), first);
}

TEST(PngScanLines, EachFilterComesBackThroughInflateExactly) {
  ScanLines rgb{37, 11, 3, Noise(37 * 11 * 3, 5)};
  for (std::size_t i = 0; i < rgb.bytes.size(); i += 7) rgb.bytes[i] = rgb.bytes[i / 2];  // some order for the filters
  ScanLines indices{50, 6, 1, Noise(300, 6)};
  for (const ScanLines& lines : {rgb, indices}) {
    for (int f = 0; f <= 5; ++f) {
      std::vector<std::uint8_t> filtered;
      if (f == 5) FilterScanLinesAdaptive(lines, filtered);
      else FilterScanLines(lines, static_cast<PngFilter>(f), filtered);
      ASSERT_EQ(filtered.size(), (lines.bytes.size() / static_cast<std::size_t>(lines.height) + 1) * static_cast<std::size_t>(lines.height));
      PngDeflater deflater;
      std::vector<std::uint8_t> packed;
      deflater.Deflate(filtered.data(), filtered.size(), filtered.size() / static_cast<std::size_t>(lines.height), packed);
      ScanLines back{lines.width, lines.height, lines.bytes_per_pixel, {}};
      std::string error;
      ASSERT_TRUE(InflateScanLines(packed, back, error)) << error;
      EXPECT_EQ(back.bytes, lines.bytes) << "filter " << f << ", " << lines.bytes_per_pixel << " bytes a pixel";
    }
  }
}

}  // namespace
}  // namespace vif
