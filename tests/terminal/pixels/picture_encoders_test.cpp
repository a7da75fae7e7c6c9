// The kitty and sixel encoders on small images, decoded back to exact pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/picture_terminal.h"
#include "encode/indexed_png.h"
#include "terminal/pixels/kitty_graphics.h"
#include "render/image_rect.h"
#include "encode/sixel_image.h"

namespace vif {
namespace {

using test::PictureTerminal;

// A small image of many colours: each pixel its own.
std::vector<std::uint8_t> Gradient(int w, int h, int colours) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = (y * w + x) % colours;
      std::uint8_t* p = &rgb[static_cast<std::size_t>(y * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(n * 37);
      p[1] = static_cast<std::uint8_t>(255 - n * 11);
      p[2] = static_cast<std::uint8_t>(n * 5 + n / 256);
    }
  return rgb;
}

std::uint32_t Pixel(const std::vector<std::uint8_t>& rgb, int w, int x, int y) {
  const std::size_t i = static_cast<std::size_t>(y * w + x) * 3;
  return static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
}

// A colour as it comes back from a sixel register: through percent.
std::uint32_t ThroughPercent(std::uint32_t c) {
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const int p = SixelPercent(static_cast<int>(c >> shift & 0xFF));
    out |= static_cast<std::uint32_t>((p * 255 + 50) / 100) << shift;
  }
  return out;
}

TEST(KittyGraphicsTest, WholeImageDecodesToItsPixels) {
  const int w = 97, h = 61;  // more than one chunk of base64
  const auto rgb = Gradient(w, h, 5000);
  PictureTerminal term(20, 10, 8, 8);
  const std::string bytes = "\x1B[2;3H" + KittyWholeImage(kKittyImageId, {rgb.data(), w, h});
  EXPECT_GT(bytes.size(), 8192u) << "chunked";
  term.Write(bytes, 0);
  EXPECT_EQ(term.stats().kitty_whole, 1);
  EXPECT_EQ(term.stats().kitty_png, 0) << "more than 256 colours go as RGB";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(term.at(16 + x, 8 + y), Pixel(rgb, w, x, y)) << x << "," << y;
}

// A picture of at most 256 colours goes as a PNG of palette indices, in as
// few bits a pixel as its colours need; rows that repeat the row above (as
// a scaled-up picture's do) and widths that end inside a byte among them.
TEST(KittyGraphicsTest, FewColoursGoAsAnIndexedPng) {
  struct Case {
    int colours, width;
    int bits;  // a pixel, in the PNG
  };
  for (const Case c : {Case{1, 13, 1}, Case{2, 13, 1}, Case{3, 21, 2}, Case{4, 21, 2}, Case{5, 19, 4}, Case{16, 37, 4},
                       Case{17, 37, 8}, Case{256, 45, 8}}) {
    const int w = c.width, h = 30;
    auto rgb = Gradient(w, h / 2, c.colours);
    // Each row twice.
    std::vector<std::uint8_t> tall;
    for (int y = 0; y < h / 2; ++y)
      for (int twice = 0; twice < 2; ++twice)
        tall.insert(tall.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
    PictureTerminal term(10, 6, 8, 8);
    const std::string bytes = "\x1B[1;1H" + KittyWholeImage(kKittyImageId, {tall.data(), w, h});
    term.Write(bytes, 0);
    EXPECT_EQ(term.stats().kitty_png, 1) << c.colours << " colours";
    EXPECT_EQ(term.stats().png_bit_depth, c.bits) << c.colours << " colours";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(term.at(x, y), Pixel(tall, w, x, y)) << c.colours << " colours at " << x << "," << y;
  }
}

// What a text screen's picture has, for the indexed PNG's own compressor:
// runs of one colour long and short, glyph rows that turn between two
// colours, lines that repeat the line above or go on from it in part, and
// colours enough for each bit depth.
std::vector<std::uint8_t> TextLike(int w, int h, int colours) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  auto put = [&](int x, int y, int n) {
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
    p[0] = static_cast<std::uint8_t>(n * 41);
    p[1] = static_cast<std::uint8_t>(n * 7 + 3);
    p[2] = static_cast<std::uint8_t>(n / 3 * 5);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cell = x / 9, line = y % 16;
      int n = 0;                                             // the background, in runs
      if (line >= 4 && line < 12 && cell % 5 != 4)            // words of glyphs
        n = (x * 5 + (line / 3) * 3 + cell) % 7 < 3 ? 1 + cell % (colours > 1 ? colours - 1 : 1) : 0;
      if (y % 5 == 3) n = (x + y) % colours;                 // a line of every colour
      put(x, y, n % colours);
    }
  for (int y = 2; y < h; y += 7)  // some lines again
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>((y - 1) * w * 3), w * 3, rgb.begin() + y * w * 3);
  return rgb;
}

