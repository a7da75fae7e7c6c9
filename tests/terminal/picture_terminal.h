// Just enough of a terminal that draws pictures to play back what the
// picture renderer sends, for tests: cursor moves (CUP), kitty's graphics
// commands (a=T, a=f onto the root frame, a=d; f=24 with o=z, or f=100 read
// with libpng; chunks, the keys
// checked: q=2 on each, C=1 on a placement) and sixel images (raster
// attributes, registers in RGB percent, repeats, carriage returns, new
// lines, bands left out), drawn onto one screen of pixels at the cursor's
// cell; the pixels a sixel image does not draw keep what the screen showed.
// Like xterm as a VT340 it shares the colour registers between sixel images
// (a register defined anew recolours every image drawn with it), and keeps
// only the last 16 images, a newer one taking the oldest's place whether or
// not it draws over it: the oldest is forgotten, and what it drew goes with
// it (xterm forgets it at its next redraw). A terminal that forgets an image
// once a newer one has drawn over every pixel of it is one call away, as is
// a largest sixel picture, over which an image is not drawn at all. Every
// other sequence is skipped; the erase (ED 2) paints the screen black and
// forgets the images.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "terminal/terminal_output.h"

#if VIF_HAVE_PNG
#include <png.h>
#endif

namespace vif::test {

// Gathers six bits a character and writes three bytes for every four characters. Any character
// outside the alphabet is skipped, so `=` adds no bits and only `n` tells how long the last group
// was.
inline std::string DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  std::uint32_t bits = 0;
  int n = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;  // padding
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if (++n == 4) {
      out += static_cast<char>(bits >> 16 & 0xFF);
      out += static_cast<char>(bits >> 8 & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      n = 0;
    }
  }
  // A last group of three characters holds 18 bits, two bytes and two spare bits; one of two holds
  // 12, one byte and four spare. "TWE=" gives 79236: shifted by 10 it is 77 ('M'), by 2 and masked
  // 97 ('a').
  if (n == 3) {
    out += static_cast<char>(bits >> 10 & 0xFF);
    out += static_cast<char>(bits >> 2 & 0xFF);
  } else if (n == 2) {
    out += static_cast<char>(bits >> 4 & 0xFF);
  }
  return out;
}

// The result has `size` bytes whatever happens: the checks only record a failure, and bytes that
// were not unpacked stay zero.
inline std::string Inflate(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  // In and out: zlib reads the room in `out` here and leaves the count it wrote, so a stream that
  // is too short shows up in the length and one that is too long in the result code.
  uLongf length = static_cast<uLongf>(size);
  const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  EXPECT_EQ(result, Z_OK);
  EXPECT_EQ(length, size);
  return out;
}

// A PNG's pixels as RGB, read with libpng; it must be `width` x `height`.
inline std::string PngPixels(std::string_view png, int width, int height) {
#if VIF_HAVE_PNG
  png_image image{};
  // libpng's simplified reader refuses a struct without its version, so this comes before the
  // first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return {};
  }
  // Set between the two read calls: libpng then turns palette indices of any depth into three
  // bytes a pixel. PNG_IMAGE_SIZE below depends on the format too, so the buffer is sized after
  // it.
  image.format = PNG_FORMAT_RGB;
  EXPECT_EQ(static_cast<int>(image.width), width);
  EXPECT_EQ(static_cast<int>(image.height), height);
  std::string rgb(PNG_IMAGE_SIZE(image), '\0');
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  png_image_free(&image);
  // If the PNG's size was not the expected one, the string is still cut or padded to width x
  // height x 3, the length that callers index by.
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, '\0');
  return rgb;
#else
  (void)png;
  ADD_FAILURE() << "kitty's PNG pictures are read back with libpng (apt-get install libpng-dev)";
  return std::string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, '\0');
#endif
}

