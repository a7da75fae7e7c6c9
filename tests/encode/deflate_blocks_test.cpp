// The deflate block both deflaters write through: code lengths that an
// inflater takes (complete, none past the limit, as short as Huffman's
// where the limit does not bite), blocks of symbols that zlib reads back
// in the form that takes fewest bits, and Adler-32 as zlib sums it.
#include "encode/deflate_blocks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace vif::deflate {
namespace {

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() >> 24);
  return bytes;
}

// The bits an optimal (unlimited) Huffman code gives these frequencies:
// the sum of the weights of the tree's inner nodes.
std::uint64_t HuffmanBits(const std::vector<std::uint32_t>& freq) {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> queue;
  for (const std::uint32_t f : freq)
    if (f != 0) queue.push(f);
  std::uint64_t bits = 0;
  while (queue.size() > 1) {
    const std::uint64_t a = queue.top();
    queue.pop();
    const std::uint64_t b = queue.top();
    queue.pop();
    bits += a + b;
    queue.push(a + b);
  }
  return bits;
}

TEST(DeflateCodeLengths, AreACompleteCodeWithinTheLimitAndOptimalWhereTheLimitAllows) {
  std::vector<std::uint32_t> fibonacci(30, 0);  // a tree 29 deep unlimited
  fibonacci[0] = fibonacci[1] = 1;
  for (std::size_t s = 2; s < fibonacci.size(); ++s) fibonacci[s] = fibonacci[s - 1] + fibonacci[s - 2];
  std::vector<std::uint32_t> halving(19);  // the code lengths' code: 7 bits at most
  for (std::size_t s = 0; s < halving.size(); ++s) halving[s] = 1u << (20 - s);
  std::vector<std::uint32_t> bytes(kLitLenSymbols, 0);  // a picture's: few byte values, some copies
  const auto noise = Noise(kLitLenSymbols, 5);
  for (std::size_t s = 0; s < bytes.size(); s += 3) bytes[s] = noise[s] % 7 == 0 ? 5000 + noise[s] : noise[s] % 4;
  const struct {
    const char* what;
    std::vector<std::uint32_t> freq;
    int max_bits;
    std::vector<int> given_one;  // unused symbols that must still get a code
  } cases[] = {
      {"nothing used: the first two", std::vector<std::uint32_t>(kDistSymbols, 0), kMaxBits, {0, 1}},
      {"one used: the first unused too", [] {
         std::vector<std::uint32_t> f(kDistSymbols, 0);
         f[17] = 40;
         return f;
       }(), kMaxBits, {0}},
      {"two used", [] {
         std::vector<std::uint32_t> f(kLitLenSymbols, 0);
         f[3] = 1;
         f[256] = 1;
         return f;
       }(), kMaxBits, {}},
      {"all alike", std::vector<std::uint32_t>(kLitLenSymbols, 9), kMaxBits, {}},
      {"a tree too deep for 15 bits", fibonacci, kMaxBits, {}},
      {"a tree too deep for 7 bits", halving, kMaxCodeLengthBits, {}},
      {"a picture's bytes", bytes, kMaxBits, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int count = static_cast<int>(c.freq.size());
    std::vector<std::uint8_t> lengths(c.freq.size(), 0xEE);
    CodeLengths(c.freq.data(), count, c.max_bits, lengths.data());
    std::uint64_t kraft = 0, bits = 0;
    int depth = 0;
    for (std::size_t s = 0; s < c.freq.size(); ++s) {
      const bool given = std::find(c.given_one.begin(), c.given_one.end(), static_cast<int>(s)) != c.given_one.end();
      ASSERT_EQ(lengths[s] != 0, c.freq[s] != 0 || given) << "symbol " << s;
      ASSERT_LE(lengths[s], c.max_bits) << "symbol " << s;
      if (lengths[s] != 0) kraft += std::uint64_t{1} << (c.max_bits - lengths[s]);
      bits += std::uint64_t{c.freq[s]} * lengths[s];
      depth = std::max<int>(depth, lengths[s]);
      for (std::size_t t = 0; t < c.freq.size(); ++t)
        if (c.freq[s] > c.freq[t] && c.freq[t] != 0) {
          ASSERT_LE(lengths[s], lengths[t]) << s << " is more frequent than " << t;
        }
    }
    EXPECT_EQ(kraft, std::uint64_t{1} << c.max_bits) << "every bit pattern used exactly";
    if (c.given_one.empty() && depth < c.max_bits) {
      EXPECT_EQ(bits, HuffmanBits(c.freq)) << "as few bits as Huffman's own code";
    }
  }
}

// Symbols and the bytes they stand for, made together.
struct Stream {
  std::vector<std::uint32_t> symbols;
  std::vector<std::uint8_t> bytes;
  SymbolCounts counts;

  void Bytes(const std::vector<std::uint8_t>& b) {
    for (const std::uint8_t byte : b) {
      symbols.push_back(byte);
      bytes.push_back(byte);
      counts.Literal(byte);
    }
  }
  void Copy(std::size_t length, std::size_t distance) {
    ASSERT_LE(distance, bytes.size());
    for (std::size_t k = 0; k < length; ++k) bytes.push_back(bytes[bytes.size() - distance]);
    symbols.push_back(CopySymbol(length, distance));
    counts.Copy(static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(distance));
  }
};

enum BlockType { kStoredType = 0, kFixedType = 1, kOwnType = 2 };

// The stream's block in a zlib stream, written into exactly the room it
// asks for (a byte past it is a fault under ASan), read back by zlib.
void ExpectZlibReadsBack(const Stream& s, bool may_store, BlockType form, ZlibLevel level) {
  const Block block = may_store ? Block(s.counts, s.bytes) : Block(s.counts);
  std::vector<std::uint8_t> zlib(ZlibBytes(block));
  WriteZlib(level, block, s.symbols, Adler32(s.bytes.data(), s.bytes.size()), zlib.data());
  EXPECT_EQ(zlib[2] >> 1 & 3, form) << "the block's type";

  std::vector<std::uint8_t> back(s.bytes.size() + 1);
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  z.next_in = zlib.data();
  z.avail_in = static_cast<uInt>(zlib.size());
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int result = inflate(&z, Z_FINISH);
  const std::string message = z.msg ? z.msg : "";
  const uInt left_in = z.avail_in;
  back.resize(z.total_out);
  inflateEnd(&z);
  ASSERT_EQ(result, Z_STREAM_END) << "zlib: " << message;
  EXPECT_EQ(left_in, 0u) << "bytes after the stream";
  EXPECT_TRUE(back == s.bytes) << "other bytes came back";
}

TEST(DeflateBlock, ZlibReadsBackTheBytesFromTheFormThatTakesFewestBits) {
  const struct {
    const char* what;
    std::function<Stream()> make;
    bool may_store;
    BlockType form;
  } cases[] = {
      {"nothing", [] { return Stream{}; }, true, kFixedType},
      {"a few bytes", [] {
         Stream s;
         s.Bytes({1, 2, 3, 200, 255});
         return s;
       }, true, kFixedType},
      {"copies at every edge of length and distance", [] {
         Stream s;
         s.Bytes(Noise(40000, 1));
         for (const std::size_t length : {3, 4, 10, 11, 257, 258})
           for (const std::size_t distance : {1, 2, 4, 5, 256, 257, 24577, 32768}) s.Copy(length, distance);
         return s;
       }, true, kOwnType},
      {"a picture's few bytes, over and over", [] {
         Stream s;
         for (int k = 0; k < 3000; ++k) s.Bytes({static_cast<std::uint8_t>(k % 3 == 0 ? 7 : 1)});
         for (int k = 0; k < 50; ++k) s.Copy(258, 721);
         return s;
       }, true, kOwnType},
      {"noise: stored, in pieces", [] {
         Stream s;
         s.Bytes(Noise(200000, 2));
         return s;
       }, true, kStoredType},
      {"noise, never stored", [] {
         Stream s;
         s.Bytes(Noise(200000, 2));
         return s;
       }, false, kOwnType},
  };
  for (const auto& c : cases) {
    const Stream s = c.make();
    // And with a few bytes more, rare ones: the block then ends at each
    // place in a byte.
    for (std::size_t more = 0; more < 8; ++more) {
      SCOPED_TRACE(std::string(c.what) + ", and " + std::to_string(more) + " bytes more");
      Stream longer = s;
      longer.Bytes(std::vector<std::uint8_t>(more, 200));
      ExpectZlibReadsBack(longer, c.may_store, c.form, more % 2 == 0 ? ZlibLevel::kFastest : ZlibLevel::kSmallest);
    }
  }
}

TEST(DeflateAdler32, SumsAsZlibDoesWholeAndByLinesThatRepeat) {
  const auto noise = Noise(300000, 3);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t line_bytes;
  } cases[] = {
      {"nothing", {}, 1},
      {"one byte", {200}, 1},
      {"31, 32, 33 bytes", std::vector<std::uint8_t>(noise.begin(), noise.begin() + 96), 32},
      {"noise past a piece's 64 KiB", noise, 1000},
      {"all bytes 255: the sums at their largest", std::vector<std::uint8_t>(5 << 20, 255), 721},
      {"lines of one byte", std::vector<std::uint8_t>(5000, 255), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto zlib = [](const std::uint8_t* p, std::size_t n) {
      return static_cast<std::uint32_t>(adler32_z(adler32(0, nullptr, 0), p, n));
    };
    for (const std::size_t n : {c.bytes.size(), c.bytes.size() / 3, std::min<std::size_t>(c.bytes.size(), 33)})
      EXPECT_EQ(Adler32(c.bytes.data(), n), zlib(c.bytes.data(), n)) << n << " bytes";
    // By lines, every third a repeat of the one above.
    std::vector<std::uint8_t> lines, repeats;
    const std::size_t rows = c.bytes.size() / c.line_bytes;
    for (std::size_t y = 0; y < rows; ++y) {
      const bool again = y % 3 == 2;
      const std::vector<std::uint8_t> line = again ? std::vector<std::uint8_t>(lines.end() - static_cast<std::ptrdiff_t>(c.line_bytes), lines.end())
                                                   : std::vector<std::uint8_t>(c.bytes.begin() + static_cast<std::ptrdiff_t>(y * c.line_bytes),
                                                                               c.bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * c.line_bytes));
      lines.insert(lines.end(), line.begin(), line.end());
      repeats.push_back(again ? 1 : 0);
    }
    EXPECT_EQ(Adler32(lines.data(), c.line_bytes, rows, repeats.data()), zlib(lines.data(), lines.size()));
  }
}

}  // namespace
}  // namespace vif::deflate
