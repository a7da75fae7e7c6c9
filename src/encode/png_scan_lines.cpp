#include "encode/png_scan_lines.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "encode/deflate_blocks.h"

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
// Deflate (RFC 1951) in one block, inside a zlib stream (RFC 1950): the
// copies are found here, the block written by deflate_blocks.h.

using deflate::kDistSymbols;
using deflate::kLitLenSymbols;
using deflate::kMaxMatch;
using deflate::kMinMatch;
using deflate::kWindow;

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

// The prices of the codes that `counts` make; a symbol not yet used is
// priced as a long code.
void PricesOf(const deflate::SymbolCounts& counts, Prices& prices) {
  std::array<std::uint8_t, kLitLenSymbols> litlen_lengths{};
  std::array<std::uint8_t, kDistSymbols> dist_lengths{};
  deflate::CodeLengths(counts.litlen.data(), kLitLenSymbols, deflate::kMaxBits, litlen_lengths.data());
  deflate::CodeLengths(counts.dist.data(), kDistSymbols, deflate::kMaxBits, dist_lengths.data());
  constexpr std::uint32_t kUnused = 14;
  auto bits = [](std::uint8_t l) { return l == 0 ? kUnused : l; };
  for (std::size_t b = 0; b < 256; ++b) prices.literal[b] = bits(litlen_lengths[b]);
  for (std::size_t l = kMinMatch; l <= kMaxMatch; ++l) {
    const std::size_t lc = deflate::kCodes.Length(static_cast<std::uint32_t>(l));
    prices.length[l] = bits(litlen_lengths[257 + lc]) + deflate::kLengthExtra[lc];
  }
  for (std::size_t d = 0; d < kDistSymbols; ++d) prices.distance[d] = bits(dist_lengths[d]) + deflate::kDistExtra[d];
}

// How often each symbol turns up among `tokens`, the end of the block counted.
void CountSymbols(const std::vector<std::uint32_t>& tokens, deflate::SymbolCounts& counts) {
  counts.Clear();
  for (const std::uint32_t t : tokens) counts.Add(t);
  counts.litlen[deflate::kEndOfBlock] = 1;
}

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

// The copies that begin at a place of `n` bytes at `d`, each found longer
// than those found before it.
class CopyFinder {
 public:
  CopyFinder(const std::uint8_t* d, std::size_t n, std::size_t line_bytes, const Effort& effort, const Chains& short_chains,
             const Chains& long_chains)
      : d_(d), n_(n), line_bytes_(line_bytes), effort_(effort), short_chains_(short_chains), long_chains_(long_chains) {}

  // Those at `i`, into found(): for each length, the nearest copy that
  // reaches it, nearest first. How many.
  int At(std::size_t i) {
    i_ = i;
    limit_ = std::min<std::size_t>(kMaxMatch, n_ - i);
    count_ = 0;
    best_ = 0;
    if (limit_ >= static_cast<std::size_t>(kMinMatch)) {
      // The run and the line above first: the commonest copies of a
      // picture, whatever the chains hold.
      if (i >= 1) Consider(1);
      if (line_bytes_ > 1 && line_bytes_ <= kWindow && i >= line_bytes_ && best_ < limit_) Consider(line_bytes_);
      if (i + kLongKey <= n_ && best_ < limit_) Walk(long_chains_, LongHash(d_ + i), effort_.long_chain);
      if (i + kShortKey <= n_ && best_ < kLongKey) Walk(short_chains_, ShortHash(d_ + i), effort_.short_chain);
    }
    return KeepNearest();
  }
  std::size_t best() const { return best_; }
  const Copy* found() const { return found_.data(); }