// Rectangles anywhere in the image, at each bit depth, in widths that end
// inside a byte, with copies longer than deflate's longest and lines longer
// than its window: read back with libpng, exactly their pixels.
TEST(KittyGraphicsTest, IndexedPngOfARectangleDecodesToItsPixels) {
  struct Case {
    int image_width, image_height, colours;
    ImageRect rect;
    int bits;
  };
  for (const Case c : {Case{64, 40, 2, {3, 2, 29, 35}, 1}, Case{64, 40, 4, {5, 7, 30, 33}, 2},
                       Case{64, 40, 16, {7, 1, 33, 38}, 4}, Case{64, 40, 200, {1, 3, 41, 30}, 8},
                       Case{64, 40, 3, {9, 5, 1, 20}, 2}, Case{64, 40, 2, {0, 39, 64, 1}, 1},
                       Case{2000, 40, 3, {11, 0, 1989, 40}, 2}, Case{33000, 4, 20, {0, 0, 33000, 4}, 8}}) {
    const auto rgb = TextLike(c.image_width, c.image_height, c.colours);
    const std::optional<std::string> png = IndexedPng({rgb.data(), c.image_width, c.image_height}, c.rect);
    ASSERT_TRUE(png.has_value()) << c.colours << " colours";
    EXPECT_EQ(static_cast<int>(static_cast<unsigned char>((*png)[24])), c.bits) << c.colours << " colours";
    const std::string got = test::PngPixels(*png, c.rect.width, c.rect.height);
    for (int y = 0; y < c.rect.height; ++y)
      for (int x = 0; x < c.rect.width; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(c.rect.width) + x) * 3;
        const std::uint32_t pixel = static_cast<std::uint32_t>(static_cast<unsigned char>(got[i]) << 16 |
                                                               static_cast<unsigned char>(got[i + 1]) << 8 |
                                                               static_cast<unsigned char>(got[i + 2]));
        ASSERT_EQ(pixel, Pixel(rgb, c.image_width, c.rect.x + x, c.rect.y + y))
            << c.colours << " colours in " << c.rect.width << "x" << c.rect.height << " at " << x << "," << y;
      }
  }
  const auto many = Gradient(40, 10, 5000);
  EXPECT_FALSE(IndexedPng({many.data(), 40, 10}, {3, 2, 37, 8}).has_value()) << "296 colours have no palette";
}

