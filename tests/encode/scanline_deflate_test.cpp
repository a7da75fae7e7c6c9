// The scan-line deflate on small pictures, each made to meet one of its
// edges, read back by zlib to the exact bytes. A copy says 3 to 258 bytes,
// so runs and repeated lines of 256-262 bytes (and twice 258 and a bit) are
// split without a piece of 1 or 2; a copy reaches at most 32 KiB back, so
// lines wider than that are never copied from the line above.
#include "encode/scanline_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vif {
namespace {

// Scan lines as the PNG writer hands them over: one length, one after
// another, with a flag on each line that is the one above again.
struct ScanLines {
  std::size_t line_bytes;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> repeats;

  explicit ScanLines(std::size_t width) : line_bytes(width) {}
  std::size_t rows() const { return repeats.size(); }
  const std::uint8_t* line(std::size_t y) const { return bytes.data() + y * line_bytes; }
  void Add(const std::vector<std::uint8_t>& line) {
    ASSERT_EQ(line.size(), line_bytes);
    bytes.insert(bytes.end(), line.begin(), line.end());
    repeats.push_back(0);
  }
  // The line above again; unflagged, the deflate has to find it itself.
  void Repeat(bool flagged = true) {
    const std::vector<std::uint8_t> above(line(rows() - 1), line(rows() - 1) + line_bytes);
    bytes.insert(bytes.end(), above.begin(), above.end());
    repeats.push_back(flagged ? 1 : 0);
  }
};

// Bytes that repeat nothing, the same on every machine.
std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() >> 24);
  return bytes;
}

