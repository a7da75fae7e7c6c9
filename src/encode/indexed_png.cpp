#include "encode/indexed_png.h"

#include "encode/png_chunks.h"
#include "encode/scanline_deflate.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace vif {

namespace {

constexpr int kMaxColours = 256;

// The quick level: the show's pictures are flat colours, glyph rows that
// repeat a row of the cell before and whole repeated lines, which its
// matching finds nearly as well as the slow levels'.
constexpr int kCompression = 1;

// One compressor a thread, kept from one picture to the next: setting one
// up takes longer than packing a small rectangle.
class ZlibCompressor {
 public:
  ZlibCompressor() = default;
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;
  ~ZlibCompressor() {
    if (ready_) deflateEnd(&z_);
  }

  void Append(const std::uint8_t* data, std::size_t size, std::string& out) {
    if (!ready_) {
      deflateInit(&z_, kCompression);
      ready_ = true;
    } else {
      deflateReset(&z_);
    }
    const std::size_t bound = deflateBound(&z_, static_cast<uLong>(size));
    if (packed_.size() < bound) packed_.resize(bound);
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    z_.next_out = packed_.data();
    z_.avail_out = static_cast<uInt>(packed_.size());
    deflate(&z_, Z_FINISH);
    const std::size_t n = z_.total_out;
    out.append(reinterpret_cast<const char*>(packed_.data()), n);
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  std::vector<std::uint8_t> packed_;
};

// The colours seen so far and their indices, in order of first use; a small
// open hash from the colour to its index, emptied slot by slot.
class Palette {
 public:
  // The colour's index; -1 where a 257th colour would be needed.
  int IndexOf(std::uint32_t rgb) {
    const std::uint32_t key = kTaken | rgb;
    std::size_t slot = (rgb * 2654435761u) >> 22 & (kSlots - 1);
    while (keys_[slot] != 0) {
      if (keys_[slot] == key) return indices_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    if (count_ == kMaxColours) return -1;
    keys_[slot] = key;
    indices_[slot] = static_cast<std::uint8_t>(count_);
    slots_[count_] = static_cast<std::uint16_t>(slot);
    colours_[count_] = rgb;
    return count_++;
  }
  void Clear() {
    for (int i = 0; i < count_; ++i) keys_[slots_[i]] = 0;
    count_ = 0;
  }
  int size() const { return count_; }
  std::uint32_t colour(int i) const { return colours_[i]; }

 private:
  static constexpr std::size_t kSlots = 1024;  // 256 colours fill a quarter
  static constexpr std::uint32_t kTaken = 0x80000000;  // above the 24 colour bits
  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> indices_{};
  std::array<std::uint16_t, kMaxColours> slots_{};
  std::array<std::uint32_t, kMaxColours> colours_{};
  int count_ = 0;
};

// A pixel as a key: its three bytes in the low 24 bits, red lowest.
std::uint32_t KeyAt(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16); }

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// One row's palette indices; false at a 257th colour. Eight pixels at a
// time, read as three words: a run of one colour (most of a text screen's
// pixels) is told at once by the words against the same words a pixel
// earlier; the others are matched against the last two colours (a glyph's
// row turns between two), so the hash is asked about few pixels and few
// branches turn on what a glyph looks like.
class RowIndexer {
 public:
  explicit RowIndexer(Palette& palette) : palette_(palette) {}