TEST(KittyGraphicsTest, ComposedRectangleChangesOnlyItsPixels) {
  const int w = 40, h = 30;
  auto rgb = Gradient(w, h, 700);
  PictureTerminal term(10, 10, 8, 8);
  term.Write("\x1B[1;1H" + KittyWholeImage(kKittyImageId, {rgb.data(), w, h}), 0);
  auto now = rgb;
  for (int y = 10; y < 14; ++y)
    for (int x = 5; x < 33; ++x) now[static_cast<std::size_t>(y * w + x) * 3] ^= 0xFF;
  const auto rects = ChangedRects(rgb.data(), now.data(), w, h, 4);
  ASSERT_EQ(rects, (std::vector<ImageRect>{{5, 10, 28, 4}}));
  term.ClearStats();
  term.Write("\x1B[7;7H" + KittyComposeRect(kKittyImageId, {now.data(), w, h}, rects[0]), 0);
  EXPECT_EQ(term.stats().pixels_sent, 28u * 4u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(term.at(x, y), Pixel(now, w, x, y)) << x << "," << y;
}

TEST(KittyGraphicsTest, ALargeRectangleGoesInPartsOfOneChunkEach) {
  const int w = 120, h = 90;
  const auto before = Gradient(w, h, 3);
  const auto now = Gradient(w, h, 9000);  // little to compress
  PictureTerminal term(20, 20, 8, 8);
  term.Write("\x1B[1;1H" + KittyWholeImage(kKittyImageId, {before.data(), w, h}), 0);
  term.ClearStats();
  term.Write(KittyComposeRect(kKittyImageId, {now.data(), w, h}, {3, 4, 110, 80}), 0);
  EXPECT_GT(term.stats().kitty_composed, 4);
  EXPECT_EQ(term.stats().pixels_sent, 110u * 80u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= 3 && x < 113 && y >= 4 && y < 84;
      ASSERT_EQ(term.at(x, y), Pixel(inside ? now : before, w, x, y)) << x << "," << y;
    }
}

TEST(KittyGraphicsTest, Base64) {
  std::string out;
  AppendBase64(out, "Man");
  AppendBase64(out, "Ma");
  AppendBase64(out, "M");
  EXPECT_EQ(out, "TWFuTWE=TQ==");
}

TEST(SixelImageTest, DecodesToItsPixelsThroughItsRegisters) {
  const int w = 53, h = 23;  // bands of six and a last one of five lines
  const auto rgb = Gradient(w, h, 16);
  PictureTerminal term(10, 6, 8, 6);
  SixelPalette palette;
  const std::string image = SixelImage({rgb.data(), w, h}, {0, 0, w, h}, palette);
  term.Write("\x1B[2;2H" + image, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(term.at(8 + x, 6 + y), ThroughPercent(Pixel(rgb, w, x, y))) << x << "," << y;
  // Its palette: the 16 colours it shows, no more.
  EXPECT_NE(image.find("#15;2;"), std::string::npos);
  EXPECT_EQ(image.find("#16;2;"), std::string::npos);
}

TEST(SixelImageTest, ARectangleOfTheImageAndRepeats) {
  const int w = 64, h = 24;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h) * 3, 0);
  for (int y = 12; y < 18; ++y)
    for (int x = 0; x < w; ++x) rgb[static_cast<std::size_t>(y * w + x) * 3 + 1] = x < 40 ? 255 : 128;
  PictureTerminal term(8, 5, 8, 6);
  SixelPalette palette;
  const std::string image = SixelImage({rgb.data(), w, h}, {8, 12, 48, 6}, palette);
  EXPECT_NE(image.find("!32~"), std::string::npos) << "a run of 32 full sixels, repeated";
  term.Write("\x1B[3;2H" + image, 0);
  for (int y = 12; y < 18; ++y)
    for (int x = 8; x < 56; ++x) ASSERT_EQ(term.at(x, y), ThroughPercent(Pixel(rgb, w, x, y)));
  EXPECT_EQ(term.at(7, 12), 0x555555u) << "nothing drawn outside the rectangle";
  EXPECT_EQ(term.at(8, 11), 0x555555u);
}

// A small picture drawn in letters, a colour each.
std::vector<std::uint8_t> Painted(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> rgb;
  for (const std::string& row : rows)
    for (const char c : row) {
      const std::uint32_t colour = c == 'w' ? 0xFFFFFF : c == 'r' ? 0xAA0000 : c == 'b' ? 0x0000AA : 0x000000;
      for (int shift : {16, 8, 0}) rgb.push_back(static_cast<std::uint8_t>(colour >> shift));
    }
  return rgb;
}

// The bytes themselves, on a picture of two bands (the second cut to two
// lines by the picture's height), a colour only in the last column, runs
// written out and repeated, and the columns a colour leaves out between.
TEST(SixelImageTest, TheBytesOfASmallPicture) {
  const auto rgb = Painted({
      "kkkkkkkkkkkw",
      "kkkkkkkkkkkw",
      "kkrrrrrkkkkk",
      "kkrrrrrkkbkk",
      "kkkkkkkkkbkk",
      "kkkkkkkkkkkk",
      "rrrkkkkkkkkw",
      "rkrkbkbkkkkw",
  });
  SixelPalette palette;
  EXPECT_EQ(SixelImage({rgb.data(), 12, 8}, {0, 0, 12, 8}, palette),
            "\x1BP9;1q\"1;1;12;8#0;2;0;0;0#1;2;100;100;100#2;2;67;0;0#3;2;0;0;67"
            "#0~~!5r~~f~{$#1!11?B$#2??"  // (apart: "??!" would read as a trigraph)
            "!5K$#3!9?W"
            "-#0?A?B@B@!4B$#1!11?B$#2B@B$#3!4?A?A\x1B\\");
}

