#include "encode/sixel_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "encode/append_decimal.h"

namespace vif {

namespace {

// A pixel's three bytes as one number, the first in the low byte.
std::uint32_t PixelKey(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
}
std::uint32_t RgbOfKey(std::uint32_t key) { return (key & 0xFF) << 16 | (key & 0xFF00) | key >> 16; }

// Numbers and runs straight into a buffer that has room for them (every
// sixel image is made of many small numbers: registers, counts).
char* PutNumber(char* o, unsigned n) { return PutDecimal(o, n); }
constexpr std::size_t kNumberMax = 10;

// One colour's sixels along a band: runs of a repeated sixel as "!count".
char* PutRun(char* o, char sixel, unsigned count) {
  if (count >= 4) {
    *o++ = '!';
    o = PutNumber(o, count);
    *o++ = sixel;
  } else {
    for (unsigned k = 0; k < count; ++k) *o++ = sixel;
  }
  return o;
}
constexpr std::size_t kRunMax = kNumberMax + 2;

// Where a line's run of one colour starts, and its register.
struct Run {
  std::uint32_t x;
  std::uint8_t reg;
};

// Columns x .. x + width - 1 of a band, where every line keeps its colour:
// the sixel colour register `reg` has there.
struct Piece {
  std::uint32_t x, width;
  std::uint8_t bits, reg;
};

// A line as its runs of one colour: `count` of them, and after them one
// more that starts at the line's width.
struct LineRuns {
  std::vector<Run> run;
  std::size_t count = 0;
};

// What the encoder keeps between calls, so that it does not allocate for
// each strip: a band's lines as runs, its pieces (as found, and by
// register), the bands' text.
struct Scratch {
  std::array<LineRuns, 6> lines;
  std::vector<Piece> pieces, by_register;  // at most six a column
  std::vector<char> body;
};

// Eight pixels of one colour, as three machine words, to follow a run with.
struct Eight {
  std::uint64_t word[3];
  // The first byte of the 24 at `p` that is not this colour's; -1: none.
  int FirstDifference(const std::uint8_t* p) const {
    for (int k = 0; k < 3; ++k) {
      std::uint64_t v;
      std::memcpy(&v, p + k * 8, 8);
      v ^= word[k];
      if (v != 0) {
        if constexpr (std::endian::native == std::endian::little) return k * 8 + std::countr_zero(v) / 8;
        return k * 8 + std::countl_zero(v) / 8;
      }
    }
    return -1;
  }
};
Eight EightOf(const std::uint8_t* p) {
  Eight e;
  if constexpr (std::endian::native == std::endian::little) {
    // Bytes 0, 8 and 16 of the 24 begin with the pixel's first, third and
    // second byte.
    const std::uint64_t k = PixelKey(p);
    e.word[0] = k | k << 24 | k << 48;
    e.word[1] = k >> 16 | k << 8 | k << 32 | k << 56;
    e.word[2] = k >> 8 | k << 16 | k << 40;
  } else {
    std::uint8_t bytes[24];
    for (int k = 0; k < 24; k += 3) std::memcpy(bytes + k, p, 3);
    std::memcpy(e.word, bytes, 24);
  }
  return e;
}

// Runs shorter than this on average: a line of text.
constexpr std::size_t kShortRuns = 24;

// Where the runs of one colour of a line of `w` pixels start, into `run`
// (room for `w`); how many there are. Two ways to the same: following each
// run eight pixels (24 bytes) a step, against its colour repeated, for the
// long runs of most pictures; and, for text, where runs are short and of
// every length (so that a branch on their end is a guess), each pixel
// against the one before without a branch.
//
// RunEnd: where the run that starts at `x` ends.
std::size_t RunEnd(const std::uint8_t* line, std::size_t x, std::size_t w) {
  const std::uint8_t* p = line + x * 3;
  const Eight eight = EightOf(p);
  for (++x; x + 8 <= w; x += 8) {
    const int differs = eight.FirstDifference(line + x * 3);
    if (differs >= 0) return x + static_cast<std::size_t>(differs / 3);
  }
  while (x < w && std::memcmp(line + x * 3, p, 3) == 0) ++x;
  return x;
}
std::size_t FollowRuns(const std::uint8_t* line, std::size_t w, Run* run) {
  std::size_t count = 0;
  for (std::size_t x = 0; x < w; x = RunEnd(line, x, w)) run[count++].x = static_cast<std::uint32_t>(x);
  return count;
}
std::size_t EveryPixel(const std::uint8_t* line, std::size_t w, Run* run) {
  run[0].x = 0;
  std::size_t count = 1;
  std::uint32_t before = PixelKey(line);
  for (std::size_t x = 1; x < w; ++x) {
    std::uint32_t key;
    if (std::endian::native == std::endian::little && x + 1 < w) {
      std::memcpy(&key, line + x * 3, 4);  // the next pixel's first byte too
      key &= 0xFFFFFF;
    } else {
      key = PixelKey(line + x * 3);
    }
    run[count].x = static_cast<std::uint32_t>(x);
    count += key != before;
    before = key;
  }
  return count;
}

// Each run's register (marked `used`); false if the palette has no
// register left. Text is mostly two colours in turn, so the two last are
// at hand.
bool GiveRegisters(const std::uint8_t* line, Run* run, std::size_t count, SixelPalette& palette,
                   std::array<bool, kSixelRegisters>& used) {
  std::uint32_t key = 0xFFFFFFFF, key_before = 0xFFFFFFFF;  // the last run's colour, the one's before
  std::uint8_t reg = 0, reg_before = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t k = PixelKey(line + std::size_t{run[i].x} * 3);
    if (k == key_before) {
      std::swap(reg, reg_before);
    } else {
      const int r = palette.RegisterOf(RgbOfKey(k));
      if (r < 0) return false;
      reg_before = reg;
      reg = static_cast<std::uint8_t>(r);
      used[reg] = true;
    }
    key_before = key;
    key = k;
    run[i].reg = reg;
  }
  return true;
}

// The registers of a band's pieces: which registers it has (`colours` of
// them, in `present`), how many pieces each has, and where each one's
// pieces start once they are grouped by register.
struct BandRegisters {
  std::array<std::uint8_t, kSixelRegisters> present;
  std::array<std::uint32_t, kSixelRegisters> count{}, first;
  int colours = 0;
};

// A band of `kLines` lines (their runs) cut into pieces where any line
// changes colour, and each piece's colours, grouped: a colour's sixel is
// the lines it has. Into `piece`, in order; each register's pieces counted
// in `regs`, and the registers present. How many pieces.
//
// This loop and a line's reading (ReadLine), the encoder's hot paths, stay
// functions of their own: inlined into the band loop, the compiler made the
// three-byte compares at a run's end calls to memcmp, and the whole took
// more instructions and time.
template <int kLines>
[[gnu::noinline]] std::size_t CutBand(const std::array<LineRuns, 6>& runs, std::size_t width, Piece* piece,
                                      BandRegisters& regs) {
  std::size_t pieces = 0;
  auto add = [&](std::uint8_t r, std::uint32_t x, std::uint32_t w, unsigned bits) {
    if (regs.count[r]++ == 0) regs.present[static_cast<std::size_t>(regs.colours++)] = r;
    piece[pieces++] = {x, w, static_cast<std::uint8_t>(bits), r};
  };
  const Run* at[kLines];  // each line's run at the piece
  for (int k = 0; k < kLines; ++k) at[k] = runs[static_cast<std::size_t>(k)].run.data();
  constexpr unsigned kAll = (1u << kLines) - 1;
  for (std::uint32_t x = 0; x < width;) {
    std::uint8_t r[kLines];
    std::uint32_t next = static_cast<std::uint32_t>(width);
    unsigned same = 0;
    // Line by line, written out for each (the compiler keeps them apart).
    [&]<std::size_t... k>(std::index_sequence<k...>) {
      ((at[k] += at[k][1].x == x, r[k] = at[k]->reg, next = std::min(next, at[k][1].x)), ...);
      same = ((static_cast<unsigned>(r[k] == r[0]) << k) | ...);
    }(std::make_index_sequence<kLines>{});
    add(r[0], x, next - x, same);
    for (int k = 1, done = static_cast<int>(same); done != kAll; ++k) {
      if (done >> k & 1) continue;
      unsigned bits = 1u << k;
      for (int j = k + 1; j < kLines; ++j) bits |= static_cast<unsigned>(r[j] == r[k]) << j;
      done |= static_cast<int>(bits);
      add(r[k], x, next - x, bits);
    }
    x = next;
  }
  return pieces;
}

// A band of `lines` lines cut, into the scratch's pieces: each height has
// its own cut, its lines written out. How many pieces.
std::size_t CutBandOf(int lines, Scratch& scratch, std::size_t width, BandRegisters& regs) {
  regs.colours = 0;
  Piece* const piece = scratch.pieces.data();
  switch (lines) {
    case 6: return CutBand<6>(scratch.lines, width, piece, regs);
    case 5: return CutBand<5>(scratch.lines, width, piece, regs);
    case 4: return CutBand<4>(scratch.lines, width, piece, regs);
    case 3: return CutBand<3>(scratch.lines, width, piece, regs);
    case 2: return CutBand<2>(scratch.lines, width, piece, regs);
    default: return CutBand<1>(scratch.lines, width, piece, regs);
  }
}

// What reading the lines carries from one to the next: the line above (a
// line the same as it has its runs again), whether its runs were short (a
// line of text, read pixel by pixel), and the registers the image uses.
struct LineReader {
  const std::uint8_t* above = nullptr;
  bool short_runs = false;
  std::array<bool, kSixelRegisters> used{};
};

// A line of `w` pixels as runs of one colour into `to`, each run's register
// given, and the run after them at the line's end; false if the palette has
// no register left.
[[gnu::noinline]] bool ReadLine(const std::uint8_t* line, std::size_t w, LineRuns& to, SixelPalette& palette,
                                LineReader& reader) {
  to.count = reader.short_runs ? EveryPixel(line, w, to.run.data()) : FollowRuns(line, w, to.run.data());
  if (!GiveRegisters(line, to.run.data(), to.count, palette, reader.used)) return false;
  to.run[to.count] = {static_cast<std::uint32_t>(w), 0};
  reader.short_runs = to.count > w / kShortRuns;
  return true;
}

// The `lines` lines of band `band` of `rect` as runs, into `runs`; false if
// the palette has too few registers left.
bool ReadBand(RgbView image, ImageRect rect, int band, int lines, std::array<LineRuns, 6>& runs,
              SixelPalette& palette, LineReader& reader) {
  const std::size_t w = static_cast<std::size_t>(rect.width), line_bytes = w * 3;
  for (int k = 0; k < lines; ++k) {
    const std::uint8_t* line = image.rgb + (static_cast<std::size_t>(rect.y + band * 6 + k) *
                                                static_cast<std::size_t>(image.width) +
                                            static_cast<std::size_t>(rect.x)) * 3;
    LineRuns& to = runs[static_cast<std::size_t>(k)];
    if (reader.above && std::memcmp(line, reader.above, line_bytes) == 0) {
      const LineRuns& from = runs[static_cast<std::size_t>(k == 0 ? 5 : k - 1)];
      std::copy_n(from.run.begin(), from.count + 1, to.run.begin());
      to.count = from.count;
    } else if (!ReadLine(line, w, to, palette, reader)) {
      return false;
    }
    reader.above = line;
  }
  return true;
}

// The band's `count` pieces by register into `by_register`, each one's
// still in order; after it each register's `first` is the end of its own.
void GroupByRegister(const Piece* pieces, std::size_t count, Piece* by_register, BandRegisters& regs) {
  std::sort(regs.present.begin(), regs.present.begin() + regs.colours);
  std::uint32_t from = 0;
  for (int p = 0; p < regs.colours; ++p) {
    const std::uint8_t r = regs.present[static_cast<std::size_t>(p)];
    regs.first[r] = from;
    from += regs.count[r];
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    by_register[regs.first[piece.reg]++] = piece;
  }
}

// One colour's line of a band from its `n` pieces, in order: the columns
// between them as '?', and pieces side by side with the same lines as one
// run.
char* PutColourLine(char* o, const Piece* c, std::size_t n) {
  std::uint32_t drawn = 0;  // the line's columns written
  for (std::size_t i = 0; i < n;) {
    const std::uint32_t x = c[i].x;
    const std::uint8_t bits = c[i].bits;
    if (x > drawn) o = PutRun(o, '?', x - drawn);
    std::uint32_t end = x + c[i].width;
    for (++i; i < n && c[i].x == end && c[i].bits == bits; ++i) end += c[i].width;
    o = PutRun(o, static_cast<char>('?' + bits), end - x);
    drawn = end;
  }
  return o;
}

// Where in `body` the band's text goes, after its first `at` bytes, with
// room for the text of `colours` registers and `pieces` pieces.
char* BandRoom(std::vector<char>& body, std::size_t at, int colours, std::size_t pieces) {
  const std::size_t room = 1 + static_cast<std::size_t>(colours) * (2 + kNumberMax) + pieces * 2 * kRunMax;
  if (body.size() < at + room) body.resize(std::max(2 * body.size(), at + room));
  return body.data() + at;
}

// The band's text: its colours by register, each one's line ('$' goes back
// to the band's start), after a '-' to a new band unless it is the first.
// Each register's count goes back to 0 for the next band.
char* PutBand(char* o, bool first_band, const Piece* by_register, BandRegisters& regs) {
  if (!first_band) *o++ = '-';
  for (int p = 0; p < regs.colours; ++p) {
    const std::uint8_t r = regs.present[static_cast<std::size_t>(p)];
    const std::size_t n = regs.count[r];
    regs.count[r] = 0;
    if (p > 0) *o++ = '$';
    *o++ = '#';
    o = PutNumber(o, r);
    o = PutColourLine(o, by_register + (regs.first[r] - n), n);
  }
  return o;
}

// "#r;2;r;g;b": register `reg` defined as `rgb` (0xRRGGBB), in percent.
constexpr std::size_t kDefinitionMax = 5 + 4 * kNumberMax;
char* PutDefinition(char* o, int reg, std::uint32_t rgb) {
  *o++ = '#';
  o = PutNumber(o, static_cast<unsigned>(reg));
  std::memcpy(o, ";2;", 3);
  o = PutNumber(o + 3, static_cast<unsigned>(SixelPercent(static_cast<int>(rgb >> 16 & 0xFF))));
  *o++ = ';';
  o = PutNumber(o, static_cast<unsigned>(SixelPercent(static_cast<int>(rgb >> 8 & 0xFF))));
  *o++ = ';';
  return PutNumber(o, static_cast<unsigned>(SixelPercent(static_cast<int>(rgb & 0xFF))));
}

// The image of `w` x `h` pixels whole: its size, the definitions of the
// registers it uses, then the bands' text.
std::string ImageText(int w, int h, const std::array<bool, kSixelRegisters>& used, const SixelPalette& palette,
                      const char* bands, std::size_t band_bytes) {
  std::string out;
  out.reserve(16 + 2 * kNumberMax + static_cast<std::size_t>(std::count(used.begin(), used.end(), true)) *
                                        kDefinitionMax + band_bytes + 2);
  char head[16 + 2 * kNumberMax + kDefinitionMax];
  char* o = head;
  std::memcpy(o, "\x1BP9;1q\"1;1;", 11);
  o = PutNumber(o + 11, static_cast<unsigned>(w));
  *o++ = ';';
  o = PutNumber(o, static_cast<unsigned>(h));
  out.append(head, o);
  for (int i = 0; i < kSixelRegisters; ++i) {
    if (used[static_cast<std::size_t>(i)]) out.append(head, PutDefinition(head, i, palette.ColourOf(i)));
  }
  out.append(bands, band_bytes);
  out += "\x1B\\";
  return out;
}

// Band by band, six pixel lines each: each line as runs of one colour (a
// run asks the palette once; a line the same as the one above is its runs
// again), then the band's columns cut where any line's colour changes, and
// each piece given to the colours it has, with their sixel; each colour's
// line is written from its pieces alone, the columns between as '?'. A band
// left out (`kBanded`: only the bands marked in `drawn_bands` are drawn) is
// its '-' alone; the whole image tests no band. The palette's definitions
// come first in the image but are known only at its end, so the bands are
// written aside and the image put together last.
template <bool kBanded>
std::string EncodeImage(RgbView image, ImageRect rect, SixelPalette& palette, const std::vector<bool>* drawn_bands) {
  if (rect.empty()) return {};
  const std::size_t w = static_cast<std::size_t>(rect.width);
  thread_local Scratch scratch;
  for (LineRuns& l : scratch.lines) l.run.resize(w + 1);
  scratch.pieces.resize(6 * w);
  scratch.by_register.resize(6 * w);
  LineReader reader;
  BandRegisters regs;
  std::size_t body = 0;
  for (int band = 0; band * 6 < rect.height; ++band) {
    if constexpr (kBanded) {
      const std::size_t b = static_cast<std::size_t>(band);
      if (b >= drawn_bands->size() || !(*drawn_bands)[b]) {
        if (band > 0) *BandRoom(scratch.body, body, 0, 0) = '-', ++body;
        reader.above = nullptr;  // the runs kept are not the line above's
        continue;
      }
    }
    const int lines = std::min(6, rect.height - band * 6);
    if (!ReadBand(image, rect, band, lines, scratch.lines, palette, reader)) return {};
    const std::size_t pieces = CutBandOf(lines, scratch, w, regs);
    GroupByRegister(scratch.pieces.data(), pieces, scratch.by_register.data(), regs);
    char* const o = BandRoom(scratch.body, body, regs.colours, pieces);
    body += static_cast<std::size_t>(PutBand(o, band == 0, scratch.by_register.data(), regs) - o);
  }
  return ImageText(rect.width, rect.height, reader.used, palette, scratch.body.data(), body);
}

// The distance between two 0xRRGGBB colours, squared.
std::uint32_t DistanceSquared(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

std::uint32_t RgbAt(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

constexpr std::uint32_t kNoColour = 0xFFFFFFFF;

// Where `rgb` goes in an open-addressed table of colours (its size a power
// of two, never full): its slot, or the free one where it would go.
std::size_t SlotOf(const std::vector<std::uint32_t>& keys, std::uint32_t rgb) {
  const std::size_t mask = keys.size() - 1;
  std::size_t i = (rgb * 0x9E3779B1u) >> 8 & mask;
  while (keys[i] != kNoColour && keys[i] != rgb) i = (i + 1) & mask;
  return i;
}

}  // namespace

SixelPalette::SixelPalette(int registers) : registers_(std::clamp(registers, 1, kSixelRegisters)) { Reset(); }

void SixelPalette::Reset() {
  keys_.fill(kFree);
  given_ = 0;
}

int SixelPalette::RegisterOf(std::uint32_t rgb) {
  std::size_t i = (rgb * 0x9E3779B1u) >> (32 - std::countr_zero(kSlots));
  for (; keys_[i] != kFree; i = (i + 1) & (kSlots - 1))
    if (keys_[i] == rgb) return regs_[i];
  if (given_ == registers_) return -1;
  keys_[i] = rgb;
  regs_[i] = static_cast<std::uint8_t>(given_);
  colours_[static_cast<std::size_t>(given_)] = rgb;
  return given_++;
}

void QuantiseToCube(std::uint8_t* rgb, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) rgb[i] = static_cast<std::uint8_t>((rgb[i] * 5 + 127) / 255 * 51);
}

std::string SixelImage(RgbView image, ImageRect rect, SixelPalette& palette) {
  return EncodeImage<false>(image, rect, palette, nullptr);
}

std::string SixelImage(RgbView image, ImageRect rect, SixelPalette& palette, const std::vector<bool>& drawn_bands) {
  return EncodeImage<true>(image, rect, palette, &drawn_bands);
}

ColourReduction::ColourReduction(int colours) : colours_(std::max(colours, 1)) {}

void ColourReduction::Choose(const std::uint8_t* rgb, std::size_t pixels) {
  // The picture's colours and how many pixels each has, in the order they
  // come; the table gives each colour's place among them.
  std::vector<std::uint32_t> colour;
  std::vector<std::uint64_t> count;
  keys_.assign(1024, kNoColour);
  values_.assign(1024, 0);
  filled_ = 0;
  std::uint32_t last = kNoColour;
  std::size_t last_at = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t c = RgbAt(rgb + i * 3);
    if (c != last) {
      const std::size_t slot = SlotOf(keys_, c);
      if (keys_[slot] == kNoColour) {
        Remember(c, static_cast<std::uint32_t>(colour.size()));
        colour.push_back(c);
        count.push_back(0);
      }
      last = c;
      last_at = values_[SlotOf(keys_, c)];
    }
    ++count[last_at];
  }
  const std::size_t n = colour.size();
  chosen_.clear();
  std::vector<std::uint32_t> nearest(colour);
  if (n > static_cast<std::size_t>(colours_)) {
    std::vector<std::uint32_t> distance(n, UINT32_MAX);
    auto choose = [&](std::size_t k) {
      chosen_.push_back(colour[k]);
      for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t d = DistanceSquared(colour[j], colour[k]);
        if (d < distance[j]) distance[j] = d, nearest[j] = colour[k];
      }
    };
    choose(static_cast<std::size_t>(std::max_element(count.begin(), count.end()) - count.begin()));
    while (chosen_.size() < static_cast<std::size_t>(colours_)) {
      std::size_t worst = 0;
      std::uint64_t worst_error = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t error = count[j] * distance[j];
        if (error > worst_error) worst_error = error, worst = j;
      }
      if (worst_error == 0) break;
      choose(worst);
    }
  } else {
    chosen_ = colour;
  }
  for (std::size_t j = 0; j < n; ++j) values_[SlotOf(keys_, colour[j])] = nearest[j];
}

