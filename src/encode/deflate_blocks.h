// What the program's two deflaters share: deflate's (RFC 1951) codes, and
// its one block made from a sequence of symbols (bytes and copies), in a
// zlib stream (RFC 1950). Each deflater finds its copies its own way: the
// scan-line deflate (scanline_deflate.h) quickly, for kitty's pictures,
// which are late at the terminal by as long as they take; the PNG deflater
// (png_scan_lines.h) by cost, for the APNG export's frames, made once and
// kept. Here the symbols' counts become Huffman code lengths (none longer
// than deflate allows), the lengths canonical codes, and the block is
// written in its own codes, deflate's fixed ones or stored, whichever
// takes the fewest bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vif::deflate {

constexpr int kMinMatch = 3, kMaxMatch = 258;  // the shortest and longest copy
constexpr std::size_t kWindow = 32768;         // the farthest a copy reaches back
constexpr int kEndOfBlock = 256;
// The symbols a block's own codes may name: bytes, the end, 29 lengths; 30 distances.
constexpr int kLitLenSymbols = 286, kDistSymbols = 30, kCodeLengthSymbols = 19;
constexpr int kFixedLitLenSymbols = 288;  // the fixed code names two more, never sent
constexpr int kMaxBits = 15, kMaxCodeLengthBits = 7;  // the longest code of a block, of its header

// Deflate's length and distance codes: the first value of each, and its
// extra bits.
inline constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                              15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                              67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,     9,     13,
                                                            17,   25,   33,   49,   65,   97,    129,   193,
                                                            257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                                            4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Each length's code (0..28), and each distance's (0..29): the first 512
// distances one by one, the rest in steps of 128 (from 257 on, the codes
// begin at multiples of 128 past 1), all in one table small enough to stay
// in the cache beside a picture.
struct CodeTables {
  std::array<std::uint8_t, kMaxMatch + 1> length{};
  std::array<std::uint8_t, 512 + 256> distance{};
  constexpr CodeTables() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]) && l <= kMaxMatch; ++l)
        length[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(c);
    length[kMaxMatch] = 28;  // 258 has a code of its own, not 227 + 31
    for (int c = 0; c < kDistSymbols; ++c)
      for (int d = kDistBase[c]; d < kDistBase[c] + (1 << kDistExtra[c]); ++d)
        distance[DistanceIndex(static_cast<std::uint32_t>(d))] = static_cast<std::uint8_t>(c);
  }
  constexpr std::size_t Length(std::uint32_t l) const { return length[l]; }
  constexpr std::size_t Distance(std::uint32_t d) const { return distance[DistanceIndex(d)]; }
  // A choice of two numbers rather than of two tables: no branch to guess.
  static constexpr std::size_t DistanceIndex(std::uint32_t d) { return d <= 512 ? d - 1 : 512 + ((d - 1) >> 7); }
};
inline constexpr CodeTables kCodes;

// A symbol of a block: a byte (below 256), or a copy, kCopy with its length
// in the bits from 16 and its distance below.
constexpr std::uint32_t kCopy = 0x80000000u;
constexpr std::uint32_t CopySymbol(std::size_t length, std::size_t distance) {
  return kCopy | static_cast<std::uint32_t>(length) << 16 | static_cast<std::uint32_t>(distance);
}
constexpr std::uint32_t CopyLength(std::uint32_t symbol) { return symbol >> 16 & 0x1FF; }
constexpr std::uint32_t CopyDistance(std::uint32_t symbol) { return symbol & 0xFFFF; }

// How often each symbol of the two codes turns up.
struct SymbolCounts {
  std::array<std::uint32_t, kLitLenSymbols> litlen{};
  std::array<std::uint32_t, kDistSymbols> dist{};

  void Clear() {
    litlen.fill(0);
    dist.fill(0);
  }
  void Literal(std::uint8_t byte) { ++litlen[byte]; }
  void Copy(std::uint32_t length, std::uint32_t distance) {
    ++litlen[257 + kCodes.Length(length)];
    ++dist[kCodes.Distance(distance)];
  }
  void Add(std::uint32_t symbol) {
    if ((symbol & kCopy) == 0) Literal(static_cast<std::uint8_t>(symbol));
    else Copy(CopyLength(symbol), CopyDistance(symbol));
  }
};

