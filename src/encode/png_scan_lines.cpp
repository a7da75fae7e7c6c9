#include "encode/png_scan_lines.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vif {

namespace {

std::size_t LineBytes(const ScanLines& lines) {
  return static_cast<std::size_t>(lines.width) * static_cast<std::size_t>(lines.bytes_per_pixel);
}

// The predictor of the Paeth filter: of left, above and upper-left, the one
// closest to left + above - upper-left.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// What `filter` predicts for byte i of a line, from the line so far (its
// raw bytes) and the raw line above (zeros above the first).
std::uint8_t Predicted(PngFilter filter, const std::uint8_t* line, const std::uint8_t* above, std::size_t i, int bpp) {
  const int left = i >= static_cast<std::size_t>(bpp) ? line[i - bpp] : 0;
  const int up = above[i];
  const int up_left = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
  switch (filter) {
    case PngFilter::kNone: return 0;
    case PngFilter::kSub: return static_cast<std::uint8_t>(left);
    case PngFilter::kUp: return static_cast<std::uint8_t>(up);
    case PngFilter::kAverage: return static_cast<std::uint8_t>((left + up) / 2);
    case PngFilter::kPaeth: return Paeth(left, up, up_left);
  }
  return 0;
}

void FilterLine(PngFilter filter, const std::uint8_t* line, const std::uint8_t* above, std::size_t n, int bpp,
                std::uint8_t* out) {
  if (filter == PngFilter::kNone) {
    std::memcpy(out, line, n);
    return;
  }
  if (filter == PngFilter::kUp) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(line[i] - above[i]);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(line[i] - Predicted(filter, line, above, i, bpp));
}

// The filtered bytes read as signed numbers, summed without sign: small for
// lines that deflate well.
long Cost(const std::uint8_t* filtered, std::size_t n) {
  long sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  return sum;
}

// ---------------------------------------------------------------------------
// Deflate (RFC 1951) in one block, inside a zlib stream (RFC 1950).

constexpr int kMinMatch = 3, kMaxMatch = 258;
constexpr std::size_t kWindow = 32768;
constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286, kDistSymbols = 30, kCodeLengthSymbols = 19;
constexpr int kFixedLitLenSymbols = 288;  // the fixed code names two more, never sent
constexpr int kMaxBits = 15, kMaxCodeLengthBits = 7;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code lengths' own code lengths are sent in.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Each length's code (0..28) and each distance's (0..29).
struct CodeTables {
  std::array<std::uint8_t, kMaxMatch + 1> length{};
  std::array<std::uint8_t, kWindow + 1> distance{};
  CodeTables() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]) && l <= kMaxMatch; ++l)
        length[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(c);
    length[kMaxMatch] = 28;
    for (int c = 0; c < kDistSymbols; ++c)
      for (int d = kDistBase[c]; d < kDistBase[c] + (1 << kDistExtra[c]) && d <= static_cast<int>(kWindow); ++d)
        distance[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(c);
  }
};

const CodeTables& Codes() {
  static const CodeTables tables;
  return tables;
}

// A symbol of the block: a byte (below 256), or a copy, kCopy with its
// length in the bits from 16 and its distance below.
constexpr std::uint32_t kCopy = 0x80000000u;
constexpr std::uint32_t CopyToken(std::size_t length, std::size_t distance) {
  return kCopy | static_cast<std::uint32_t>(length) << 16 | static_cast<std::uint32_t>(distance);
}
constexpr std::uint32_t TokenLength(std::uint32_t t) { return t >> 16 & 0x1FF; }
constexpr std::uint32_t TokenDistance(std::uint32_t t) { return t & 0xFFFF; }