class PictureTerminal : public TerminalOutput {
 public:
  // The grey 0x55 fill lets a test tell a pixel nobody drew from a black one. `base_` is copied in
  // the body because it is declared before `screen_`, which is not yet filled when `base_` is
  // initialised.
  PictureTerminal(int columns, int rows, int cell_width, int cell_height)
      : columns_(columns), rows_(rows), cw_(cell_width), ch_(cell_height),
        width_(columns * cell_width), height_(rows * cell_height),
        screen_(static_cast<std::size_t>(width_ * height_) * 3, 0x55) {
    base_ = screen_;
  }

  // Each call is parsed by itself, so an escape sequence must be whole within one write. The
  // cursor, the registers and a kitty transfer in chunks carry over to the next.
  void Write(std::string_view bytes, std::uint64_t) override {
    writes_.emplace_back(bytes);
    Feed(bytes);
  }

  struct Stats {
    int kitty_whole = 0, kitty_composed = 0, sixel_images = 0;
    int kitty_png = 0;      // images and rectangles sent as PNG (f=100)
    int png_bit_depth = 0;  // the last one's, from its header
    std::size_t pixels_sent = 0;  // in all images and rectangles
    std::size_t sixel_pixels_drawn = 0;  // the pixels sixels set
    int sixel_refused = 0;               // images over the largest picture
    int highest_register = -1;           // defined or used
  };
  // An image a newer one draws over whole is forgotten.
  void ForgetCoveredImages() { forgets_covered_ = true; }
  // Sixel images larger than this are not drawn at all.
  void SetSixelLimit(int width, int height) { sixel_limit_w_ = width, sixel_limit_h_ = height; }
  const Stats& stats() const { return stats_; }
  void ClearStats() { stats_ = {}; }
  const std::vector<std::string>& writes() const { return writes_; }

  // The screen's pixel at (x, y), 0xRRGGBB.
  std::uint32_t at(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>(y * width_ + x) * 3;
    return static_cast<std::uint32_t>(screen_[i] << 16 | screen_[i + 1] << 8 | screen_[i + 2]);
  }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  struct Image {
    int width = 0, height = 0;
    std::string rgb;
    int placed_column = -1, placed_row = -1;
  };
  struct Layer {
    int left, top, width;
    std::vector<int> reg;  // -1: not drawn
  };

