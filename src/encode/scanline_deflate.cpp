#include "encode/scanline_deflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vif {

namespace {

constexpr std::size_t kWindow = 32768;  // the farthest a copy reaches back
// A copy found by its bytes' hash: tried where the run and the line above
// give less than kTryBelow bytes; at most kNearCopy back any length is worth
// a copy, farther only kFarCopyMin bytes or more (the distance's extra bits
// cost more than a few bytes of a flat picture do as literals). Chosen on
// the show's pictures, whole and in the rectangles that change.
constexpr std::size_t kTryBelow = 16, kNearCopy = 256, kFarCopyMin = 5;
constexpr int kMinMatch = 3, kMaxMatch = 258;
constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286, kDistSymbols = 30, kCodeLengthSymbols = 19;
constexpr int kFixedLitLenSymbols = 288;  // the fixed code names two more, never sent
constexpr std::uint32_t kAdlerBase = 65521;
constexpr std::size_t kFirstRoom = 16384;  // symbols: a new screen of the show takes under 8000

// A symbol of the block: a byte (below 256), or a copy: its length in the
// bits above 16 and its distance below, with kCopy set.
constexpr std::uint32_t kCopy = 0x80000000u;

// Deflate's length and distance codes: the first value of each, and its
// extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                     33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code lengths' code lengths are sent in.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Each length's code (0..28), and each distance's (through a table of the
// first 512 and of the rest in steps of 128).
struct CodeTables {
  std::array<std::uint8_t, kMaxMatch + 1> length{};
  std::array<std::uint8_t, 512> near{};
  std::array<std::uint8_t, 256> far{};
  CodeTables() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]) && l <= kMaxMatch; ++l)
        length[l] = static_cast<std::uint8_t>(c);
    length[kMaxMatch] = 28;
    for (int c = 0; c < kDistSymbols; ++c)
      for (int d = kDistBase[c]; d < kDistBase[c] + (1 << kDistExtra[c]); ++d) {
        if (d <= 512) near[d - 1] = static_cast<std::uint8_t>(c);
        if (d > 256) far[(d - 1) >> 7] = static_cast<std::uint8_t>(c);
      }
  }
  int Distance(std::uint32_t d) const { return d <= 512 ? near[d - 1] : far[(d - 1) >> 7]; }
};

const CodeTables& Codes() {
  static const CodeTables tables;
  return tables;
}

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
// longer than `max_bits`; unused symbols get 0. Lengths by the in-place
// minimum-redundancy method (Moffat and Katajainen) on the symbols sorted
// by frequency, then the longest ones shortened while the code's Kraft sum
// is kept at one.
void CodeLengths(const std::uint32_t* freq, int count, int max_bits, std::uint8_t* lengths) {
  std::array<std::uint32_t, kLitLenSymbols> key{};
  std::array<std::uint16_t, kLitLenSymbols> symbol{};
  int n = 0;
  for (int s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (freq[s] != 0) symbol[static_cast<std::size_t>(n++)] = static_cast<std::uint16_t>(s);
  }
  if (n == 0) return;
  std::sort(symbol.begin(), symbol.begin() + n, [&](std::uint16_t a, std::uint16_t b) {
    return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
  });
  if (n == 1) {
    lengths[symbol[0]] = 1;
    return;
  }
  for (int i = 0; i < n; ++i) key[static_cast<std::size_t>(i)] = freq[symbol[static_cast<std::size_t>(i)]];
  // The tree's internal nodes' weights, then their depths, then the leaves'.
  key[0] += key[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || key[root] < key[leaf]) {
      key[next] = key[root];
      key[root++] = static_cast<std::uint32_t>(next);
    } else {
      key[next] = key[leaf++];
    }
    if (leaf >= n || (root < next && key[root] < key[leaf])) {
      key[next] += key[root];
      key[root++] = static_cast<std::uint32_t>(next);
    } else {
      key[next] += key[leaf++];
    }
  }
  key[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) key[next] = key[key[next]] + 1;
  int available = 1, used = 0, depth = 0;
  root = n - 2;
  int next = n - 1;
  while (available > 0) {
    while (root >= 0 && key[root] == static_cast<std::uint32_t>(depth)) {
      ++used;
      --root;
    }
    while (available > used) {
      key[next--] = static_cast<std::uint32_t>(depth);
      --available;
    }
    available = 2 * used;
    ++depth;
    used = 0;
  }
  // key[i] is now the length of the i-th least frequent symbol.
  std::array<int, 33> per_length{};
  for (int i = 0; i < n; ++i) ++per_length[std::min<std::uint32_t>(key[i], 32)];
  for (int l = max_bits + 1; l <= 32; ++l) {
    per_length[max_bits] += per_length[l];
    per_length[l] = 0;
  }
  std::uint32_t kraft = 0;
  for (int l = 1; l <= max_bits; ++l) kraft += static_cast<std::uint32_t>(per_length[l]) << (max_bits - l);
  while (kraft > (1u << max_bits)) {
    --per_length[max_bits];
    for (int l = max_bits - 1; l > 0; --l)
      if (per_length[l] != 0) {
        --per_length[l];
        per_length[l + 1] += 2;
        break;
      }
    --kraft;
  }
  // The most frequent symbols take the shortest codes.
  int i = n - 1;
  for (int l = 1; l <= max_bits; ++l)
    for (int k = per_length[l]; k > 0; --k) lengths[symbol[static_cast<std::size_t>(i--)]] = static_cast<std::uint8_t>(l);
}