// How many bytes at `a` and `b` agree, up to `limit`.
std::size_t Agree(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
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

// Huffman code lengths for `count` symbols of frequencies `freq`, none
// longer than `max_bits`, unused symbols 0. A code of two symbols at least
// (an inflater refuses one that leaves bit patterns unused): symbols
// without use are given one where fewer than two have it.
void CodeLengths(const std::uint32_t* freq_in, int count, int max_bits, std::uint8_t* lengths) {
  std::array<std::uint32_t, kFixedLitLenSymbols> freq{};
  std::copy_n(freq_in, count, freq.begin());
  int used = 0;
  for (int s = 0; s < count; ++s) used += freq[static_cast<std::size_t>(s)] != 0;
  for (int s = 0; s < count && used < 2; ++s)
    if (freq[static_cast<std::size_t>(s)] == 0) {
      freq[static_cast<std::size_t>(s)] = 1;
      ++used;
    }
  // The leaves in order of frequency, then the tree built from the two
  // queues (leaves, and inner nodes as they are made, already in order).
  std::array<std::uint16_t, kFixedLitLenSymbols> leaf{};
  int n = 0;
  for (int s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (freq[static_cast<std::size_t>(s)] != 0) leaf[static_cast<std::size_t>(n++)] = static_cast<std::uint16_t>(s);
  }
  std::sort(leaf.begin(), leaf.begin() + n, [&](std::uint16_t a, std::uint16_t b) {
    return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
  });
  // Nodes 0..n-1 are the leaves, n.. the inner nodes; parent of each.
  std::array<std::uint64_t, 2 * kFixedLitLenSymbols> weight{};
  std::array<std::int16_t, 2 * kFixedLitLenSymbols> parent{};
  for (int i = 0; i < n; ++i) weight[static_cast<std::size_t>(i)] = freq[leaf[static_cast<std::size_t>(i)]];
  int next_leaf = 0, next_inner = n, made = n;
  auto take = [&]() {
    if (next_leaf < n && (next_inner >= made || weight[static_cast<std::size_t>(next_leaf)] <= weight[static_cast<std::size_t>(next_inner)]))
      return next_leaf++;
    return next_inner++;
  };
  for (int k = 0; k < n - 1; ++k) {
    const int a = take(), b = take();
    weight[static_cast<std::size_t>(made)] = weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
    parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(made);
    ++made;
  }
  // Depths from the root down (inner nodes are made after their children).
  std::array<int, 2 * kFixedLitLenSymbols> depth{};
  depth[static_cast<std::size_t>(made - 1)] = 0;
  for (int i = made - 2; i >= 0; --i) depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])] + 1;
  // Too deep leaves up to the limit, the code's Kraft sum then brought back
  // to one: each step moves a leaf from the deepest level below the limit
  // one down, beside one taken from the limit.
  std::array<int, 64> per_length{};
  for (int i = 0; i < n; ++i) ++per_length[static_cast<std::size_t>(std::min(depth[static_cast<std::size_t>(i)], max_bits))];
  std::uint64_t kraft = 0;
  for (int l = 1; l <= max_bits; ++l) kraft += static_cast<std::uint64_t>(per_length[static_cast<std::size_t>(l)]) << (max_bits - l);
  while (kraft > (std::uint64_t{1} << max_bits)) {
    --per_length[static_cast<std::size_t>(max_bits)];
    for (int l = max_bits - 1; l > 0; --l)
      if (per_length[static_cast<std::size_t>(l)] != 0) {
        --per_length[static_cast<std::size_t>(l)];
        per_length[static_cast<std::size_t>(l + 1)] += 2;
        break;
      }
    --kraft;
  }
  // The most frequent symbols take the shortest codes.
  int i = n - 1;
  for (int l = 1; l <= max_bits; ++l)
    for (int k = per_length[static_cast<std::size_t>(l)]; k > 0; --k)
      lengths[leaf[static_cast<std::size_t>(i--)]] = static_cast<std::uint8_t>(l);
}