// Pictures of the kinds the encoder takes apart differently, each decoded
// back to its pixels, and nothing drawn outside its rectangle: long runs and
// short ones of every length, lines the same as the one above (across a
// band's edge too), a colour only in the last column, a last band cut short,
// a rectangle that ends at the image's last byte, a single pixel.
TEST(SixelImageTest, EveryKindOfLineDecodesToItsPixels) {
  struct Case {
    const char* name;
    int width, height;
    ImageRect rect;
    int repeat_lines;  // each line drawn this many times over (the first once less)
    int (*run)(int x, int y);  // the length of the run that starts at x
  };
  const Case cases[] = {
      {"long runs", 300, 20, {0, 0, 300, 20}, 1, [](int x, int y) { return 40 + (x + 7 * y) % 61; }},
      {"text: runs of 1 to 9", 250, 19, {0, 0, 250, 19}, 1, [](int x, int y) { return 1 + (x * 7 + y * 3) % 9; }},
      {"runs of every length", 400, 13, {0, 0, 400, 13}, 1, [](int x, int y) { return 1 + (x / 3 + y) % 33; }},
      {"lines repeated", 90, 30, {0, 0, 90, 30}, 2, [](int x, int y) { return 1 + (x + y) % 12; }},
      {"lines repeated more", 90, 30, {0, 0, 90, 30}, 5, [](int x, int y) { return 1 + (x + y) % 12; }},
      {"a rectangle inside", 120, 40, {17, 5, 61, 29}, 3, [](int x, int y) { return 1 + (x * 5 + y) % 14; }},
      {"to the last byte", 64, 23, {50, 10, 14, 13}, 2, [](int x, int y) { return 1 + (x + 3 * y) % 6; }},
      {"one column", 1, 9, {0, 0, 1, 9}, 1, [](int, int) { return 1; }},
      {"one pixel", 1, 1, {0, 0, 1, 1}, 1, [](int, int) { return 1; }},
  };
  const std::uint32_t colours[] = {0x000000, 0xAA0000, 0x00AA00, 0xFFFF55, 0x0000AA, 0xFFFFFF, 0xAA5500};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width * c.height) * 3);
    for (int y = 0; y < c.height; ++y) {
      const int line = (y + 1) / c.repeat_lines;  // 5 and 6 alike: across a band's edge
      int colour = line % 3;
      for (int x = 0; x < c.width;) {
        const int end = std::min(c.width, x + c.run(x, line));
        colour = (colour + 1 + (x + line) % 2) % 7;  // text: mostly two in turn
        for (; x < end; ++x)
          for (int k = 0; k < 3; ++k)
            rgb[static_cast<std::size_t>(y * c.width + x) * 3 + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(colours[colour] >> (16 - 8 * k));
      }
      if (y % 5 == 2) {  // a colour of its own, in the last column only
        std::uint8_t* last = &rgb[static_cast<std::size_t>(y * c.width + c.width - 1) * 3];
        last[0] = 0x55, last[1] = 0xFF, last[2] = 0xFF;
      }
    }
    const ImageRect& r = c.rect;
    SixelPalette palette;
    const std::string image = SixelImage({rgb.data(), c.width, c.height}, r, palette);
    ASSERT_FALSE(image.empty());
    PictureTerminal term(r.x + r.width, (r.y + r.height + 5) / 6 + 1, 1, 6);
    term.Write("\x1B[" + std::to_string(r.y / 6 + 1) + ";" + std::to_string(r.x + 1) + "H" + image, 0);
    const int top = r.y / 6 * 6;
    for (int y = top; y < top + r.height + 6 && y < (r.y + r.height + 5) / 6 * 6 + 6; ++y)
      for (int x = 0; x < r.x + r.width; ++x) {
        const bool inside = x >= r.x && y >= top && y < top + r.height;
        const int sy = r.y + (y - top);
        ASSERT_EQ(term.at(x, y), inside ? ThroughPercent(Pixel(rgb, c.width, x, sy)) : 0x555555u)
            << x << "," << y;
      }
  }
}