  void Feed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      // A lone ESC as the last byte counts as text too, since there is no second byte to tell its
      // kind.
      if (s[i] != '\x1B' || i + 1 >= s.size()) {
        ++i;  // text is not drawn by this terminal
        continue;
      }
      const char kind = s[i + 1];
      if (kind == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
        ASSERT_LT(j, s.size()) << "a CSI cut short";
        Csi(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
      } else if (kind == '_' || kind == 'P' || kind == ']') {
        const std::size_t end = s.find("\x1B\\", i + 2);
        ASSERT_NE(end, std::string_view::npos) << "a string cut short";
        const std::string_view body = s.substr(i + 2, end - i - 2);
        if (kind == '_') Kitty(body);
        if (kind == 'P') Sixel(body);
        i = end + 2;
      } else {
        i += 2;
      }
    }
  }

  void Csi(std::string_view params, char final_byte) {
    if (final_byte == 'H') {
      // The sequence counts from 1 and a missing number means 1, while the fields count from 0:
      // "2;3" sets row 1 and column 2, which with 8x8 cells is pixel (16, 8).
      int r = 1, c = 1;
      const std::size_t semi = params.find(';');
      if (!params.empty()) r = std::stoi(std::string(params.substr(0, semi)));
      if (semi != std::string_view::npos) c = std::stoi(std::string(params.substr(semi + 1)));
      row_ = r - 1;
      column_ = c - 1;
      EXPECT_LT(row_, rows_);
      EXPECT_LT(column_, columns_);
    } else if (final_byte == 'J' && params == "2") {
      std::fill(screen_.begin(), screen_.end(), 0);
      // A later redraw of the sixel images starts from `base_`, so it has to turn black too, or
      // the old background would come back.
      base_ = screen_;
      sixels_.clear();
    } else if (params == "?25" && (final_byte == 'h' || final_byte == 'l')) {
      cursor_shown_ = final_byte == 'h';
    }
  }

  static std::map<std::string, std::string> Keys(std::string_view keys) {
    std::map<std::string, std::string> out;
    while (!keys.empty()) {
      const std::size_t comma = keys.find(',');
      const std::string_view kv = keys.substr(0, comma);
      const std::size_t eq = kv.find('=');
      out[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
      keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    }
    return out;
  }

  void Kitty(std::string_view body) {
    ASSERT_FALSE(body.empty());
    ASSERT_EQ(body.front(), 'G');
    const std::size_t semi = body.find(';');
    // The length is `semi - 1` because the 'G' in front is left out: in "Gq=2,m=1;AAAA" the
    // semicolon is at 8 and the seven characters from 1 on are the keys.
    auto keys = Keys(body.substr(1, semi == std::string_view::npos ? std::string_view::npos : semi - 1));
    const std::string_view payload = semi == std::string_view::npos ? std::string_view() : body.substr(semi + 1);
    EXPECT_EQ(keys["q"], "2") << "every command quiet";
    EXPECT_LE(payload.size(), 4096u);
    if (keys["a"] == "f") {
      EXPECT_NE(keys["m"], "1") << "a frame in one chunk";
    }
    // Only the first chunk's keys describe the picture. They are kept until a chunk without m=1
    // ends the transfer, then put back in place of that chunk's own, and the joined payload is
    // decoded once.
    if (chunking_) {
      chunk_payload_ += payload;
      if (keys["m"] == "1") return;
      keys = chunk_keys_;
      chunking_ = false;
    } else {
      chunk_payload_ = payload;
      if (keys["m"] == "1") {
        chunk_keys_ = keys;
        chunking_ = true;
        return;
      }
    }
    const std::string action = keys["a"];
    // Asked with count() because operator[] would add an empty entry, and std::stoi throws on an
    // empty string.
    const int id = keys.count("i") ? std::stoi(keys["i"]) : 0;
    // Leaves before the size is read, as a delete carries none. The image is forgotten, but its
    // pixels stay on the screen here.
    if (action == "d") {
      images_.erase(id);
      return;
    }
    const int w = std::stoi(keys["s"]), h = std::stoi(keys["v"]);
    std::string rgb;
    if (keys["f"] == "100") {
      EXPECT_EQ(keys.count("o"), 0u) << "a PNG is compressed already";
      const std::string png = DecodeBase64(chunk_payload_);
      rgb = PngPixels(png, w, h);
      ++stats_.kitty_png;
      // Byte 24 follows the 8-byte signature, 4 of chunk length, 4 of chunk type, and 4 each of
      // width and height.
      if (png.size() > 24) stats_.png_bit_depth = static_cast<unsigned char>(png[24]);  // after the size in IHDR
    } else {
      EXPECT_EQ(keys["f"], "24");
      EXPECT_EQ(keys["o"], "z");
      rgb = Inflate(DecodeBase64(chunk_payload_), static_cast<std::size_t>(w * h) * 3);
    }
    stats_.pixels_sent += static_cast<std::size_t>(w * h);
    if (action == "T") {
      EXPECT_EQ(keys["C"], "1") << "the cursor stays";
      // An id used again overwrites the older image, its pixels and its place alike.
      Image& image = images_[id];
      image = {w, h, rgb, column_, row_};
      ++stats_.kitty_whole;
      Blit(image, 0, 0, w, h);
    } else if (action == "f") {
      EXPECT_EQ(keys["r"], "1") << "composed onto the shown frame";
      ASSERT_TRUE(images_.count(id)) << "a frame for an image not shown";
      Image& image = images_[id];
      const int x = keys.count("x") ? std::stoi(keys["x"]) : 0, y = keys.count("y") ? std::stoi(keys["y"]) : 0;
      // These two checks keep the row copies below inside the image's pixels.
      ASSERT_LE(x + w, image.width);
      ASSERT_LE(y + h, image.height);
      // Rows are copied one by one since the rectangle may be narrower than the image: at (5, 10)
      // in an image 40 wide, the first row starts at byte (10 * 40 + 5) * 3 = 1215.
      for (int r = 0; r < h; ++r)
        image.rgb.replace(static_cast<std::size_t>(((y + r) * image.width + x) * 3), static_cast<std::size_t>(w * 3),
                          rgb, static_cast<std::size_t>(r * w * 3), static_cast<std::size_t>(w * 3));
      ++stats_.kitty_composed;
      Blit(image, x, y, w, h);
    } else {
      ADD_FAILURE() << "unexpected kitty action " << action;
    }
  }

  // Draws the part [x, x+w) x [y, y+h) of a placed image onto the screen.
  void Blit(const Image& image, int x, int y, int w, int h) {
    const int left = image.placed_column * cw_, top = image.placed_row * ch_;
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) Put(left + c, top + r, &image.rgb[static_cast<std::size_t>((r * image.width + c) * 3)]);
  }

  void Put(int x, int y, const char* rgb) {
    // A failed check returns from this function only, so the one pixel is dropped and the caller's
    // loop goes on. The last cell row is out of bounds for pictures: with 10 rows of 8 pixels, y
    // must stay below 72.
    ASSERT_LT(x, width_);
    ASSERT_LT(y, height_ - ch_) << "a picture on the bottom row";
    std::uint8_t* p = &screen_[static_cast<std::size_t>(y * width_ + x) * 3];
    p[0] = static_cast<std::uint8_t>(rgb[0]);
    p[1] = static_cast<std::uint8_t>(rgb[1]);
    p[2] = static_cast<std::uint8_t>(rgb[2]);
  }

  // DCS P1 ; P2 q data: sixel at the cursor's cell.
  void Sixel(std::string_view body) {
    const std::size_t q = body.find('q');
    ASSERT_NE(q, std::string_view::npos);
    EXPECT_EQ(body.substr(0, q), "9;1") << "square pixels, the undrawn ones kept";
    std::string_view d = body.substr(q + 1);
    ++stats_.sixel_images;
    const int left = column_ * cw_, top = row_ * ch_;
    sixels_.push_back({left, top, 0, {}});
    refusing_ = false;
    int x = 0, band = 0, raster_w = 0, raster_h = 0;
    std::map<int, std::string>& registers = registers_;
    bool recoloured = false;
    int colour = 0;
    auto number = [&](std::size_t& i) {
      int v = 0;
      while (i < d.size() && d[i] >= '0' && d[i] <= '9') v = v * 10 + (d[i++] - '0');
      return v;
    };
    std::size_t i = 0;
    while (i < d.size()) {
      const char c = d[i];
      if (c == '"') {
        ++i;
        std::vector<int> v;
        for (;;) {
          v.push_back(number(i));
          if (i < d.size() && d[i] == ';') ++i;
          else break;
        }
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0], 1);
        EXPECT_EQ(v[1], 1);
        raster_w = v[2];
        raster_h = v[3];
        refusing_ = raster_w > sixel_limit_w_ || raster_h > sixel_limit_h_;
        sixels_.back().width = raster_w;
        sixels_.back().reg.assign(static_cast<std::size_t>(raster_w * raster_h), -1);
        stats_.pixels_sent += static_cast<std::size_t>(raster_w * raster_h);
      } else if (c == '#') {
        ++i;
        const int reg = number(i);
        stats_.highest_register = std::max(stats_.highest_register, reg);
        if (i < d.size() && d[i] == ';') {
          ++i;
          EXPECT_EQ(number(i), 2) << "RGB";
          std::string rgb(3, '\0');
          for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(d[i], ';');
            ++i;
            const int percent = number(i);
            EXPECT_LE(percent, 100);
            rgb[static_cast<std::size_t>(k)] = static_cast<char>((percent * 255 + 50) / 100);
          }
          recoloured = recoloured || (registers.count(reg) && registers[reg] != rgb);
          registers[reg] = rgb;
        } else {
          ASSERT_TRUE(registers.count(reg)) << "register " << reg << " used undefined";
          colour = reg;
        }
      } else if (c == '!') {
        ++i;
        const int count = number(i);
        ASSERT_LT(i, d.size());
        for (int k = 0; k < count; ++k) Six(left, top, x++, band, d[i], raster_w, raster_h, colour);
        ++i;
      } else if (c == '$') {
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        ++band;
        ++i;
      } else if (c >= '?' && c <= '~') {
        Six(left, top, x++, band, c, raster_w, raster_h, colour);
        ++i;
      } else {
        ADD_FAILURE() << "unexpected sixel byte " << static_cast<int>(c);
        ++i;
      }
    }
    if (refusing_) {
      sixels_.pop_back();
      ++stats_.sixel_refused;
      return;
    }
    const Layer& added = sixels_.back();
    for (std::size_t k = 0; forgets_covered_ && k + 1 < sixels_.size();) {
      if (DrawsOver(added, sixels_[k])) sixels_.erase(sixels_.begin() + static_cast<std::ptrdiff_t>(k));
      else ++k;
    }
    if (sixels_.size() > kSixelsKept) {
      sixels_.erase(sixels_.begin());
      recoloured = true;
    }
    if (recoloured) {  // every image drawn again, in the registers' colours now
      screen_ = base_;
      for (const Layer& layer : sixels_)
        for (std::size_t k = 0; k < layer.reg.size(); ++k)
          if (layer.reg[k] >= 0)
            Put(layer.left + static_cast<int>(k) % layer.width, layer.top + static_cast<int>(k) / layer.width,
                registers_[layer.reg[k]].data());
    }
  }

  // Whether `added` draws every pixel `old` drew.
  static bool DrawsOver(const Layer& added, const Layer& old) {
    if (added.width == 0) return false;
    for (std::size_t k = 0; k < old.reg.size(); ++k) {
      if (old.reg[k] < 0) continue;
      const int x = old.left + static_cast<int>(k) % old.width - added.left;
      const int y = old.top + static_cast<int>(k) / old.width - added.top;
      if (x < 0 || y < 0 || x >= added.width || y >= static_cast<int>(added.reg.size()) / added.width) return false;
      if (added.reg[static_cast<std::size_t>(y * added.width + x)] < 0) return false;
    }
    return true;
  }

  void Six(int left, int top, int x, int band, char sixel, int w, int h, int colour) {
    if (refusing_) return;
    const int bits = sixel - '?';
    for (int k = 0; k < 6; ++k) {
      if (!(bits >> k & 1)) continue;
      const int y = band * 6 + k;
      EXPECT_LT(x, w) << "a sixel past the raster";
      EXPECT_LT(y, h) << "a sixel past the raster";
      ++stats_.sixel_pixels_drawn;
      Put(left + x, top + y, registers_[colour].data());
      Layer& layer = sixels_.back();
      if (x >= w || y >= h) continue;
      layer.reg[static_cast<std::size_t>(y * layer.width + x)] = colour;
    }
  }

  static constexpr std::size_t kSixelsKept = 16;
  bool forgets_covered_ = false;
  int sixel_limit_w_ = 1 << 30, sixel_limit_h_ = 1 << 30;
  bool refusing_ = false;  // the image being read is over the limit
  // In order of arrival, oldest first; both the limit and the redraw rely on it.
  std::vector<Layer> sixels_;
  std::map<int, std::string> registers_;
  std::vector<std::uint8_t> base_;  // the screen under the sixel images
  // `width_` and `height_` must stay declared before `screen_`: members are initialised in this
  // order, and the screen's size is computed from them.
  int columns_, rows_, cw_, ch_, width_, height_;
  std::vector<std::uint8_t> screen_;
  int column_ = 0, row_ = 0;
  bool cursor_shown_ = true;
  std::map<int, Image> images_;
  // True from a first chunk with m=1 until the chunk that ends the transfer; the two fields below
  // mean something only in between.
  bool chunking_ = false;
  std::map<std::string, std::string> chunk_keys_;
  std::string chunk_payload_;
  Stats stats_;
  std::vector<std::string> writes_;
};

}  // namespace vif::test