// How many bytes at `a` and `b` agree, up to `limit`.
inline std::size_t Agree(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<std::size_t>(__builtin_ctzll(x ^ y) >> 3);  // little-endian
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Huffman code lengths for `count` symbols (at most kLitLenSymbols) of
// frequencies `freq`, none longer than `max_bits`; unused symbols get 0.
// Two symbols have a code at least (an inflater refuses a code that leaves
// bit patterns unused): where fewer are used, the first unused ones are
// counted as used once.
void CodeLengths(const std::uint32_t* freq, int count, int max_bits, std::uint8_t* lengths);

// A block's two codes: each symbol's length and its bits as sent.
struct HuffmanCodes {
  std::array<std::uint8_t, kFixedLitLenSymbols> litlen_lengths{};
  std::array<std::uint16_t, kFixedLitLenSymbols> litlen_codes{};
  std::array<std::uint8_t, kDistSymbols> dist_lengths{};
  std::array<std::uint16_t, kDistSymbols> dist_codes{};
};

class BitWriter;  // the bits of a block as they are written

// The one block of a stream, the last, of the symbols counted in `counts`
// (the end of the block is counted here): in its own codes or deflate's
// fixed ones, whichever takes fewer bits, or stored where `stored`, the
// bytes the symbols stand for, is given and that takes fewer still (its
// bytes are read when the block is written).
class Block {
 public:
  explicit Block(const SymbolCounts& counts);
  Block(const SymbolCounts& counts, std::span<const std::uint8_t> stored);

  // The block's bytes, the last one's unused bits 0.
  std::size_t Bytes() const { return static_cast<std::size_t>((bits_ + 7) / 8); }
  // Writes the block of `symbols` (those counted) into the Bytes() bytes at
  // `to`.
  void Write(std::span<const std::uint32_t> symbols, std::uint8_t* to) const;

 private:
  enum class Form : std::uint8_t { kOwn, kFixed, kStored };
  void Choose(const SymbolCounts& counts, bool may_store);
  // The own codes and how they are sent; the bits that takes after the
  // block's first 3.
  std::uint64_t MakeOwnCodes(const SymbolCounts& counts);
  void WriteOwnCodes(BitWriter& bits) const;
  void WriteStored(BitWriter& bits) const;

  HuffmanCodes own_;
  // The own codes' lengths as sent: runs of a length (each with its extra
  // bits in the bits from 8), in their own code.
  std::array<std::uint16_t, kLitLenSymbols + kDistSymbols> runs_{};
  std::array<std::uint8_t, kCodeLengthSymbols> run_lengths_{};
  std::array<std::uint16_t, kCodeLengthSymbols> run_codes_{};
  int litlen_count_ = 0, dist_count_ = 0, run_count_ = 0, order_count_ = 0;
  std::span<const std::uint8_t> stored_;
  Form form_ = Form::kFixed;
  std::uint64_t bits_ = 0;
};

// Adler-32, the zlib stream's check, of `rows` lines of `line_bytes` bytes
// one after another; where `repeats[y]` is nonzero, line y is line y - 1
// again, and its sums are not worked out again.
std::uint32_t Adler32(const std::uint8_t* lines, std::size_t line_bytes, std::size_t rows, const std::uint8_t* repeats);
// Of `size` bytes.
std::uint32_t Adler32(const std::uint8_t* bytes, std::size_t size);

// What a zlib stream's header says it was made at; nothing reads it, but
// the pair of bytes is what zlib itself would have written.
enum class ZlibLevel : std::uint8_t { kFastest = 0x01, kSmallest = 0xDA };

// A zlib stream of one block: its header (deflate, a 32 KiB window), the
// block and the Adler-32 of the bytes it stands for, into the ZlibBytes()
// bytes at `to`.
inline std::size_t ZlibBytes(const Block& block) { return 2 + block.Bytes() + 4; }
void WriteZlib(ZlibLevel level, const Block& block, std::span<const std::uint32_t> symbols, std::uint32_t adler,
               std::uint8_t* to);

}  // namespace vif::deflate
