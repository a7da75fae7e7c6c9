// Sixel: a picture as the DEC terminals (and xterm as a VT340, mlterm, foot,
// WezTerm, ...) take it. The image is drawn at the cursor, in bands of six
// pixel lines; its colours are defined in the image itself (a palette per
// image: the registers it uses, in RGB percent), so that no image depends on
// what another left in the registers. Pixels not drawn keep what the screen
// showed (background select 1), and every pixel of the image is drawn.
#pragma once

#include <string>

#include "terminal/kitty_graphics.h"
#include "terminal/image_rect.h"

namespace vif {

// Colour registers an image uses at most; an image of more colours (a
// shrunk picture, averaged) takes the nearest of a 6x6x6 cube instead.
constexpr int kSixelRegisters = 256;

// The sixel image of `rect` of `image`, to be drawn at the cursor.
std::string SixelImage(RgbView image, ImageRect rect);

// A sixel register's component: 8 bits to percent, rounded.
constexpr int SixelPercent(int component) { return (component * 100 + 127) / 255; }

}  // namespace vif
