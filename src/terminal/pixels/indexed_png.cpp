#include "terminal/pixels/indexed_png.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vif {

namespace {

constexpr int kMaxColours = 256;
// zlib's quick level with its full matching: on the show's whole pictures
// as packed indices it takes no longer than matching runs only (Z_RLE) or
// level 3, and its bytes are half of Z_RLE's (a glyph row repeats the
// same row of the cell before, which only full matching finds).
constexpr int kCompression = 1;
constexpr int kStrategy = Z_DEFAULT_STRATEGY;

// The colours seen so far and their indices, in order of first use; a small
// open hash from the colour to its index.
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
    if (colours_.size() == kMaxColours) return -1;
    keys_[slot] = key;
    indices_[slot] = static_cast<std::uint8_t>(colours_.size());
    colours_.push_back(rgb);
    return indices_[slot];
  }
  const std::vector<std::uint32_t>& colours() const { return colours_; }

 private:
  static constexpr std::size_t kSlots = 1024;  // 256 colours fill a quarter
  static constexpr std::uint32_t kTaken = 0x80000000;  // above the 24 colour bits
  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> indices_{};
  std::vector<std::uint32_t> colours_;
};

void AppendBigEndian(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16 & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// A chunk: length, type, data, and the CRC of type and data.
void AppendChunk(std::string& out, const char type[5], std::string_view data) {
  AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + from), static_cast<uInt>(out.size() - from));
  AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::optional<std::string> IndexedPng(RgbView image, ImageRect rect) {
  const int w = rect.width, h = rect.height;
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 3;
  auto line = [&](int y) {
    return image.rgb + (static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(rect.x)) * 3;
  };

  // Each pixel's index, and which rows repeat the row above (most of a
  // scaled-up VGA picture's rows do): those are copied, not looked at.
  Palette palette;
  std::vector<std::uint8_t> index(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<bool> repeats(static_cast<std::size_t>(h), false);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = &index[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
    if (y > 0 && std::memcmp(line(y), line(y - 1), row_bytes) == 0) {
      repeats[static_cast<std::size_t>(y)] = true;
      continue;
    }
    const std::uint8_t* p = line(y);
    std::uint32_t last = 0xFFFFFFFF;
    std::uint8_t last_index = 0;
    for (int x = 0; x < w; ++x, p += 3) {
      const std::uint32_t c = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
      if (c != last) {
        const int i = palette.IndexOf(c);
        if (i < 0) return std::nullopt;
        last = c;
        last_index = static_cast<std::uint8_t>(i);
      }
      out[x] = last_index;
    }
  }

  const std::size_t colours = palette.colours().size();
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  const int per_byte = 8 / depth;
  const std::size_t packed_row = (static_cast<std::size_t>(w) + static_cast<std::size_t>(per_byte) - 1) /
                                 static_cast<std::size_t>(per_byte);
  // The scan lines as PNG has them: a filter byte (0: none), then the
  // indices packed from the top bit down.
  std::vector<std::uint8_t> lines((packed_row + 1) * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = &lines[(packed_row + 1) * static_cast<std::size_t>(y)];
    if (repeats[static_cast<std::size_t>(y)]) {
      std::memcpy(out, out - (packed_row + 1), packed_row + 1);
      continue;
    }
    const std::uint8_t* in = &index[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
    std::uint8_t* bytes = out + 1;
    if (depth == 8) {
      std::memcpy(bytes, in, static_cast<std::size_t>(w));
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const int shift = 8 - depth - (x % per_byte) * depth;
      bytes[x / per_byte] = static_cast<std::uint8_t>(bytes[x / per_byte] | in[x] << shift);
    }
  }

  std::string ihdr;
  AppendBigEndian(ihdr, static_cast<std::uint32_t>(w));
  AppendBigEndian(ihdr, static_cast<std::uint32_t>(h));
  ihdr += static_cast<char>(depth);
  ihdr += '\x03';                // palette indices
  ihdr.append(3, '\0');          // deflate, adaptive filters, no interlace
  std::string plte;
  for (const std::uint32_t c : palette.colours()) {
    plte += static_cast<char>(c >> 16);
    plte += static_cast<char>(c >> 8 & 0xFF);
    plte += static_cast<char>(c & 0xFF);
  }
  if (plte.empty()) plte.assign(3, '\0');  // an empty rectangle still names one colour

  z_stream z{};
  deflateInit2(&z, kCompression, Z_DEFLATED, 15, 8, kStrategy);
  std::string idat(deflateBound(&z, static_cast<uLong>(lines.size())), '\0');
  z.next_in = lines.data();
  z.avail_in = static_cast<uInt>(lines.size());
  z.next_out = reinterpret_cast<Bytef*>(idat.data());
  z.avail_out = static_cast<uInt>(idat.size());
  deflate(&z, Z_FINISH);
  idat.resize(z.total_out);
  deflateEnd(&z);

  std::string png("\x89PNG\r\n\x1A\n", 8);
  png.reserve(8 + 25 + 12 + plte.size() + 12 + idat.size() + 12);
  AppendChunk(png, "IHDR", ihdr);
  AppendChunk(png, "PLTE", plte);
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace vif