// Canonical codes from lengths, bit-reversed: deflate sends a code's top
// bit first into the stream's low bits.
void CanonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  std::array<std::uint16_t, 16> per_length{}, next{};
  for (int s = 0; s < count; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  std::uint16_t code = 0;
  for (int l = 1; l < 16; ++l) {
    code = static_cast<std::uint16_t>((code + per_length[static_cast<std::size_t>(l - 1)]) << 1);
    next[static_cast<std::size_t>(l)] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    std::uint32_t c = next[static_cast<std::size_t>(l)]++, reversed = 0;
    for (int b = 0; b < l; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Bits into bytes, the first bit in the low bit.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      filled_ -= 8;
    }
  }
  // To the next whole byte, with zero bits.
  void Align() {
    if (filled_ > 0) Put(0, 8 - filled_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int filled_ = 0;
};

// The code lengths of both codes as deflate sends them: runs of a length
// (16: the last 3 to 6 more times; 17, 18: 3 to 10, 11 to 138 zeros), each
// with its extra bits in the bits from 8.
int RunLengths(const std::uint8_t* lengths, int count, std::uint16_t* out, std::uint32_t* freq) {
  int n = 0;
  for (int i = 0; i < count;) {
    const std::uint8_t l = lengths[i];
    int run = 1;
    while (i + run < count && lengths[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      while (run >= 11) {
        const int k = std::min(run, 138);
        out[n++] = static_cast<std::uint16_t>(18 | (k - 11) << 8);
        ++freq[18];
        run -= k;
      }
      if (run >= 3) {
        out[n++] = static_cast<std::uint16_t>(17 | (run - 3) << 8);
        ++freq[17];
        run = 0;
      }
    } else {
      out[n++] = l;
      ++freq[l];
      --run;
      while (run >= 3) {
        const int k = std::min(run, 6);
        out[n++] = static_cast<std::uint16_t>(16 | (k - 3) << 8);
        ++freq[16];
        run -= k;
      }
    }
    for (; run > 0; --run) {
      out[n++] = l;
      ++freq[l];
    }
  }
  return n;
}

struct Huffman {
  std::array<std::uint8_t, kFixedLitLenSymbols> litlen_lengths{};
  std::array<std::uint16_t, kFixedLitLenSymbols> litlen_codes{};
  std::array<std::uint8_t, kDistSymbols> dist_lengths{};
  std::array<std::uint16_t, kDistSymbols> dist_codes{};
};

// Deflate's fixed codes: 8 bits for bytes 0-143, 9 for the others, 7 for
// the end and the short lengths, 8 for the rest; 5 for every distance.
const Huffman& FixedCodes() {
  static const Huffman fixed = [] {
    Huffman c;
    for (int s = 0; s < kFixedLitLenSymbols; ++s)
      c.litlen_lengths[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    c.dist_lengths.fill(5);
    CanonicalCodes(c.litlen_lengths.data(), kFixedLitLenSymbols, c.litlen_codes.data());
    CanonicalCodes(c.dist_lengths.data(), kDistSymbols, c.dist_codes.data());
    return c;
  }();
  return fixed;
}

// How often each symbol turns up among `tokens`, the end of the block counted.
void CountSymbols(const std::vector<std::uint32_t>& tokens, std::array<std::uint32_t, kLitLenSymbols>& litlen,
                  std::array<std::uint32_t, kDistSymbols>& dist) {
  const CodeTables& codes = Codes();
  litlen.fill(0);
  dist.fill(0);
  for (const std::uint32_t t : tokens) {
    if ((t & kCopy) == 0) {
      ++litlen[t];
    } else {
      ++litlen[257 + static_cast<std::size_t>(codes.length[TokenLength(t)])];
      ++dist[codes.distance[TokenDistance(t)]];
    }
  }
  litlen[kEndOfBlock] = 1;
}

// The block of `tokens` (standing for `data`) in whichever of deflate's
// three forms is shortest: its own codes, the fixed codes, or stored.
void PutBlock(const std::vector<std::uint32_t>& tokens, const std::uint8_t* data, std::size_t size,
              std::vector<std::uint8_t>& out) {
  std::array<std::uint32_t, kLitLenSymbols> litlen_freq{};
  std::array<std::uint32_t, kDistSymbols> dist_freq{};
  CountSymbols(tokens, litlen_freq, dist_freq);
  Huffman own;
  CodeLengths(litlen_freq.data(), kLitLenSymbols, kMaxBits, own.litlen_lengths.data());
  CodeLengths(dist_freq.data(), kDistSymbols, kMaxBits, own.dist_lengths.data());
  CanonicalCodes(own.litlen_lengths.data(), kFixedLitLenSymbols, own.litlen_codes.data());
  CanonicalCodes(own.dist_lengths.data(), kDistSymbols, own.dist_codes.data());

  int litlen_count = kLitLenSymbols, dist_count = kDistSymbols;
  while (litlen_count > 257 && own.litlen_lengths[static_cast<std::size_t>(litlen_count - 1)] == 0) --litlen_count;
  while (dist_count > 1 && own.dist_lengths[static_cast<std::size_t>(dist_count - 1)] == 0) --dist_count;
  std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> sent{};
  std::copy_n(own.litlen_lengths.begin(), litlen_count, sent.begin());
  std::copy_n(own.dist_lengths.begin(), dist_count, sent.begin() + litlen_count);
  std::array<std::uint16_t, kLitLenSymbols + kDistSymbols> runs{};
  std::array<std::uint32_t, kCodeLengthSymbols> run_freq{};
  const int run_count = RunLengths(sent.data(), litlen_count + dist_count, runs.data(), run_freq.data());
  std::array<std::uint8_t, kCodeLengthSymbols> run_lengths{};
  std::array<std::uint16_t, kCodeLengthSymbols> run_codes{};
  CodeLengths(run_freq.data(), kCodeLengthSymbols, kMaxCodeLengthBits, run_lengths.data());
  CanonicalCodes(run_lengths.data(), kCodeLengthSymbols, run_codes.data());
  int order_count = kCodeLengthSymbols;
  while (order_count > 4 && run_lengths[kCodeLengthOrder[static_cast<std::size_t>(order_count - 1)]] == 0) --order_count;

  static constexpr std::array<int, 3> kRunExtra = {2, 3, 7};
  const Huffman& fixed = FixedCodes();
  std::uint64_t own_bits = 3 + 14 + 3 * static_cast<std::uint64_t>(order_count), fixed_bits = 3, extra_bits = 0;
  for (int k = 0; k < run_count; ++k) {
    const int r = runs[static_cast<std::size_t>(k)] & 0xFF;
    own_bits += run_lengths[static_cast<std::size_t>(r)] + (r >= 16 ? kRunExtra[static_cast<std::size_t>(r - 16)] : 0);
  }
  for (std::size_t k = 0; k < kLitLenSymbols; ++k) {
    own_bits += std::uint64_t{litlen_freq[k]} * own.litlen_lengths[k];
    fixed_bits += std::uint64_t{litlen_freq[k]} * fixed.litlen_lengths[k];
    if (k >= 257) extra_bits += std::uint64_t{litlen_freq[k]} * kLengthExtra[k - 257];
  }
  for (std::size_t k = 0; k < kDistSymbols; ++k) {
    own_bits += std::uint64_t{dist_freq[k]} * own.dist_lengths[k];
    fixed_bits += std::uint64_t{dist_freq[k]} * 5;
    extra_bits += std::uint64_t{dist_freq[k]} * kDistExtra[k];
  }
  own_bits += extra_bits;
  fixed_bits += extra_bits;
  // Stored: pieces of at most 65535 bytes, each behind its 3 header bits
  // (padded to a byte) and its length and the length's complement.
  constexpr std::size_t kStoredPiece = 65535;
  const std::size_t pieces = std::max<std::size_t>(1, (size + kStoredPiece - 1) / kStoredPiece);
  const std::uint64_t stored_bits = 8 * (std::uint64_t{size} + 5 * pieces);

  BitWriter bits(out);
  if (stored_bits < std::min(own_bits, fixed_bits)) {
    for (std::size_t at = 0, k = 0; k < pieces; ++k) {
      const std::size_t n = std::min(kStoredPiece, size - at);
      bits.Put(k + 1 == pieces ? 1 : 0, 3);
      bits.Align();
      bits.Put(static_cast<std::uint32_t>(n), 16);
      bits.Put(static_cast<std::uint32_t>(~n & 0xFFFF), 16);
      out.insert(out.end(), data + at, data + at + n);
      at += n;
    }
    return;
  }
  const bool use_fixed = fixed_bits <= own_bits;
  const Huffman& c = use_fixed ? fixed : own;
  if (use_fixed) {
    bits.Put(1 | 1 << 1, 3);  // the last block, fixed codes
  } else {
    bits.Put(1 | 2 << 1, 3);  // the last block, its own codes
    bits.Put(static_cast<std::uint32_t>(litlen_count - 257), 5);
    bits.Put(static_cast<std::uint32_t>(dist_count - 1), 5);
    bits.Put(static_cast<std::uint32_t>(order_count - 4), 4);
    for (int k = 0; k < order_count; ++k) bits.Put(run_lengths[kCodeLengthOrder[static_cast<std::size_t>(k)]], 3);
    for (int k = 0; k < run_count; ++k) {
      const int r = runs[static_cast<std::size_t>(k)] & 0xFF;
      bits.Put(run_codes[static_cast<std::size_t>(r)], run_lengths[static_cast<std::size_t>(r)]);
      if (r >= 16) bits.Put(runs[static_cast<std::size_t>(k)] >> 8, kRunExtra[static_cast<std::size_t>(r - 16)]);
    }
  }
  const CodeTables& codes = Codes();
  out.reserve(out.size() + (std::min(own_bits, fixed_bits) + 7) / 8 + 8);
  for (const std::uint32_t t : tokens) {
    if ((t & kCopy) == 0) {
      bits.Put(c.litlen_codes[t], c.litlen_lengths[t]);
      continue;
    }
    const std::uint32_t length = TokenLength(t), distance = TokenDistance(t);
    const std::size_t lc = codes.length[length];
    bits.Put(c.litlen_codes[257 + lc], c.litlen_lengths[257 + lc]);
    bits.Put(length - kLengthBase[lc], kLengthExtra[lc]);
    const std::size_t dc = codes.distance[distance];
    bits.Put(c.dist_codes[dc], c.dist_lengths[dc]);
    bits.Put(distance - kDistBase[dc], kDistExtra[dc]);
  }
  bits.Put(c.litlen_codes[kEndOfBlock], c.litlen_lengths[kEndOfBlock]);
  bits.Align();
}

// ---------------------------------------------------------------------------
// The copies: for each place, the copies that start there (for each length
// the nearest), then the cheapest path through the bytes.

struct Copy {
  std::uint16_t length, distance;
};

// A copy this long (as long as a copy can be) is taken whole, and the
// places it covers are not looked at: a run, lines that repeat.
constexpr std::size_t kLongCopy = kMaxMatch, kInsertTail = 16;
// Places before with the same next kShortKey or kLongKey bytes that are
// tried: a picture of few colours has the same few bytes everywhere, and
// its long repeats are found by the long keys.
constexpr std::size_t kShortKey = 4, kLongKey = 12;

// How hard a rectangle is looked at: how many places of each chain are
// tried, up to which length every length of a copy is priced (past it each
// copy's whole length: a long copy cut short in the middle is then one
// copy to there and another on), and how many times the path is found
// again at the prices the last one makes.
struct Effort {
  int short_chain, long_chain;
  std::size_t every_length;
  int passes;
};
// A rectangle packed the first time, quickly: most are never seen again.
constexpr Effort kQuick{0, 4, 8, 0};
// One seen again (a fade's next frame) is looked at harder, for it and those
// that follow it: the time goes on few rectangles, their bytes on many frames.
constexpr Effort kThorough{8, 32, kMaxMatch, 1};
// Room for the copies found at a place: the run's, the line above's, and
// one for each place of the chains tried at most.
constexpr std::size_t kMostCopies = 2 + kThorough.short_chain + kThorough.long_chain;
static_assert(kQuick.short_chain <= kThorough.short_chain && kQuick.long_chain <= kThorough.long_chain);
constexpr int kHashBits = 15;

std::uint32_t ShortHash(const std::uint8_t* p) {
  std::uint32_t four;
  std::memcpy(&four, p, 4);
  return (four * 2654435761u) >> (32 - kHashBits);
}
std::uint32_t LongHash(const std::uint8_t* p) {
  std::uint64_t a;
  std::memcpy(&a, p, 8);
  std::uint32_t b;
  std::memcpy(&b, p + 8, 4);
  const std::uint64_t mixed = (a * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{b} * 0xC2B2AE3D27D4EB4Full);
  return static_cast<std::uint32_t>(mixed >> (64 - kHashBits));
}

// Prices in bits.
struct Prices {
  std::array<std::uint32_t, 256> literal{};
  std::array<std::uint32_t, kMaxMatch + 1> length{};  // the length's code and extra bits
  std::array<std::uint32_t, kDistSymbols> distance{};  // the distance code's and its extra bits
};

// The prices of the codes that `litlen` and `dist` (symbol counts) make; a
// symbol not yet used is priced as a long code.
void PricesOf(const std::array<std::uint32_t, kLitLenSymbols>& litlen, const std::array<std::uint32_t, kDistSymbols>& dist,
              Prices& prices) {
  std::array<std::uint8_t, kFixedLitLenSymbols> litlen_lengths{};
  std::array<std::uint8_t, kDistSymbols> dist_lengths{};
  CodeLengths(litlen.data(), kLitLenSymbols, kMaxBits, litlen_lengths.data());
  CodeLengths(dist.data(), kDistSymbols, kMaxBits, dist_lengths.data());
  constexpr std::uint32_t kUnused = 14;
  auto bits = [](std::uint8_t l) { return l == 0 ? kUnused : l; };
  const CodeTables& codes = Codes();
  for (std::size_t b = 0; b < 256; ++b) prices.literal[b] = bits(litlen_lengths[b]);
  for (std::size_t l = kMinMatch; l <= kMaxMatch; ++l) {
    const std::size_t lc = codes.length[l];
    prices.length[l] = bits(litlen_lengths[257 + lc]) + kLengthExtra[lc];
  }
  for (std::size_t d = 0; d < kDistSymbols; ++d) prices.distance[d] = bits(dist_lengths[d]) + kDistExtra[d];
}

}  // namespace

struct PngDeflater::State {
  // A rectangle packed before: its bytes renamed in order of first use
  // (so that two rectangles that differ only in which values stand where
  // read the same), and its symbols in those names.
  struct Form {
    std::vector<std::uint8_t> renamed;
    std::size_t line_bytes = 0;
    std::vector<std::uint32_t> tokens;
    bool thorough = false;
    std::uint64_t used = 0;
  };
  static constexpr std::size_t kForms = 6;
  std::array<Form, kForms> forms;
  std::uint64_t clock = 0;

  std::vector<std::uint8_t> renamed;
  // Where the same few (short) or many (long) bytes began before, newest first.
  struct Chains {
    std::vector<std::int32_t> head = std::vector<std::int32_t>(std::size_t{1} << kHashBits);
    std::vector<std::int32_t> previous = std::vector<std::int32_t>(kWindow);
    void Reset() { std::fill(head.begin(), head.end(), -1); }
    void Add(std::uint32_t h, std::size_t i) {
      previous[i & (kWindow - 1)] = head[h];
      head[h] = static_cast<std::int32_t>(i);
    }
  };
  Chains short_chains, long_chains;
  std::vector<Copy> copies;
  // Per place: where its copies begin in `copies`, and how many there are
  // (kSkipped: it is within a long copy, taken whole).
  std::vector<std::uint32_t> first_copy;
  std::vector<std::uint8_t> copy_count;
  std::vector<std::uint32_t> cost;
  std::vector<std::uint32_t> arrival;  // the symbol that ends the cheapest path to each place
  std::vector<std::uint32_t> tokens;

  static constexpr std::uint8_t kSkipped = 0xFF;

  void FindCopies(const std::uint8_t* d, std::size_t n, std::size_t line_bytes, const Effort& effort);
  void Cheapest(const std::uint8_t* d, std::size_t n, const Prices& prices, const Effort& effort,
                std::vector<std::uint32_t>& out);
  void Parse(const std::uint8_t* d, std::size_t n, std::size_t line_bytes, const Effort& effort,
             std::vector<std::uint32_t>& out);
};

void PngDeflater::State::FindCopies(const std::uint8_t* d, std::size_t n, std::size_t line_bytes, const Effort& effort) {
  short_chains.Reset();
  long_chains.Reset();
  copies.clear();
  first_copy.resize(n + 1);
  copy_count.resize(n + 1);
  auto add = [&](std::size_t i) {
    if (i + kShortKey <= n) short_chains.Add(ShortHash(d + i), i);
    if (i + kLongKey <= n) long_chains.Add(LongHash(d + i), i);
  };
  std::array<Copy, kMostCopies> found{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t limit = std::min<std::size_t>(kMaxMatch, n - i);
    int count = 0;
    std::size_t best = 0;
    auto consider = [&](std::size_t distance) {
      // Not longer than the best so far if its last bytes differ.
      if (best >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, d + i + best - 7, 8);
        std::memcpy(&y, d + i + best - 7 - distance, 8);
        if (x != y) return;
      } else if (best >= static_cast<std::size_t>(kMinMatch) && d[i + best] != d[i + best - distance]) {
        return;
      }
      const std::size_t agree = Agree(d + i, d + i - distance, limit);
      if (agree > best && agree >= static_cast<std::size_t>(kMinMatch)) {
        found[static_cast<std::size_t>(count++)] = {static_cast<std::uint16_t>(agree), static_cast<std::uint16_t>(distance)};
        best = agree;
      }
    };
    auto walk = [&](const Chains& chains, std::uint32_t h, int max_chain) {
      int chain = max_chain;
      for (std::int32_t p = chains.head[h]; p >= 0 && chain-- > 0 && best < limit;
           p = chains.previous[static_cast<std::size_t>(p) & (kWindow - 1)]) {
        const std::size_t distance = i - static_cast<std::size_t>(p);
        if (distance > kWindow) break;
        consider(distance);
      }
    };
    if (limit >= static_cast<std::size_t>(kMinMatch)) {
      // The run and the line above first: the commonest copies of a
      // picture, whatever the chains hold.
      if (i >= 1) consider(1);
      if (line_bytes > 1 && line_bytes <= kWindow && i >= line_bytes && best < limit) consider(line_bytes);
      if (i + kLongKey <= n && best < limit) walk(long_chains, LongHash(d + i), effort.long_chain);
      if (i + kShortKey <= n && best < kLongKey) walk(short_chains, ShortHash(d + i), effort.short_chain);
    }
    // By distance, each kept only if longer than every nearer one: for
    // each length, the nearest copy that reaches it.
    std::sort(found.begin(), found.begin() + count, [](const Copy& a, const Copy& b) { return a.distance < b.distance; });
    int kept = 0;
    for (int k = 0; k < count; ++k)
      if (kept == 0 || found[static_cast<std::size_t>(k)].length > found[static_cast<std::size_t>(kept - 1)].length)
        found[static_cast<std::size_t>(kept++)] = found[static_cast<std::size_t>(k)];
    first_copy[i] = static_cast<std::uint32_t>(copies.size());
    if (best >= kLongCopy) {
      // Taken whole: the places it covers are not looked at, and only the
      // last of them join the chains (the others hold the bytes copied,
      // which the chains have already).
      copies.push_back(found[static_cast<std::size_t>(kept - 1)]);
      copy_count[i] = 1;
      add(i);
      const std::size_t end = i + best;
      for (std::size_t j = i + 1; j < end; ++j) copy_count[j] = kSkipped;
      for (std::size_t j = std::max(i + 1, end - std::min(end, kInsertTail)); j < end; ++j) add(j);
      i = end - 1;
      continue;
    }
    copy_count[i] = static_cast<std::uint8_t>(kept);
    copies.insert(copies.end(), found.begin(), found.begin() + kept);
    add(i);
  }
}

void PngDeflater::State::Cheapest(const std::uint8_t* d, std::size_t n, const Prices& prices, const Effort& effort,
                                  std::vector<std::uint32_t>& out) {
  const CodeTables& codes = Codes();
  cost.assign(n + 1, std::numeric_limits<std::uint32_t>::max());
  arrival.resize(n + 1);
  cost[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t count = copy_count[i];
    const std::uint32_t here = cost[i];
    const Copy* c = copies.data() + first_copy[i];
    if (count == 1 && c->length >= kLongCopy) {
      // A long copy whole, and on after it: the places it covers are not
      // looked at.
      const std::size_t to = i + c->length;
      const std::uint32_t price = here + prices.length[c->length] + prices.distance[codes.distance[c->distance]];
      if (price < cost[to]) {
        cost[to] = price;
        arrival[to] = CopyToken(c->length, c->distance);
      }
      i = to - 1;
      continue;
    }
    const std::uint32_t literal = here + prices.literal[d[i]];
    if (literal < cost[i + 1]) {
      cost[i + 1] = literal;
      arrival[i + 1] = d[i];
    }
    std::size_t length = kMinMatch;
    for (int k = 0; k < count; ++k, ++c) {
      const std::uint32_t base = here + prices.distance[codes.distance[c->distance]];
      auto reach = [&](std::size_t l) {
        const std::uint32_t price = base + prices.length[l];
        if (price < cost[i + l]) {
          cost[i + l] = price;
          arrival[i + l] = CopyToken(l, c->distance);
        }
      };
      for (const std::size_t every = std::min<std::size_t>(c->length, effort.every_length); length <= every; ++length)
        reach(length);
      if (c->length > effort.every_length) {
        reach(c->length);
        length = c->length + 1;
      }
    }
  }
  // Back from the end along the cheapest arrivals.
  out.clear();
  for (std::size_t at = n; at > 0;) {
    const std::uint32_t t = arrival[at];
    out.push_back(t);
    at -= (t & kCopy) != 0 ? TokenLength(t) : 1;
  }
  std::reverse(out.begin(), out.end());
}

void PngDeflater::State::Parse(const std::uint8_t* d, std::size_t n, std::size_t line_bytes, const Effort& effort,
                               std::vector<std::uint32_t>& out) {
  FindCopies(d, n, line_bytes, effort);
  // First priced as the bytes' own frequencies would have them, with
  // copies at about what they take; then again at the codes each path
  // makes.
  Prices prices;
  std::array<std::uint32_t, kLitLenSymbols> litlen{};
  std::array<std::uint32_t, kDistSymbols> dist{};
  for (std::size_t i = 0; i < n; ++i) ++litlen[d[i]];
  for (std::size_t s = 257; s < kLitLenSymbols; ++s) litlen[s] = static_cast<std::uint32_t>(n / 64 + 1);
  dist.fill(static_cast<std::uint32_t>(n / 64 + 1));
  PricesOf(litlen, dist, prices);
  Cheapest(d, n, prices, effort, out);
  for (int pass = 0; pass < effort.passes; ++pass) {
    CountSymbols(out, litlen, dist);
    PricesOf(litlen, dist, prices);
    Cheapest(d, n, prices, effort, out);
  }
}

PngDeflater::PngDeflater() : state_(std::make_unique<State>()) {}
PngDeflater::~PngDeflater() = default;

void PngDeflater::Deflate(const std::uint8_t* filtered, std::size_t size, std::size_t line_bytes,
                          std::vector<std::uint8_t>& out) {
  State& s = *state_;
  // The bytes renamed, and back.
  std::array<std::uint16_t, 256> name{};
  name.fill(0xFFFF);
  std::array<std::uint8_t, 256> value{};
  std::uint16_t names = 0;
  s.renamed.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = filtered[i];
    if (name[b] == 0xFFFF) [[unlikely]] {
      value[names] = b;
      name[b] = names++;
    }
    s.renamed[i] = static_cast<std::uint8_t>(name[b]);
  }
  State::Form* form = nullptr;
  for (State::Form& f : s.forms)
    if (f.used != 0 && f.line_bytes == line_bytes && f.renamed.size() == size &&
        std::memcmp(f.renamed.data(), s.renamed.data(), size) == 0) {
      form = &f;
      break;
    }
  if (form == nullptr) {
    form = &*std::min_element(s.forms.begin(), s.forms.end(),
                              [](const State::Form& a, const State::Form& b) { return a.used < b.used; });
    std::swap(form->renamed, s.renamed);
    form->line_bytes = line_bytes;
    form->thorough = false;
    s.Parse(form->renamed.data(), size, line_bytes, kQuick, form->tokens);
  } else if (!form->thorough) {
    // Seen again: worth looking at harder, for this time and the next.
    form->thorough = true;
    s.Parse(form->renamed.data(), size, line_bytes, kThorough, form->tokens);
  }
  form->used = ++s.clock;
  s.tokens = form->tokens;
  for (std::uint32_t& t : s.tokens)
    if ((t & kCopy) == 0) t = value[t];

  out.clear();
  out.push_back(0x78);  // deflate, a 32K window
  out.push_back(0xDA);  // the slowest level's mark; the check makes the pair a multiple of 31
  PutBlock(s.tokens, filtered, size, out);
  const std::uint32_t adler = static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), filtered, static_cast<uInt>(size)));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
}