// Canonical codes from lengths, bit-reversed: deflate sends a code's top
// bit first into the stream's low bits.
void CanonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  std::array<std::uint16_t, 16> per_length{}, next{};
  for (int s = 0; s < count; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  std::uint16_t code = 0;
  for (int l = 1; l < 16; ++l) {
    code = static_cast<std::uint16_t>((code + per_length[l - 1]) << 1);
    next[l] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    std::uint32_t c = next[l]++, reversed = 0;
    for (int b = 0; b < l; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Bits into bytes, the first bit in the low bit, into room made beforehand
// (a symbol takes 48 bits at most).
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* to) : start_(to), to_(to) {}
  void Put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const std::uint32_t word = static_cast<std::uint32_t>(acc_);
      const std::uint8_t b[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                 static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
      std::memcpy(to_, b, 4);
      to_ += 4;
      acc_ >>= 32;
      filled_ -= 32;
    }
  }
  // The bytes written, the last one's unused bits 0.
  std::size_t Finish() {
    for (; filled_ > 0; filled_ -= 8, acc_ >>= 8) *to_++ = static_cast<std::uint8_t>(acc_);
    filled_ = 0;
    return static_cast<std::size_t>(to_ - start_);
  }

 private:
  std::uint8_t* start_;
  std::uint8_t* to_;
  std::uint64_t acc_ = 0;
  int filled_ = 0;
};

// A line's sum and its sum weighted by the place from the end, for
// Adler-32: in pieces of 32 bytes, each summed with fixed weights (which
// the compiler turns into vector multiplies and adds).
void LineSums(const std::uint8_t* p, std::size_t n, std::uint64_t& sum, std::uint64_t& weighted) {
  constexpr std::size_t kPiece = 32;
  std::uint64_t a = 0, b = 0;
  std::size_t i = 0;
  for (; i + kPiece <= n; i += kPiece) {
    std::uint32_t s = 0, w = 0;
    for (std::size_t j = 0; j < kPiece; ++j) {
      s += p[i + j];
      w += static_cast<std::uint32_t>(kPiece - j) * p[i + j];
    }
    b += kPiece * a + w;
    a += s;
  }
  for (; i < n; ++i) {
    a += p[i];
    b += a;
  }
  sum = a;
  weighted = b;
}

// Adler-32 of the lines: a line's sums are worked out once and used again
// for each line that repeats it.
std::uint32_t Adler32(const std::uint8_t* lines, std::size_t line_bytes, std::size_t rows, const std::uint8_t* repeats) {
  std::uint64_t a = 1, b = 0, sum = 0, weighted = 0;
  for (std::size_t y = 0; y < rows; ++y) {
    if (y == 0 || repeats[y] == 0) LineSums(lines + y * line_bytes, line_bytes, sum, weighted);
    b += line_bytes * a + weighted;
    a += sum;
    // Taken modulo only now and then: far from overflowing (a line's bytes
    // add less than 2^57 to b while a is below 2^33), divisions are not
    // worth a line each.
    if (a >= 1ull << 32 || b >= 1ull << 62) {
      a %= kAdlerBase;
      b %= kAdlerBase;
    }
  }
  a %= kAdlerBase;
  b %= kAdlerBase;
  return static_cast<std::uint32_t>(b << 16 | a);
}

