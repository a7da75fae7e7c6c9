#include "encode/deflate_blocks.h"

#include <algorithm>

namespace vif::deflate {

// Bits into bytes, the first bit in the low bit, into room made beforehand.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* to) : to_(to) {}
  // `count` bits, at most 32, none set above them.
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
  // The bits so far written out, the last byte's unused bits 0.
  void Flush() {
    for (; filled_ > 0; filled_ -= 8, acc_ >>= 8) *to_++ = static_cast<std::uint8_t>(acc_);
    filled_ = 0;
  }
  // Bytes as they are, from the next whole byte on.
  void Bytes(const std::uint8_t* bytes, std::size_t n) {
    Flush();
    if (n == 0) return;  // (an empty span's bytes may be no pointer at all)
    std::memcpy(to_, bytes, n);
    to_ += n;
  }

 private:
  std::uint8_t* to_;
  std::uint64_t acc_ = 0;
  int filled_ = 0;
};

namespace {

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes a stored block's piece holds, and the pieces `size` bytes
// take (one at least: an empty block too has a length).
constexpr std::size_t kStoredPiece = 65535;
std::size_t StoredPieces(std::size_t size) { return std::max<std::size_t>(1, (size + kStoredPiece - 1) / kStoredPiece); }
// The order the code lengths' own code lengths are sent in.
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
// The extra bits of the code lengths' runs: 16 (the last again), 17, 18 (zeros).
constexpr std::array<int, 3> kRunExtra = {2, 3, 7};

// The symbols to give a code (those used, and the first unused ones where
// fewer than two are), least frequent first, ties by symbol, into
// `symbol`; their frequencies, in that order, into `weight`. How many.
int ByFrequency(const std::uint32_t* freq_in, int count, std::uint16_t* symbol, std::uint32_t* weight) {
  std::array<std::uint32_t, kLitLenSymbols> freq{};
  std::copy_n(freq_in, count, freq.begin());
  int used = static_cast<int>(std::count_if(freq.begin(), freq.begin() + count, [](std::uint32_t f) { return f != 0; }));
  for (int s = 0; s < count && used < 2; ++s)
    if (freq[static_cast<std::size_t>(s)] == 0) {
      freq[static_cast<std::size_t>(s)] = 1;
      ++used;
    }
  int n = 0;
  for (int s = 0; s < count; ++s)
    if (freq[static_cast<std::size_t>(s)] != 0) symbol[n++] = static_cast<std::uint16_t>(s);
  std::sort(symbol, symbol + n, [&](std::uint16_t a, std::uint16_t b) {
    return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
  });
  for (int i = 0; i < n; ++i) weight[i] = freq[symbol[i]];
  return n;
}

// The depth in a Huffman tree of each of `n` (two or more) leaves of
// ascending weights `key`, in place, by the minimum-redundancy method of
// Moffat and Katajainen: first the tree's inner nodes' weights, then their
// depths, then the leaves'.
void LeafDepths(std::uint32_t* key, int n) {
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
}

// How many of `n` leaves at `depths` take each length once none is longer
// than `max_bits`: the deeper ones put at the limit, then the code's Kraft
// sum brought back to one, each step moving a leaf from the deepest length
// below the limit one down, beside one taken from the limit.
std::array<int, 33> LimitedLengths(const std::uint32_t* depths, int n, int max_bits) {
  std::array<int, 33> per_length{};
  for (int i = 0; i < n; ++i) ++per_length[std::min<std::uint32_t>(depths[i], 32)];
  for (int l = max_bits + 1; l <= 32; ++l) {
    per_length[static_cast<std::size_t>(max_bits)] += per_length[static_cast<std::size_t>(l)];
    per_length[static_cast<std::size_t>(l)] = 0;
  }
  std::uint32_t kraft = 0;
  for (int l = 1; l <= max_bits; ++l)
    kraft += static_cast<std::uint32_t>(per_length[static_cast<std::size_t>(l)]) << (max_bits - l);
  while (kraft > (1u << max_bits)) {
    --per_length[static_cast<std::size_t>(max_bits)];
    for (int l = max_bits - 1; l > 0; --l)
      if (per_length[static_cast<std::size_t>(l)] != 0) {
        --per_length[static_cast<std::size_t>(l)];
        per_length[static_cast<std::size_t>(l + 1)] += 2;
        break;
      }
    --kraft;
  }
  return per_length;
}

// Canonical codes from lengths, bit-reversed: deflate sends a code's top
// bit first into the stream's low bits.
void CanonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  std::array<std::uint16_t, 16> per_length{}, next{};
  for (int s = 0; s < count; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  std::uint16_t code = 0;
  for (std::size_t l = 1; l < 16; ++l) {
    code = static_cast<std::uint16_t>((code + per_length[l - 1]) << 1);
    next[l] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    std::uint32_t c = next[static_cast<std::size_t>(l)]++, reversed = 0;
    for (int b = 0; b < l; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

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

// The code lengths of both codes as deflate sends them: runs of a length
// (16: the last 3 to 6 more times; 17, 18: 3 to 10, 11 to 138 zeros), each
// with its extra bits in the bits from 8, counted in `freq`. How many.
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

void PutSymbols(BitWriter& bits, std::span<const std::uint32_t> symbols, const HuffmanCodes& c) {
  for (const std::uint32_t s : symbols) {
    if ((s & kCopy) == 0) {
      bits.Put(c.litlen_codes[s], c.litlen_lengths[s]);
      continue;
    }
    const std::uint32_t length = CopyLength(s), distance = CopyDistance(s);
    const std::size_t lc = kCodes.Length(length);
    bits.Put(c.litlen_codes[257 + lc], c.litlen_lengths[257 + lc]);
    bits.Put(length - kLengthBase[lc], kLengthExtra[lc]);
    const std::size_t dc = kCodes.Distance(distance);
    bits.Put(c.dist_codes[dc], c.dist_lengths[dc]);
    bits.Put(distance - kDistBase[dc], kDistExtra[dc]);
  }
  bits.Put(c.litlen_codes[kEndOfBlock], c.litlen_lengths[kEndOfBlock]);
}

// The bits the symbols counted take in the codes of `lengths`, their
// lengths' and distances' extra bits not included.
std::uint64_t CodedBits(const SymbolCounts& counts, const std::uint8_t* litlen_lengths,
                        const std::uint8_t* dist_lengths) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kLitLenSymbols; ++k) bits += std::uint64_t{counts.litlen[k]} * litlen_lengths[k];
  for (std::size_t k = 0; k < kDistSymbols; ++k) bits += std::uint64_t{counts.dist[k]} * dist_lengths[k];
  return bits;
}

std::uint64_t ExtraBits(const SymbolCounts& counts) {
  std::uint64_t bits = 0;
  for (std::size_t k = 257; k < kLitLenSymbols; ++k) bits += std::uint64_t{counts.litlen[k]} * kLengthExtra[k - 257];
  for (std::size_t k = 0; k < kDistSymbols; ++k) bits += std::uint64_t{counts.dist[k]} * kDistExtra[k];
  return bits;
}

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

// Adler-32's two sums, taken modulo only now and then: far from
// overflowing (a line's bytes add less than 2^57 to b while a is below
// 2^33), divisions are not worth a line each.
struct AdlerSums {
  std::uint64_t a = 1, b = 0;
  void Add(std::uint64_t sum, std::uint64_t weighted, std::size_t n) {
    b += n * a + weighted;
    a += sum;
    if (a >= 1ull << 32 || b >= 1ull << 62) {
      a %= kAdlerBase;
      b %= kAdlerBase;
    }
  }
  std::uint32_t Value() const { return static_cast<std::uint32_t>((b % kAdlerBase) << 16 | (a % kAdlerBase)); }
};

}  // namespace

void CodeLengths(const std::uint32_t* freq, int count, int max_bits, std::uint8_t* lengths) {
  std::array<std::uint16_t, kLitLenSymbols> symbol{};
  std::array<std::uint32_t, kLitLenSymbols> key{};
  std::fill(lengths, lengths + count, std::uint8_t{0});
  const int n = ByFrequency(freq, count, symbol.data(), key.data());
  if (n < 2) {
    if (n == 1) lengths[symbol[0]] = 1;
    return;
  }
  LeafDepths(key.data(), n);
  const std::array<int, 33> per_length = LimitedLengths(key.data(), n, max_bits);
  // The most frequent symbols take the shortest codes.
  int i = n - 1;
  for (int l = 1; l <= max_bits; ++l)
    for (int k = per_length[static_cast<std::size_t>(l)]; k > 0; --k)
      lengths[symbol[static_cast<std::size_t>(i--)]] = static_cast<std::uint8_t>(l);
}

Block::Block(const SymbolCounts& counts) { Choose(counts, false); }

Block::Block(const SymbolCounts& counts, std::span<const std::uint8_t> stored) : stored_(stored) {
  Choose(counts, true);
}

std::uint64_t Block::MakeOwnCodes(const SymbolCounts& counts) {
  CodeLengths(counts.litlen.data(), kLitLenSymbols, kMaxBits, own_.litlen_lengths.data());
  CodeLengths(counts.dist.data(), kDistSymbols, kMaxBits, own_.dist_lengths.data());
  CanonicalCodes(own_.litlen_lengths.data(), kFixedLitLenSymbols, own_.litlen_codes.data());
  CanonicalCodes(own_.dist_lengths.data(), kDistSymbols, own_.dist_codes.data());

  // Both codes' lengths, the unused ones at their ends left out, as one
  // sequence, sent in runs in a code of their own.
  litlen_count_ = kLitLenSymbols;
  dist_count_ = kDistSymbols;
  while (litlen_count_ > 257 && own_.litlen_lengths[static_cast<std::size_t>(litlen_count_ - 1)] == 0) --litlen_count_;
  while (dist_count_ > 1 && own_.dist_lengths[static_cast<std::size_t>(dist_count_ - 1)] == 0) --dist_count_;
  std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> sent{};
  std::copy_n(own_.litlen_lengths.begin(), litlen_count_, sent.begin());
  std::copy_n(own_.dist_lengths.begin(), dist_count_, sent.begin() + litlen_count_);
  std::array<std::uint32_t, kCodeLengthSymbols> run_freq{};
  run_count_ = RunLengths(sent.data(), litlen_count_ + dist_count_, runs_.data(), run_freq.data());
  CodeLengths(run_freq.data(), kCodeLengthSymbols, kMaxCodeLengthBits, run_lengths_.data());
  CanonicalCodes(run_lengths_.data(), kCodeLengthSymbols, run_codes_.data());
  order_count_ = kCodeLengthSymbols;
  while (order_count_ > 4 && run_lengths_[kCodeLengthOrder[static_cast<std::size_t>(order_count_ - 1)]] == 0)
    --order_count_;

  // The three counts, the code lengths' code lengths, the runs.
  std::uint64_t header_bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(order_count_);
  for (int k = 0; k < run_count_; ++k) {
    const int r = runs_[static_cast<std::size_t>(k)] & 0xFF;
    header_bits += run_lengths_[static_cast<std::size_t>(r)] + (r >= 16 ? kRunExtra[static_cast<std::size_t>(r - 16)] : 0);
  }
  return header_bits;
}

void Block::Choose(const SymbolCounts& symbol_counts, bool may_store) {
  SymbolCounts counts = symbol_counts;
  counts.litlen[kEndOfBlock] = 1;
  // A small rectangle's few symbols take fewer bits in deflate's fixed
  // codes than its own codes take to describe; bytes that repeat little
  // take fewer stored, in pieces each behind its 3 header bits (padded to
  // a byte) and its length and the length's complement.
  const std::uint64_t extra_bits = ExtraBits(counts);
  const std::uint64_t header_bits = MakeOwnCodes(counts);
  const std::uint64_t own_bits =
      3 + header_bits + extra_bits + CodedBits(counts, own_.litlen_lengths.data(), own_.dist_lengths.data());
  const HuffmanCodes& fixed = FixedCodes();
  const std::uint64_t fixed_bits =
      3 + extra_bits + CodedBits(counts, fixed.litlen_lengths.data(), fixed.dist_lengths.data());
  const std::uint64_t stored_bits = 8 * (std::uint64_t{stored_.size()} + 5 * StoredPieces(stored_.size()));
  if (may_store && stored_bits < std::min(own_bits, fixed_bits)) {
    form_ = Form::kStored;
    bits_ = stored_bits;
  } else {
    form_ = fixed_bits <= own_bits ? Form::kFixed : Form::kOwn;
    bits_ = std::min(own_bits, fixed_bits);
  }
}

void Block::Write(std::span<const std::uint32_t> symbols, std::uint8_t* to) const {
  BitWriter bits(to);
  switch (form_) {
    case Form::kStored: WriteStored(bits); return;
    case Form::kFixed: bits.Put(1 | 1 << 1, 3); break;  // the last block, fixed codes
    case Form::kOwn:
      bits.Put(1 | 2 << 1, 3);  // the last block, its own codes
      WriteOwnCodes(bits);
      break;
  }
  PutSymbols(bits, symbols, form_ == Form::kFixed ? FixedCodes() : own_);
  bits.Flush();
}

void Block::WriteOwnCodes(BitWriter& bits) const {
  bits.Put(static_cast<std::uint32_t>(litlen_count_ - 257), 5);
  bits.Put(static_cast<std::uint32_t>(dist_count_ - 1), 5);
  bits.Put(static_cast<std::uint32_t>(order_count_ - 4), 4);
  for (int k = 0; k < order_count_; ++k) bits.Put(run_lengths_[kCodeLengthOrder[static_cast<std::size_t>(k)]], 3);
  for (int k = 0; k < run_count_; ++k) {
    const int r = runs_[static_cast<std::size_t>(k)] & 0xFF;
    bits.Put(run_codes_[static_cast<std::size_t>(r)], run_lengths_[static_cast<std::size_t>(r)]);
    if (r >= 16) bits.Put(runs_[static_cast<std::size_t>(k)] >> 8, kRunExtra[static_cast<std::size_t>(r - 16)]);
  }
}

void Block::WriteStored(BitWriter& bits) const {
  const std::size_t pieces = StoredPieces(stored_.size());
  for (std::size_t at = 0, k = 0; k < pieces; ++k) {
    const std::size_t n = std::min(kStoredPiece, stored_.size() - at);
    bits.Put(k + 1 == pieces ? 1 : 0, 3);  // the last piece is the last block
    bits.Flush();
    bits.Put(static_cast<std::uint32_t>(n), 16);
    bits.Put(static_cast<std::uint32_t>(~n & 0xFFFF), 16);
    bits.Bytes(stored_.data() + at, n);
    at += n;
  }
}

std::uint32_t Adler32(const std::uint8_t* lines, std::size_t line_bytes, std::size_t rows, const std::uint8_t* repeats) {
  AdlerSums sums;
  std::uint64_t sum = 0, weighted = 0;
  for (std::size_t y = 0; y < rows; ++y) {
    if (y == 0 || repeats[y] == 0) LineSums(lines + y * line_bytes, line_bytes, sum, weighted);
    sums.Add(sum, weighted, line_bytes);
  }
  return sums.Value();
}

std::uint32_t Adler32(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kLine = 1 << 16;  // bytes summed at once, far from overflowing
  AdlerSums sums;
  for (std::size_t at = 0; at < size; at += kLine) {
    const std::size_t n = std::min(kLine, size - at);
    std::uint64_t sum = 0, weighted = 0;
    LineSums(bytes + at, n, sum, weighted);
    sums.Add(sum, weighted, n);
  }
  return sums.Value();
}

void WriteZlib(ZlibLevel level, const Block& block, std::span<const std::uint32_t> symbols, std::uint32_t adler,
               std::uint8_t* to) {
  to[0] = 0x78;  // deflate, a 32 KiB window
  to[1] = static_cast<std::uint8_t>(level);  // with the check bits that make the pair a multiple of 31
  block.Write(symbols, to + 2);
  std::uint8_t* check = to + 2 + block.Bytes();
  for (int k = 0; k < 4; ++k) check[k] = static_cast<std::uint8_t>(adler >> (24 - 8 * k));
}

}  // namespace vif::deflate