void FilterScanLines(const ScanLines& lines, PngFilter filter, std::vector<std::uint8_t>& filtered) {
  const std::size_t n = LineBytes(lines);
  const int bpp = lines.bytes_per_pixel;
  filtered.resize(static_cast<std::size_t>(lines.height) * (n + 1));
  const std::vector<std::uint8_t> zeros(n, 0);
  for (int y = 0; y < lines.height; ++y) {
    const std::uint8_t* line = lines.bytes.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* above = y > 0 ? line - n : zeros.data();
    std::uint8_t* dest = filtered.data() + static_cast<std::size_t>(y) * (n + 1);
    dest[0] = static_cast<std::uint8_t>(filter);
    FilterLine(filter, line, above, n, bpp, dest + 1);
  }
}

void FilterScanLinesAdaptive(const ScanLines& lines, std::vector<std::uint8_t>& filtered) {
  const std::size_t n = LineBytes(lines);
  const int bpp = lines.bytes_per_pixel;
  filtered.resize(static_cast<std::size_t>(lines.height) * (n + 1));
  const std::vector<std::uint8_t> zeros(n, 0);
  std::vector<std::uint8_t> trial(n);
  for (int y = 0; y < lines.height; ++y) {
    const std::uint8_t* line = lines.bytes.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* above = y > 0 ? line - n : zeros.data();
    std::uint8_t* dest = filtered.data() + static_cast<std::size_t>(y) * (n + 1);
    long best = -1;
    for (PngFilter f : {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp, PngFilter::kAverage, PngFilter::kPaeth}) {
      FilterLine(f, line, above, n, bpp, trial.data());
      const long cost = Cost(trial.data(), n);
      if (best < 0 || cost < best) {
        best = cost;
        dest[0] = static_cast<std::uint8_t>(f);
        std::memcpy(dest + 1, trial.data(), n);
      }
    }
  }
}