 private:
  void Consider(std::size_t distance) {
    const std::uint8_t* here = d_ + i_;
    // Not longer than the best so far if its last bytes differ.
    if (best_ >= 8) {
      std::uint64_t x, y;
      std::memcpy(&x, here + best_ - 7, 8);
      std::memcpy(&y, here + best_ - 7 - distance, 8);
      if (x != y) return;
    } else if (best_ >= static_cast<std::size_t>(kMinMatch) && here[best_] != here[best_ - distance]) {
      return;
    }
    const std::size_t agree = deflate::Agree(here, here - distance, limit_);
    if (agree > best_ && agree >= static_cast<std::size_t>(kMinMatch)) {
      found_[static_cast<std::size_t>(count_++)] = {static_cast<std::uint16_t>(agree), static_cast<std::uint16_t>(distance)};
      best_ = agree;
    }
  }
  // The places `chains` holds for the hash `h`, newest first, `max_chain`
  // of them at most.
  void Walk(const Chains& chains, std::uint32_t h, int max_chain) {
    int chain = max_chain;
    for (std::int32_t p = chains.head[h]; p >= 0 && chain-- > 0 && best_ < limit_;
         p = chains.previous[static_cast<std::size_t>(p) & (kWindow - 1)]) {
      const std::size_t distance = i_ - static_cast<std::size_t>(p);
      if (distance > kWindow) break;
      Consider(distance);
    }
  }
  // By distance, each kept only if longer than every nearer one.
  int KeepNearest() {
    std::sort(found_.begin(), found_.begin() + count_, [](const Copy& a, const Copy& b) { return a.distance < b.distance; });
    int kept = 0;
    for (int k = 0; k < count_; ++k)
      if (kept == 0 || found_[static_cast<std::size_t>(k)].length > found_[static_cast<std::size_t>(kept - 1)].length)
        found_[static_cast<std::size_t>(kept++)] = found_[static_cast<std::size_t>(k)];
    return kept;
  }

  const std::uint8_t* d_;
  std::size_t n_, line_bytes_;
  const Effort& effort_;
  const Chains& short_chains_;
  const Chains& long_chains_;
  std::size_t i_ = 0, limit_ = 0, best_ = 0;
  int count_ = 0;
  std::array<Copy, kMostCopies> found_{};
};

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
  CopyFinder finder(d, n, line_bytes, effort, short_chains, long_chains);
  for (std::size_t i = 0; i < n; ++i) {
    const int kept = finder.At(i);
    const Copy* found = finder.found();
    const std::size_t best = finder.best();
    first_copy[i] = static_cast<std::uint32_t>(copies.size());
    if (best >= kLongCopy) {
      // Taken whole: the places it covers are not looked at, and only the
      // last of them join the chains (the others hold the bytes copied,
      // which the chains have already).
      copies.push_back(found[kept - 1]);
      copy_count[i] = 1;
      add(i);
      const std::size_t end = i + best;
      for (std::size_t j = i + 1; j < end; ++j) copy_count[j] = kSkipped;
      for (std::size_t j = std::max(i + 1, end - std::min(end, kInsertTail)); j < end; ++j) add(j);
      i = end - 1;
      continue;
    }
    copy_count[i] = static_cast<std::uint8_t>(kept);
    copies.insert(copies.end(), found, found + kept);
    add(i);
  }
}

void PngDeflater::State::Cheapest(const std::uint8_t* d, std::size_t n, const Prices& prices, const Effort& effort,
                                  std::vector<std::uint32_t>& out) {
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
      const std::uint32_t price = here + prices.length[c->length] + prices.distance[deflate::kCodes.Distance(c->distance)];
      if (price < cost[to]) {
        cost[to] = price;
        arrival[to] = deflate::CopySymbol(c->length, c->distance);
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
      const std::uint32_t base = here + prices.distance[deflate::kCodes.Distance(c->distance)];
      auto reach = [&](std::size_t l) {
        const std::uint32_t price = base + prices.length[l];
        if (price < cost[i + l]) {
          cost[i + l] = price;
          arrival[i + l] = deflate::CopySymbol(l, c->distance);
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
    at -= (t & deflate::kCopy) != 0 ? deflate::CopyLength(t) : 1;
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
  deflate::SymbolCounts counts;
  for (std::size_t i = 0; i < n; ++i) ++counts.litlen[d[i]];
  for (std::size_t s = 257; s < kLitLenSymbols; ++s) counts.litlen[s] = static_cast<std::uint32_t>(n / 64 + 1);
  counts.dist.fill(static_cast<std::uint32_t>(n / 64 + 1));
  PricesOf(counts, prices);
  Cheapest(d, n, prices, effort, out);
  for (int pass = 0; pass < effort.passes; ++pass) {
    CountSymbols(out, counts);
    PricesOf(counts, prices);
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
    if ((t & deflate::kCopy) == 0) t = value[t];

  deflate::SymbolCounts counts;
  CountSymbols(s.tokens, counts);
  const deflate::Block block(counts, {filtered, size});
  out.resize(deflate::ZlibBytes(block));
  deflate::WriteZlib(deflate::ZlibLevel::kSmallest, block, s.tokens, deflate::Adler32(filtered, size), out.data());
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