// The symbols of the block and how often each turns up.
struct Symbols {
  std::vector<std::uint32_t> list;
  std::array<std::uint32_t, kLitLenSymbols> litlen{};
  std::array<std::uint32_t, kDistSymbols> dist{};

  void Literal(std::uint8_t byte) {
    list.push_back(byte);
    ++litlen[byte];
  }
  // A copy of `length` bytes from `distance` back, in pieces deflate can say.
  void Copy(std::size_t length, std::size_t distance, const CodeTables& codes) {
    while (length > 0) {
      std::size_t piece = std::min<std::size_t>(length, kMaxMatch);
      if (length - piece > 0 && length - piece < static_cast<std::size_t>(kMinMatch)) piece = length - kMinMatch;
      list.push_back(kCopy | static_cast<std::uint32_t>(piece) << 16 | static_cast<std::uint32_t>(distance));
      ++litlen[257 + codes.length[piece]];
      ++dist[codes.Distance(static_cast<std::uint32_t>(distance))];
      length -= piece;
    }
  }
};

// Where each 3 bytes last began a literal or a copy, by a hash of them: the
// strings found again elsewhere (a block character's pattern a few lines
// up, a glyph a few cells to the left).
class RecentStrings {
 public:
  RecentStrings() { Clear(); }
  void Clear() { std::fill(std::begin(at_), std::end(at_), 0u); }
  // The last place `p` began, plus one (0: none); it is now `i`.
  std::uint32_t Swap(const std::uint8_t* p, std::size_t i) {
    const std::uint32_t three = static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    std::uint32_t& slot = at_[(three * 2654435761u) >> (32 - kBits)];
    const std::uint32_t last = slot;
    slot = static_cast<std::uint32_t>(i + 1);
    return last;
  }

 private:
  static constexpr int kBits = 12;
  std::uint32_t at_[1 << kBits];
};

void FindSymbols(const std::uint8_t* data, std::size_t line_bytes, std::size_t rows, const std::uint8_t* repeats,
                 Symbols& symbols) {
  const CodeTables& codes = Codes();
  thread_local RecentStrings recent;
  recent.Clear();
  const bool up = line_bytes <= kWindow;
  const std::size_t size = line_bytes * rows;
  std::size_t i = 0;
  for (std::size_t y = 0; y < rows; ++y) {
    const std::size_t end = (y + 1) * line_bytes;
    if (y > 0 && repeats[y] != 0 && up && line_bytes >= static_cast<std::size_t>(kMinMatch) && i == y * line_bytes) {
      symbols.Copy(line_bytes, line_bytes, codes);
      i = end;
      continue;
    }
    // A copy may run on past the line's end (into a repeat, or a run).
    while (i < end) {
      const std::size_t limit = std::min<std::size_t>(kMaxMatch, size - i);
      // The run first (its distance takes no extra bits), then the line
      // above, each only where the one before is not as long as a copy
      // can be; then, for a short one, the last place these bytes began.
      const std::uint8_t c = data[i];
      std::size_t length = 0, distance = 0;
      if (i >= 1 && data[i - 1] == c) {
        length = Agree(data + i, data + i - 1, limit);
        distance = 1;
      }
      if (up && i >= line_bytes && length < limit && data[i - line_bytes] == c) {
        const std::size_t above = Agree(data + i, data + i - line_bytes, limit);
        if (above > length) {
          length = above;
          distance = line_bytes;
        }
      }
      if (length < kTryBelow && limit >= static_cast<std::size_t>(kMinMatch)) {
        const std::uint32_t last = recent.Swap(data + i, i);
        if (last != 0 && i - (last - 1) <= kWindow) {
          const std::size_t from = last - 1;
          const std::size_t found = data[from] == c ? Agree(data + i, data + from, limit) : 0;
          // A far copy of a few bytes takes more bits than its bytes would.
          const std::size_t worth = i - from <= kNearCopy ? static_cast<std::size_t>(kMinMatch) : kFarCopyMin;
          if (found > length && found >= worth) {
            length = found;
            distance = i - from;
          }
        }
      }
      if (length >= static_cast<std::size_t>(kMinMatch)) {
        symbols.Copy(length, distance, codes);
        i += length;
      } else {
        symbols.Literal(c);
        ++i;
      }
    }
  }
}

