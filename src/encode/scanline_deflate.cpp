#include "encode/scanline_deflate.h"

#include <algorithm>
#include <array>
#include <vector>

#include "encode/deflate_blocks.h"

namespace vif {

namespace {

using deflate::kMaxMatch;
using deflate::kMinMatch;
using deflate::kWindow;

// A copy found by its bytes' hash: tried where the run and the line above
// give less than kTryBelow bytes; at most kNearCopy back any length is worth
// a copy, farther only kFarCopyMin bytes or more (the distance's extra bits
// cost more than a few bytes of a flat picture do as literals). Chosen on
// the show's pictures, whole and in the rectangles that change.
constexpr std::size_t kTryBelow = 16, kNearCopy = 256, kFarCopyMin = 5;
constexpr std::size_t kFirstRoom = 16384;  // symbols: a new screen of the show takes under 8000

// The symbols of the block and how often each turns up.
struct Symbols {
  std::vector<std::uint32_t> list;
  deflate::SymbolCounts counts;

  void Literal(std::uint8_t byte) {
    list.push_back(byte);
    counts.Literal(byte);
  }
  // A copy of `length` bytes from `distance` back, in pieces deflate can say.
  void Copy(std::size_t length, std::size_t distance) {
    while (length > 0) {
      std::size_t piece = std::min<std::size_t>(length, kMaxMatch);
      if (length - piece > 0 && length - piece < static_cast<std::size_t>(kMinMatch)) piece = length - kMinMatch;
      list.push_back(deflate::CopySymbol(piece, distance));
      counts.Copy(static_cast<std::uint32_t>(piece), static_cast<std::uint32_t>(distance));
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

struct Found {
  std::size_t length = 0, distance = 0;
};

// A copy of the last place the bytes at `i` began, where that is longer
// than `best` and worth its bits.
void TryRecent(const std::uint8_t* data, std::size_t i, std::size_t limit, RecentStrings& recent, Found& best) {
  const std::uint32_t last = recent.Swap(data + i, i);
  if (last == 0 || i - (last - 1) > kWindow) return;
  const std::size_t from = last - 1;
  const std::size_t found = data[from] == data[i] ? deflate::Agree(data + i, data + from, limit) : 0;
  // A far copy of a few bytes takes more bits than its bytes would.
  const std::size_t worth = i - from <= kNearCopy ? static_cast<std::size_t>(kMinMatch) : kFarCopyMin;
  if (found > best.length && found >= worth) best = {found, i - from};
}

// The copy to take at `i`, of at most `limit` bytes (none: shorter than a
// copy can be). The run first (its distance takes no extra bits), then,
// where `up`, the line above, each only where the one before is not as
// long as a copy can be; then, for a short one, the last place these bytes
// began.
Found CopyAt(const std::uint8_t* data, std::size_t i, std::size_t limit, std::size_t line_bytes, bool up,
             RecentStrings& recent) {
  const std::uint8_t c = data[i];
  Found best;
  if (i >= 1 && data[i - 1] == c) best = {deflate::Agree(data + i, data + i - 1, limit), 1};
  if (up && i >= line_bytes && best.length < limit && data[i - line_bytes] == c) {
    const std::size_t above = deflate::Agree(data + i, data + i - line_bytes, limit);
    if (above > best.length) best = {above, line_bytes};
  }
  if (best.length < kTryBelow && limit >= static_cast<std::size_t>(kMinMatch)) TryRecent(data, i, limit, recent, best);
  return best;
}

void FindSymbols(const std::uint8_t* data, std::size_t line_bytes, std::size_t rows, const std::uint8_t* repeats,
                 Symbols& symbols) {
  thread_local RecentStrings recent;
  recent.Clear();
  const bool up = line_bytes <= kWindow;
  const std::size_t size = line_bytes * rows;
  std::size_t i = 0;
  for (std::size_t y = 0; y < rows; ++y) {
    const std::size_t end = (y + 1) * line_bytes;
    if (y > 0 && repeats[y] != 0 && up && line_bytes >= static_cast<std::size_t>(kMinMatch) && i == y * line_bytes) {
      symbols.Copy(line_bytes, line_bytes);
      i = end;
      continue;
    }
    // A copy may run on past the line's end (into a repeat, or a run).
    while (i < end) {
      const Found copy = CopyAt(data, i, std::min<std::size_t>(kMaxMatch, size - i), line_bytes, up, recent);
      if (copy.length >= static_cast<std::size_t>(kMinMatch)) {
        symbols.Copy(copy.length, copy.distance);
        i += copy.length;
      } else {
        symbols.Literal(data[i]);
        ++i;
      }
    }
  }
}

}  // namespace

void AppendScanlineZlib(const std::uint8_t* lines, std::size_t line_bytes, std::size_t rows,
                        const std::uint8_t* repeats, std::string& out) {
  thread_local Symbols symbols;
  if (symbols.list.capacity() == 0) {
    // Room for a whole new screen's symbols, made and touched the first
    // time (before the show), not on the first new screen.
    symbols.list.resize(kFirstRoom);
  }
  symbols.list.clear();
  symbols.counts.Clear();
  FindSymbols(lines, line_bytes, rows, repeats, symbols);
  const deflate::Block block(symbols.counts);
  const std::size_t at = out.size();
  out.resize(at + deflate::ZlibBytes(block));
  deflate::WriteZlib(deflate::ZlibLevel::kFastest, block, symbols.list,
                     deflate::Adler32(lines, line_bytes, rows, repeats), reinterpret_cast<std::uint8_t*>(out.data() + at));
}

}  // namespace vif