void ColourReduction::Remember(std::uint32_t rgb, std::uint32_t nearest) {
  if ((filled_ + 1) * 2 > keys_.size()) {
    std::vector<std::uint32_t> keys(keys_.size() * 2, kNoColour), values(keys_.size() * 2, 0);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == kNoColour) continue;
      const std::size_t slot = SlotOf(keys, keys_[i]);
      keys[slot] = keys_[i];
      values[slot] = values_[i];
    }
    keys_ = std::move(keys);
    values_ = std::move(values);
  }
  const std::size_t slot = SlotOf(keys_, rgb);
  keys_[slot] = rgb;
  values_[slot] = nearest;
  ++filled_;
}

std::uint32_t ColourReduction::NearestOf(std::uint32_t rgb) {
  const std::size_t slot = SlotOf(keys_, rgb);
  if (keys_[slot] == rgb) return values_[slot];
  std::uint32_t best = chosen_.front(), best_distance = UINT32_MAX;
  for (const std::uint32_t c : chosen_) {
    const std::uint32_t d = DistanceSquared(rgb, c);
    if (d < best_distance) best_distance = d, best = c;
  }
  Remember(rgb, best);
  return best;
}

void ColourReduction::Apply(std::uint8_t* rgb, std::size_t pixels) {
  if (chosen_.empty()) return;
  std::uint32_t last = kNoColour, last_nearest = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* p = rgb + i * 3;
    const std::uint32_t c = RgbAt(p);
    if (c != last) last = c, last_nearest = NearestOf(c);
    p[0] = static_cast<std::uint8_t>(last_nearest >> 16);
    p[1] = static_cast<std::uint8_t>(last_nearest >> 8);
    p[2] = static_cast<std::uint8_t>(last_nearest);
  }
}

}  // namespace vif