// A register keeps its colour from image to image: a second image uses the
// registers of the first for the colours they share, and new ones for its own.
TEST(SixelImageTest, RegistersKeepTheirColoursFromImageToImage) {
  const int w = 12, h = 6;
  std::vector<std::uint8_t> a(static_cast<std::size_t>(w * h) * 3, 0), b = a;
  for (int x = 6; x < 12; ++x) a[static_cast<std::size_t>(x) * 3] = 255;          // black, red
  for (int x = 0; x < 6; ++x) b[static_cast<std::size_t>(x) * 3 + 2] = 255;       // blue, black
  SixelPalette palette;
  PictureTerminal term(4, 4, 6, 6);
  term.Write("\x1B[1;1H" + SixelImage({a.data(), w, h}, {0, 0, w, h}, palette), 0);
  const std::string second = SixelImage({b.data(), w, h}, {0, 0, w, h}, palette);
  EXPECT_NE(second.find("#0;2;0;0;0"), std::string::npos) << "black stays in register 0";
  EXPECT_NE(second.find("#2;2;0;0;100"), std::string::npos) << "blue takes a new one";
  term.Write("\x1B[2;1H" + second, 0);
  EXPECT_EQ(term.at(7, 0), 0xFF0000u) << "the first image keeps its red";
  EXPECT_EQ(term.at(0, 6), 0x0000FFu);
}

// Every register is given out before the image asks for a new palette: 256
// colours in two images fit, the 257th does not; and after a new palette,
// the register numbers start again.
TEST(SixelImageTest, TheLastRegisterIsGivenOutToo) {
  const int w = 16, h = 16;
  const auto rgb = Gradient(w, h, 256);  // 256 colours, each pixel its own
  SixelPalette palette;
  PictureTerminal term(w, 4, 1, 6);
  const std::string first = SixelImage({rgb.data(), w, h}, {0, 0, w, 10}, palette);
  const std::string second = SixelImage({rgb.data(), w, h}, {0, 10, w, 6}, palette);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second.find("#255;2;"), std::string::npos);
  term.Write("\x1B[1;1H" + first + "\x1B[3;1H" + second, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int on_screen = y < 10 ? y : y + 2;  // the second image starts at the third cell row
      ASSERT_EQ(term.at(x, on_screen), ThroughPercent(Pixel(rgb, w, x, y))) << x << "," << y;
    }
  std::vector<std::uint8_t> another(3, 0x11);
  EXPECT_EQ(SixelImage({another.data(), 1, 1}, {0, 0, 1, 1}, palette), "");
  EXPECT_FALSE(SixelImage({rgb.data(), w, h}, {0, 0, w, h}, palette).empty()) << "its colours kept their registers";
  palette.Reset();
  EXPECT_NE(SixelImage({another.data(), 1, 1}, {0, 0, 1, 1}, palette).find("#0;2;7;7;7"), std::string::npos);
}

TEST(SixelImageTest, MoreColoursThanRegistersAskForANewPalette) {
  const int w = 40, h = 12;
  const auto rgb = Gradient(w, h, 480);
  SixelPalette palette;
  EXPECT_EQ(SixelImage({rgb.data(), w, h}, {0, 0, w, h}, palette), "");
  auto cube = rgb;
  QuantiseToCube(cube.data(), cube.size());
  palette.Reset();
  PictureTerminal term(5, 3, 8, 6);
  const std::string image = SixelImage({cube.data(), w, h}, {0, 0, w, h}, palette);
  ASSERT_FALSE(image.empty());
  term.Write(image, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t want = Pixel(rgb, w, x, y), got = term.at(x, y);
      for (int shift : {16, 8, 0})
        ASSERT_LE(std::abs(static_cast<int>(want >> shift & 0xFF) - static_cast<int>(got >> shift & 0xFF)), 26)
            << x << "," << y;
    }
}

