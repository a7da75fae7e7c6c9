// Sixel: a picture as the DEC terminals (and xterm as a VT340, mlterm, foot,
// WezTerm, ...) take it. The image is drawn at the cursor, in bands of six
// pixel lines; each image defines the colour registers it uses (RGB in
// percent). A VT340, and xterm as one, shares its registers between images:
// an image that defines a register anew recolours every image on the screen
// drawn with it. So a register keeps its colour from image to image (the
// palette below), until a whole picture, which covers all the others, starts
// a new one. Pixels not drawn keep what the screen showed (background select
// 1): every pixel of the image's bands is drawn, and a band left out (no
// sixels, only the '-' that passes it) leaves the screen as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/rgb_view.h"
#include "render/image_rect.h"

namespace vif {

// Colour registers the images use at most (xterm as a VT340 with
// numColorRegisters 256; DEC's own had 16, as xterm has unless told more).
constexpr int kSixelRegisters = 256;

// Which register holds which colour, from image to image, of the terminal's
// `registers` (at most kSixelRegisters). Registers are given out in order,
// 0 first. The encoder asks for every run of pixels, so the colours sit in a
// small open-addressed table (at most half full) rather than a node-based
// map.
class SixelPalette {
 public:
  explicit SixelPalette(int registers = kSixelRegisters);
  // The register of `rgb` (0xRRGGBB), given one if it has none; none left: -1.
  int RegisterOf(std::uint32_t rgb);
  // The colour register `reg` (given out) holds.
  std::uint32_t ColourOf(int reg) const { return colours_[static_cast<std::size_t>(reg)]; }
  int registers() const { return registers_; }
  void Reset();

 private:
  static constexpr std::size_t kSlots = 2 * kSixelRegisters;  // a power of two
  static constexpr std::uint32_t kFree = 0xFFFFFFFF;           // no 0xRRGGBB colour
  std::array<std::uint32_t, kSlots> keys_;
  std::array<std::uint8_t, kSlots> regs_;
  std::array<std::uint32_t, kSixelRegisters> colours_;
  int registers_;
  int given_ = 0;
};

// The sixel image of `rect` of `image`, to be drawn at the cursor, its
// colours in the registers `palette` gives them; empty if the palette has
// too few registers left (start a new palette, and send the whole picture).
std::string SixelImage(RgbView image, ImageRect rect, SixelPalette& palette);
// The same image with only the bands (six lines each, from the rectangle's
// top) marked in `drawn_bands` drawn; the others are left out, and the
// screen keeps what it shows there. Only the drawn bands' registers are
// defined.
std::string SixelImage(RgbView image, ImageRect rect, SixelPalette& palette, const std::vector<bool>& drawn_bands);

// Each colour of an RGB image to the nearest of a 6x6x6 cube, so that a
// picture of averaged colours needs no more registers than there are.
void QuantiseToCube(std::uint8_t* rgb, std::size_t bytes);
constexpr int kCubeColours = 6 * 6 * 6;

// A picture of more colours than the terminal has registers (a shrunk
// picture's averages, where the registers are fewer than the cube's 216)
// brought to at most `colours` of them, chosen from the picture's own: the
// most common first, then each next one the colour that those chosen so far
// leave worst off (its pixels times its squared distance to the nearest
// chosen one), so that the VGA's own colours, which cover most of the
// picture, stay exact, and the blends between them get what is left. Each
// pixel then becomes the nearest chosen colour.
class ColourReduction {
 public:
  explicit ColourReduction(int colours);
  // Chooses the colours from the `pixels` pixels at `rgb`.
  void Choose(const std::uint8_t* rgb, std::size_t pixels);
  bool chosen() const { return !chosen_.empty(); }
  const std::vector<std::uint32_t>& colours() const { return chosen_; }  // 0xRRGGBB
  // Each of the `pixels` pixels at `rgb` to the nearest chosen colour
  // (colours the choice did not see too).
  void Apply(std::uint8_t* rgb, std::size_t pixels);

 private:
  // The chosen colour nearest `rgb`, from the table, found if it is not there.
  std::uint32_t NearestOf(std::uint32_t rgb);
  void Remember(std::uint32_t rgb, std::uint32_t nearest);
  int colours_;
  std::vector<std::uint32_t> chosen_;
  // An open-addressed table, colour to the chosen one nearest it, at most
  // half full.
  std::vector<std::uint32_t> keys_, values_;
  std::size_t filled_ = 0;
};

// A sixel register's component: 8 bits to percent, rounded.
constexpr int SixelPercent(int component) { return (component * 100 + 127) / 255; }

}  // namespace vif