bool InflateScanLines(const std::vector<std::uint8_t>& deflated, ScanLines& lines, std::string& error) {
  const std::size_t n = LineBytes(lines);
  std::vector<std::uint8_t> filtered(static_cast<std::size_t>(lines.height) * (n + 1));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = filtered.data();
  z.avail_out = static_cast<uInt>(filtered.size());
  const int result = inflate(&z, Z_FINISH);
  const bool whole = result == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  if (!whole) {
    error = "a frame's data is not a zlib stream of its size";
    return false;
  }
  lines.bytes.resize(static_cast<std::size_t>(lines.height) * n);
  const std::vector<std::uint8_t> zeros(n, 0);
  for (int y = 0; y < lines.height; ++y) {
    const std::uint8_t* source = filtered.data() + static_cast<std::size_t>(y) * (n + 1);
    if (source[0] > static_cast<std::uint8_t>(PngFilter::kPaeth)) {
      error = "a scan line has an unknown filter type";
      return false;
    }
    const auto filter = static_cast<PngFilter>(source[0]);
    std::uint8_t* line = lines.bytes.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* above = y > 0 ? line - n : zeros.data();
    for (std::size_t i = 0; i < n; ++i)
      line[i] = static_cast<std::uint8_t>(source[1 + i] + Predicted(filter, line, above, i, lines.bytes_per_pixel));
  }
  return true;
}

}  // namespace vif