std::vector<std::uint8_t> Run(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Fixture {
  std::string name;
  std::function<ScanLines()> make;
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> table;
  table.push_back({"NoLines", [] { return ScanLines(1); }});  // an empty rectangle: no rows
  table.push_back({"OneByte", [] {
                     ScanLines s(1);
                     s.Add({0x42});
                     return s;
                   }});
  table.push_back({"LinesOfOneAndTwoBytes", [] {
                     ScanLines s(2);
                     s.Add({7, 7});
                     s.Repeat();
                     s.Repeat(false);
                     s.Add({7, 8});
                     s.Repeat();
                     return s;
                   }});
  table.push_back({"OneByteLinesRepeated", [] {
                     ScanLines s(1);
                     s.Add({9});
                     for (int k = 0; k < 6; ++k) s.Repeat(k % 2 == 0);
                     s.Add({10});
                     return s;
                   }});
  table.push_back({"SingleLine", [] {
                     ScanLines s(1000);
                     s.Add(Noise(300, 1) + Run(400, 0) + Noise(300, 2));
                     return s;
                   }});
  // Runs and copies of the line above within deflate's longest copy and just
  // past it: a run between two other bytes, a piece of the line above, and a
  // line that is one run, repeated.
  for (std::size_t n = 256; n <= 262; ++n) {
    table.push_back({"Run" + std::to_string(n), [n] {
                       ScanLines s(n + 2);
                       s.Add(std::vector<std::uint8_t>{1} + Run(n, 0x33) + std::vector<std::uint8_t>{2});
                       return s;
                     }});
    table.push_back({"PieceOfLineAbove" + std::to_string(n), [n] {
                       ScanLines s(600);
                       const auto above = Noise(600, 3);
                       s.Add(above);
                       auto line = Noise(600, 4);
                       std::copy_n(above.begin() + 100, n, line.begin() + 100);
                       s.Add(line);
                       return s;
                     }});
    table.push_back({"LineOfOneByte" + std::to_string(n), [n] {
                       ScanLines s(n);
                       s.Add(Run(n, 0x44));
                       s.Repeat();
                       return s;
                     }});
  }
  // A line that repeats the one above is one copy, split into pieces
  // deflate can say: 259 is 256 and 3, not 258 and 1.
  for (const std::size_t n : {256, 257, 258, 259, 260, 261, 262, 516, 517, 518, 519}) {
    table.push_back({"LineAbove" + std::to_string(n), [n] {
                       ScanLines s(n);
                       s.Add(Noise(n, static_cast<std::uint32_t>(n)));
                       s.Repeat();
                       s.Repeat(false);
                       s.Add(Noise(n, static_cast<std::uint32_t>(n + 1)));
                       s.Repeat();
                       return s;
                     }});
  }
  table.push_back({"RepeatedLines", [] {
                     ScanLines s(40);
                     for (std::uint32_t k = 0; k < 6; ++k) {
                       s.Add(Noise(40, k));
                       s.Repeat();
                       s.Repeat(false);
                       s.Repeat();
                     }
                     return s;
                   }});
  table.push_back({"RunAcrossLines", [] {
                     ScanLines s(100);
                     for (int k = 0; k < 10; ++k) s.Add(Run(100, 0));
                     return s;
                   }});
  table.push_back({"AllByteValues", [] {
                     ScanLines s(256);
                     std::vector<std::uint8_t> up(256), down(256);
                     for (int b = 0; b < 256; ++b) {
                       up[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
                       down[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(255 - b);
                     }
                     s.Add(up);
                     s.Repeat();
                     s.Add(down);
                     return s;
                   }});
  // The window's edge: a line of 32768 bytes is the farthest the line above
  // can be copied from; wider ones repeat from too far back and must be
  // said again, though they are flagged.
  for (const std::size_t n : {32767, 32768, 32769, 40000}) {
    table.push_back({"Window" + std::to_string(n), [n] {
                       ScanLines s(n);
                       const auto first = Noise(n, 7);
                       s.Add(first);
                       s.Repeat();
                       s.Repeat(false);
                       // Half of it again, where it was, then something new.
                       auto half = first;
                       half.resize(n / 2);
                       s.Add(half + Noise(n - n / 2, 8));
                       s.Repeat();
                       return s;
                     }});
  }
  // A text screen in 16 colours, a nibble a pixel: glyph rows of a few
  // patterns, each cell 4 bytes, some repeated a cell or a few lines on.
  table.push_back({"TextScreen", [] {
                     ScanLines s(1 + 160);
                     const auto patterns = Noise(4 * 6, 11);
                     std::mt19937 pick(12);
                     for (int y = 0; y < 48; ++y) {
                       if (y % 8 == 7) {
                         s.Repeat();
                         continue;
                       }
                       std::vector<std::uint8_t> line = {0};
                       for (int cell = 0; cell < 40; ++cell) {
                         const std::size_t p = pick() % 6 * 4;
                         line.insert(line.end(), patterns.begin() + static_cast<std::ptrdiff_t>(p),
                                     patterns.begin() + static_cast<std::ptrdiff_t>(p + 4));
                       }
                       s.Add(line);
                     }
                     return s;
                   }});
  table.push_back({"Random", [] {
                     ScanLines s(333);
                     for (std::uint32_t y = 0; y < 64; ++y) {
                       if (y % 5 == 4)
                         s.Repeat();
                       else
                         s.Add(Noise(333, 1996 + y));
                     }
                     return s;
                   }});
  return table;
}

class ScanlineDeflate : public testing::TestWithParam<Fixture> {};

TEST_P(ScanlineDeflate, ZlibReadsBackTheLines) {
  const ScanLines lines = GetParam().make();
  ASSERT_EQ(lines.bytes.size(), lines.line_bytes * lines.rows());
  std::string out = "IDAT";  // appended after what is there, as into a PNG chunk
  AppendScanlineZlib(lines.bytes.data(), lines.line_bytes, lines.rows(), lines.repeats.data(), out);
  ASSERT_EQ(out.substr(0, 4), "IDAT");

  // zlib checks the header, every code and distance, and the Adler-32.
  std::vector<std::uint8_t> back(lines.bytes.size() + 1);
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(out.data() + 4);
  z.avail_in = static_cast<uInt>(out.size() - 4);
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int result = inflate(&z, Z_FINISH);
  const std::string message = z.msg ? z.msg : "";
  const uInt left_in = z.avail_in;
  back.resize(z.total_out);
  inflateEnd(&z);
  ASSERT_NE(result, Z_BUF_ERROR) << (back.size() > lines.bytes.size() ? "more bytes came back than the lines hold"
                                                                     : "the stream stops before its end");
  ASSERT_EQ(result, Z_STREAM_END) << "zlib: " << message;
  EXPECT_EQ(left_in, 0u) << "bytes after the stream";
  ASSERT_EQ(back.size(), lines.bytes.size());
  for (std::size_t i = 0; i < back.size(); ++i)
    ASSERT_EQ(back[i], lines.bytes[i]) << "line " << i / lines.line_bytes << ", byte " << i % lines.line_bytes;
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScanlineDeflate, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& f) { return f.param.name; });

}  // namespace
}  // namespace vif