void AtLeastTwo(std::uint32_t* freq, int count) {
  int used = static_cast<int>(std::count_if(freq, freq + count, [](std::uint32_t f) { return f != 0; }));
  for (int s = 0; used < 2; ++s)
    if (freq[s] == 0) {
      freq[s] = 1;
      ++used;
    }
}

// The code lengths of both codes, as deflate sends them: runs of a length
// (16: the last 3 to 6 more times; 17, 18: 3 to 10, 11 to 138 zeros),
// each with its extra bits in the bits above 8.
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

// A block's two codes: each symbol's length and its bits as sent.
struct HuffmanCodes {
  std::array<std::uint8_t, kFixedLitLenSymbols> litlen_lengths{};
  std::array<std::uint16_t, kFixedLitLenSymbols> litlen_codes{};
  std::array<std::uint8_t, kDistSymbols> dist_lengths{};
  std::array<std::uint16_t, kDistSymbols> dist_codes{};
};

// Deflate's fixed codes: 8 bits for bytes 0-143, 9 for the others, 7 for
// the end and the short lengths, 8 for the rest; 5 for every distance.
const HuffmanCodes& FixedCodes() {
  static const HuffmanCodes fixed = [] {
    HuffmanCodes c;
    for (int s = 0; s < kFixedLitLenSymbols; ++s)
      c.litlen_lengths[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    c.dist_lengths.fill(5);
    CanonicalCodes(c.litlen_lengths.data(), kFixedLitLenSymbols, c.litlen_codes.data());
    CanonicalCodes(c.dist_lengths.data(), kDistSymbols, c.dist_codes.data());
    return c;
  }();
  return fixed;
}

void PutSymbols(BitWriter& bits, const std::vector<std::uint32_t>& list, const HuffmanCodes& c) {
  const CodeTables& codes = Codes();
  for (const std::uint32_t s : list) {
    if ((s & kCopy) == 0) {
      bits.Put(c.litlen_codes[s], c.litlen_lengths[s]);
      continue;
    }
    const std::uint32_t length = s >> 16 & 0x1FF, distance = s & 0xFFFF;
    const std::size_t lc = codes.length[length];
    bits.Put(c.litlen_codes[257 + lc], c.litlen_lengths[257 + lc]);
    bits.Put(length - kLengthBase[lc], kLengthExtra[lc]);
    const std::size_t dc = static_cast<std::size_t>(codes.Distance(distance));
    bits.Put(c.dist_codes[dc], c.dist_lengths[dc]);
    bits.Put(distance - kDistBase[dc], kDistExtra[dc]);
  }
  bits.Put(c.litlen_codes[kEndOfBlock], c.litlen_lengths[kEndOfBlock]);
}

}  // namespace

