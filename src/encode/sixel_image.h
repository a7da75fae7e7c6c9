// Sixel: a picture as the DEC terminals (and xterm as a VT340, mlterm, foot,
// WezTerm, ...) take it. The image is drawn at the cursor, in bands of six
// pixel lines; each image defines the colour registers it uses (RGB in
// percent). A VT340, and xterm as one, shares its registers between images:
// an image that defines a register anew recolours every image on the screen
// drawn with it. So a register keeps its colour from image to image (the
// palette below), until a whole picture, which covers all the others, starts
// a new one. Pixels not drawn keep what the screen showed (background select
// 1), and every pixel of the image is drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "encode/rgb_view.h"
#include "render/image_rect.h"

namespace vif {

// Colour registers the images use at most (xterm as a VT340 with
// numColorRegisters 256; DEC's own had 16).
constexpr int kSixelRegisters = 256;

// Which register holds which colour, from image to image. Registers are
// given out in order, 0 first. The encoder asks for every run of pixels, so
// the colours sit in a small open-addressed table (at most half full) rather
// than a node-based map.
class SixelPalette {
 public:
  SixelPalette() { Reset(); }
  // The register of `rgb` (0xRRGGBB), given one if it has none; none left: -1.
  int RegisterOf(std::uint32_t rgb);
  // The colour register `reg` (given out) holds.
  std::uint32_t ColourOf(int reg) const { return colours_[static_cast<std::size_t>(reg)]; }
  void Reset();

 private:
  static constexpr std::size_t kSlots = 2 * kSixelRegisters;  // a power of two
  static constexpr std::uint32_t kFree = 0xFFFFFFFF;           // no 0xRRGGBB colour
  std::array<std::uint32_t, kSlots> keys_;
  std::array<std::uint8_t, kSlots> regs_;
  std::array<std::uint32_t, kSixelRegisters> colours_;
  int given_ = 0;
};

// The sixel image of `rect` of `image`, to be drawn at the cursor, its
// colours in the registers `palette` gives them; empty if the palette has
// too few registers left (start a new palette, and send the whole picture).
std::string SixelImage(RgbView image, ImageRect rect, SixelPalette& palette);

// Each colour of an RGB image to the nearest of a 6x6x6 cube, so that a
// picture of averaged colours needs no more registers than there are.
void QuantiseToCube(std::uint8_t* rgb, std::size_t bytes);

// A sixel register's component: 8 bits to percent, rounded.
constexpr int SixelPercent(int component) { return (component * 100 + 127) / 255; }

}  // namespace vif