  // `above` and `above_indices`: the line above and its indices, or null.
  bool Index(const std::uint8_t* p, int width, std::uint8_t* out, const std::uint8_t* above,
             const std::uint8_t* above_indices) {
    if (width <= 0) return true;
    const std::uint8_t* start = p;
    if (!Pixel(KeyAt(p), out[0])) return false;
    // The last pixel's index eight times, in a register: a run's eight
    // indices are one store, which waits for no load of the last ones.
    std::uint64_t eight = out[0] * 0x0101010101010101ull;
    p += 3;
    int x = 1;
    for (; x + 8 <= width; x += 8, p += 24) {
      const std::uint64_t a[3] = {Load64(p), Load64(p + 8), Load64(p + 16)};
      if (((a[0] ^ Load64(p - 3)) | (a[1] ^ Load64(p + 5)) | (a[2] ^ Load64(p + 13))) == 0) {
        std::memcpy(out + x, &eight, 8);
        continue;
      }
      // A glyph's row often goes on from the row above as it was.
      if (above != nullptr) {
        const std::uint8_t* q = above + (p - start);
        if (((a[0] ^ Load64(q)) | (a[1] ^ Load64(q + 8)) | (a[2] ^ Load64(q + 16))) == 0) {
          std::memcpy(out + x, above_indices + x, 8);
          eight = above_indices[x + 7] * 0x0101010101010101ull;
          continue;
        }
      }
      constexpr std::uint64_t kPixel = 0xFFFFFF;
      const std::uint32_t keys[8] = {
          static_cast<std::uint32_t>(a[0] & kPixel),       static_cast<std::uint32_t>(a[0] >> 24 & kPixel),
          static_cast<std::uint32_t>((a[0] >> 48 | a[1] << 16) & kPixel), static_cast<std::uint32_t>(a[1] >> 8 & kPixel),
          static_cast<std::uint32_t>(a[1] >> 32 & kPixel), static_cast<std::uint32_t>((a[1] >> 56 | a[2] << 8) & kPixel),
          static_cast<std::uint32_t>(a[2] >> 16 & kPixel), static_cast<std::uint32_t>(a[2] >> 40)};
      bool known = true;
      for (const std::uint32_t k : keys) known &= (k == last_) | (k == other_);
      std::uint64_t indices = 0;
      if (known) {
        // Built in a register (bytes stored one by one and read back as
        // one word would wait for each other).
        std::uint64_t is_last = 0;
        for (int k = 0; k < 8; ++k) is_last |= static_cast<std::uint64_t>(keys[k] == last_ ? 0xFF : 0) << (8 * k);
        indices = (last_index_ * 0x0101010101010101ull & is_last) | (other_index_ * 0x0101010101010101ull & ~is_last);
      } else {
        for (int k = 0; k < 8; ++k) {
          std::uint8_t index = 0;
          if (!Pixel(keys[k], index)) return false;
          indices |= static_cast<std::uint64_t>(index) << (8 * k);
        }
      }
      std::memcpy(out + x, &indices, 8);  // little-endian: the first pixel's lowest
      eight = (indices >> 56) * 0x0101010101010101ull;
    }
    for (; x < width; ++x, p += 3)
      if (!Pixel(KeyAt(p), out[x])) return false;
    return true;
  }

 private:
  bool Pixel(std::uint32_t c, std::uint8_t& index) {
    if (c != last_ && c != other_) [[unlikely]] {
      const int i = palette_.IndexOf(c);
      if (i < 0) return false;
      other_ = last_;
      other_index_ = last_index_;
      last_ = c;
      last_index_ = static_cast<std::uint8_t>(i);
    }
    index = c == last_ ? last_index_ : other_index_;
    return true;
  }