void AppendScanlineZlib(const std::uint8_t* lines, std::size_t line_bytes, std::size_t rows,
                        const std::uint8_t* repeats, std::string& out) {
  thread_local Symbols symbols;
  thread_local std::vector<std::uint8_t> packed;
  if (symbols.list.capacity() == 0) {
    // Room for a whole new screen's symbols and bits, made and touched the
    // first time (before the show), not on the first new screen.
    symbols.list.resize(kFirstRoom);
    packed.resize(kFirstRoom * 2);
  }
  symbols.list.clear();
  symbols.litlen.fill(0);
  symbols.dist.fill(0);
  FindSymbols(lines, line_bytes, rows, repeats, symbols);
  symbols.litlen[kEndOfBlock] = 1;

  // The block's own codes. Each needs two symbols at least (inflaters
  // refuse a code that leaves some bit patterns unused).
  std::array<std::uint32_t, kLitLenSymbols> litlen_freq = symbols.litlen;
  std::array<std::uint32_t, kDistSymbols> dist_freq = symbols.dist;
  AtLeastTwo(litlen_freq.data(), kLitLenSymbols);
  AtLeastTwo(dist_freq.data(), kDistSymbols);
  HuffmanCodes own;
  CodeLengths(litlen_freq.data(), kLitLenSymbols, 15, own.litlen_lengths.data());
  CodeLengths(dist_freq.data(), kDistSymbols, 15, own.dist_lengths.data());
  CanonicalCodes(own.litlen_lengths.data(), kFixedLitLenSymbols, own.litlen_codes.data());
  CanonicalCodes(own.dist_lengths.data(), kDistSymbols, own.dist_codes.data());

  int litlen_count = kLitLenSymbols, dist_count = kDistSymbols;
  while (litlen_count > 257 && own.litlen_lengths[static_cast<std::size_t>(litlen_count - 1)] == 0) --litlen_count;
  while (dist_count > 1 && own.dist_lengths[static_cast<std::size_t>(dist_count - 1)] == 0) --dist_count;
  // Both codes' lengths, one after the other, as one sequence.
  std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> sent{};
  std::copy_n(own.litlen_lengths.begin(), litlen_count, sent.begin());
  std::copy_n(own.dist_lengths.begin(), dist_count, sent.begin() + litlen_count);
  std::array<std::uint16_t, kLitLenSymbols + kDistSymbols> runs{};
  std::array<std::uint32_t, kCodeLengthSymbols> run_freq{};
  const int run_count = RunLengths(sent.data(), litlen_count + dist_count, runs.data(), run_freq.data());
  std::array<std::uint8_t, kCodeLengthSymbols> run_lengths{};
  std::array<std::uint16_t, kCodeLengthSymbols> run_codes{};
  AtLeastTwo(run_freq.data(), kCodeLengthSymbols);
  CodeLengths(run_freq.data(), kCodeLengthSymbols, 7, run_lengths.data());
  CanonicalCodes(run_lengths.data(), kCodeLengthSymbols, run_codes.data());
  int order_count = kCodeLengthSymbols;
  while (order_count > 4 && run_lengths[kCodeLengthOrder[static_cast<std::size_t>(order_count - 1)]] == 0)
    --order_count;

  // A small rectangle's few symbols take fewer bits in deflate's fixed
  // codes than its own codes take to describe.
  static constexpr std::array<int, 3> kRunExtra = {2, 3, 7};
  const HuffmanCodes& fixed = FixedCodes();
  std::uint64_t own_bits = 14 + 3 * static_cast<std::uint64_t>(order_count), fixed_bits = 0;
  for (int k = 0; k < run_count; ++k) {
    const int r = runs[static_cast<std::size_t>(k)] & 0xFF;
    own_bits += run_lengths[static_cast<std::size_t>(r)] + (r >= 16 ? kRunExtra[static_cast<std::size_t>(r - 16)] : 0);
  }
  for (int k = 0; k < kLitLenSymbols; ++k) {
    own_bits += static_cast<std::uint64_t>(symbols.litlen[static_cast<std::size_t>(k)]) *
                own.litlen_lengths[static_cast<std::size_t>(k)];
    fixed_bits += static_cast<std::uint64_t>(symbols.litlen[static_cast<std::size_t>(k)]) *
                  fixed.litlen_lengths[static_cast<std::size_t>(k)];
  }
  for (int k = 0; k < kDistSymbols; ++k) {
    own_bits += static_cast<std::uint64_t>(symbols.dist[static_cast<std::size_t>(k)]) *
                own.dist_lengths[static_cast<std::size_t>(k)];
    fixed_bits += static_cast<std::uint64_t>(symbols.dist[static_cast<std::size_t>(k)]) * 5;
  }
  const bool use_fixed = fixed_bits <= own_bits;

  out += '\x78';  // deflate, a 32K window
  out += '\x01';  // the quick level; the check makes the pair a multiple of 31
  const std::size_t room = symbols.list.size() * 6 + 512;  // the codes' lengths take under 400 bytes
  if (packed.size() < room) packed.resize(room);
  BitWriter bits(packed.data());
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
  PutSymbols(bits, symbols.list, use_fixed ? fixed : own);
  out.append(reinterpret_cast<const char*>(packed.data()), bits.Finish());

  const std::uint32_t adler = Adler32(lines, line_bytes, rows, repeats);
  const char check[4] = {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
                         static_cast<char>(adler)};
  out.append(check, 4);
}

}  // namespace vif