// Bands left out are a '-' each and draw nothing: the screen keeps what it
// showed there, and a colour only in them is not defined.
TEST(SixelImageTest, BandsLeftOutKeepTheScreen) {
  const int w = 20, h = 28;  // five bands, the last of four lines
  auto rgb = Gradient(w, h, 6);
  for (int y = 6; y < 12; ++y)  // a colour of band 1 alone
    for (int x = 0; x < w; ++x) rgb[static_cast<std::size_t>(y * w + x) * 3 + 2] = 0x42;
  const std::vector<bool> drawn = {false, false, true, false, true};
  SixelPalette palette;
  const std::string image = SixelImage({rgb.data(), w, h}, {0, 0, w, h}, palette, drawn);
  EXPECT_EQ(image.find("-#"), image.find('-') + 1) << "bands 0 and 1: a '-' each";
  EXPECT_NE(image.find("--#"), std::string::npos);
  PictureTerminal term(4, 7, 8, 6);
  term.Write("\x1B[2;1H" + image, 0);
  for (int y = 0; y < h; ++y) {
    const bool in_drawn = drawn[static_cast<std::size_t>(y / 6)];
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(term.at(x, 6 + y), in_drawn ? ThroughPercent(Pixel(rgb, w, x, y)) : 0x555555u) << x << "," << y;
  }
  const std::string all = SixelImage({rgb.data(), w, h}, {0, 0, w, h}, palette);
  EXPECT_EQ(SixelImage({rgb.data(), w, h}, {0, 0, w, h}, palette, std::vector<bool>(5, true)), all)
      << "every band drawn: the whole image";
}

// A terminal of four registers: four colours fit, a fifth asks for a new
// palette.
TEST(SixelImageTest, APaletteHasTheTerminalsRegisters) {
  const int w = 10, h = 6;
  const auto four = Gradient(w, h, 4), five = Gradient(w, h, 5);
  SixelPalette palette(4);
  const std::string image = SixelImage({four.data(), w, h}, {0, 0, w, h}, palette);
  EXPECT_NE(image.find("#3;2;"), std::string::npos);
  EXPECT_EQ(image.find("#4"), std::string::npos);
  EXPECT_EQ(SixelImage({five.data(), w, h}, {0, 0, w, h}, palette), "");
  palette.Reset();
  EXPECT_EQ(SixelImage({five.data(), w, h}, {0, 0, w, h}, palette), "");
}

// Large areas of three colours and the blends of their edges, brought to
// five: the three stay, the two blends with most error left get the rest,
// and every pixel becomes the nearest colour chosen.
TEST(ColourReductionTest, TheLargeAreasStayAndTheBlendsGetWhatIsLeft) {
  const int w = 64, h = 16;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h) * 3);
  const std::uint32_t areas[] = {0x0000AA, 0xAAAAAA, 0xFFFF55};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = areas[x * 3 / w];
      if (x % 21 == 20) c = 0x5555AA + static_cast<std::uint32_t>(y % 4) * 0x010101;  // blends, four of them
      for (int k = 0; k < 3; ++k) rgb[static_cast<std::size_t>(y * w + x) * 3 + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(c >> (16 - 8 * k));
    }
  ColourReduction reduction(5);
  reduction.Choose(rgb.data(), static_cast<std::size_t>(w * h));
  ASSERT_EQ(reduction.colours().size(), 5u);
  for (const std::uint32_t c : areas)
    EXPECT_NE(std::find(reduction.colours().begin(), reduction.colours().end(), c), reduction.colours().end());
  auto reduced = rgb;
  reduction.Apply(reduced.data(), static_cast<std::size_t>(w * h));
  auto distance = [](std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
      const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
      sum += d * d;
    }
    return sum;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t was = Pixel(rgb, w, x, y), now = Pixel(reduced, w, x, y);
      ASSERT_NE(std::find(reduction.colours().begin(), reduction.colours().end(), now), reduction.colours().end());
      for (const std::uint32_t c : reduction.colours())
        ASSERT_LE(distance(was, now), distance(was, c)) << x << "," << y;
    }
  // A colour the choice did not see goes to the nearest too; a picture of
  // no more colours than allowed stays as it is.
  std::uint8_t unseen[3] = {0xFE, 0xFE, 0x60};
  reduction.Apply(unseen, 1);
  EXPECT_EQ(unseen[0] << 16 | unseen[1] << 8 | unseen[2], 0xFFFF55);
  ColourReduction roomy(7);
  roomy.Choose(rgb.data(), static_cast<std::size_t>(w * h));
  auto kept = rgb;
  roomy.Apply(kept.data(), static_cast<std::size_t>(w * h));
  EXPECT_EQ(kept, rgb);
}

}  // namespace
}  // namespace vif