  Palette& palette_;
  // Not colours (above the 24 bits) until the hash names them.
  std::uint32_t last_ = 0xFF000000, other_ = 0xFF000000;
  std::uint8_t last_index_ = 0, other_index_ = 0;
};

// A row of indices packed `Depth` bits a pixel from the top bit down, as
// PNG has them; the last byte's unused bits 0.
template <int Depth>
void PackRow(const std::uint8_t* in, int width, std::uint8_t* out) {
  constexpr int kPerByte = 8 / Depth;
  const int whole = width / kPerByte;
  for (int k = 0; k < whole; ++k, in += kPerByte) {
    if constexpr (Depth == 1) {
      // Each byte's low bit to bit 7 - its place: one multiply gathers them.
      std::uint64_t v;
      std::memcpy(&v, in, 8);
      out[k] = static_cast<std::uint8_t>((v * 0x8040201008040201ull) >> 56);
    } else if constexpr (Depth == 2) {
      std::uint32_t v;
      std::memcpy(&v, in, 4);
      out[k] = static_cast<std::uint8_t>((v * 0x40100401u) >> 24);
    } else {
      out[k] = static_cast<std::uint8_t>(in[0] << 4 | in[1]);
    }
  }
  const int rest = width - whole * kPerByte;
  if (rest > 0) {
    int byte = 0;
    for (int i = 0; i < rest; ++i) byte |= in[i] << (8 - Depth - i * Depth);
    out[whole] = static_cast<std::uint8_t>(byte);
  }
}

// What one thread keeps from one picture to the next.
// Made the first time any picture is (the picture renderer makes a tiny
// one before the show), at the size of the VGA's whole frame, and touched:
// the first new screen, right after a pause, then finds them ready.
struct Scratch {
  static constexpr std::size_t kFrameWidth = 720, kFrameHeight = 400;
  Palette palette;
  std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(kFrameWidth * kFrameHeight);  // the rows that are not repeats
  std::vector<std::uint8_t> repeats = std::vector<std::uint8_t>(kFrameHeight);  // 1: the row repeats the row above
  std::vector<std::uint8_t> lines = std::vector<std::uint8_t>((kFrameWidth + 1) * kFrameHeight);  // as PNG has them
  ZlibCompressor compressor;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

template <typename T>
void GrowTo(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

}  // namespace

void AppendZlib(const std::uint8_t* data, std::size_t size, std::string& out) {
  ThreadScratch().compressor.Append(data, size, out);
}

bool AppendIndexedPng(RgbView image, ImageRect rect, std::string& out) {
  const int w = rect.width > 0 ? rect.width : 0, h = rect.height > 0 ? rect.height : 0;
  const std::size_t width = static_cast<std::size_t>(w), height = static_cast<std::size_t>(h);
  const std::size_t row_bytes = width * 3;
  auto line = [&](std::size_t y) {
    return image.rgb + ((static_cast<std::size_t>(rect.y) + y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(rect.x)) * 3;
  };

  // Each row's indices, but for the rows that repeat the row above (most
  // of a scaled-up VGA picture's): those are neither looked at nor kept.
  Scratch& s = ThreadScratch();
  s.palette.Clear();
  GrowTo(s.repeats, height);
  RowIndexer indexer(s.palette);
  std::size_t kept = 0;
  for (std::size_t y = 0; y < height; ++y) {
    s.repeats[y] = y > 0 && std::memcmp(line(y), line(y - 1), row_bytes) == 0;
    if (s.repeats[y]) continue;
    GrowTo(s.indices, (kept + 1) * width);
    const bool first = kept == 0;
    if (!indexer.Index(line(y), w, s.indices.data() + kept * width, first ? nullptr : line(y - 1),
                       first ? nullptr : s.indices.data() + (kept - 1) * width))
      return false;
    ++kept;
  }

  const int colours = s.palette.size();
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  const std::size_t per_byte = static_cast<std::size_t>(8 / depth);
  const std::size_t line_bytes = 1 + (width + per_byte - 1) / per_byte;
  // The scan lines, unfiltered (the compressor copies a repeated one from
  // the line above).
  GrowTo(s.lines, line_bytes * height);
  const std::uint8_t* in = s.indices.data();
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* to = s.lines.data() + line_bytes * y;
    if (s.repeats[y]) {
      std::memcpy(to, to - line_bytes, line_bytes);
      continue;
    }
    to[0] = 0;
    switch (depth) {
      case 1: PackRow<1>(in, w, to + 1); break;
      case 2: PackRow<2>(in, w, to + 1); break;
      case 4: PackRow<4>(in, w, to + 1); break;
      default: std::memcpy(to + 1, in, width); break;
    }
    in += width;
  }

  AppendPngSignature(out);
  std::size_t chunk = BeginPngChunk(out, "IHDR");
  AppendPng32(out, static_cast<std::uint32_t>(w));
  AppendPng32(out, static_cast<std::uint32_t>(h));
  const char format[5] = {static_cast<char>(depth), 3, 0, 0, 0};  // palette indices; deflate, filters, no interlace
  out.append(format, 5);
  EndPngChunk(out, chunk);

  const int named = colours > 0 ? colours : 1;  // an empty rectangle still names one colour
  chunk = BeginPngChunk(out, "PLTE");
  for (int i = 0; i < named; ++i) {
    const std::uint32_t c = i < colours ? s.palette.colour(i) : 0;
    const char rgb[3] = {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16)};
    out.append(rgb, 3);
  }
  EndPngChunk(out, chunk);

  chunk = BeginPngChunk(out, "IDAT");
  AppendScanlineZlib(s.lines.data(), line_bytes, height, s.repeats.data(), out);
  EndPngChunk(out, chunk);

  EndPngChunk(out, BeginPngChunk(out, "IEND"));
  return true;
}

std::optional<std::string> IndexedPng(RgbView image, ImageRect rect) {
  std::string png;
  if (!AppendIndexedPng(image, rect, png)) return std::nullopt;
  return png;
}

}  // namespace vif
