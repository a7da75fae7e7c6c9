// A rectangle of an RGB image as a PNG of palette indices (colour type 3),
// for kitty's protocol (f=100, which kitty decodes). The VGA shows at most
// 16 colours at once, so the indices take 1, 2 or 4 bits a pixel: the
// compressor reads 1/24 to 1/6 of the bytes the same pixels take as RGB, and
// packs them smaller. A picture of more than 256 colours (a shrunk one's
// averaged colours) has no such PNG.
#pragma once

#include <optional>
#include <string>

#include "terminal/pixels/image_rect.h"
#include "terminal/pixels/rgb_view.h"

namespace vif {

// The PNG file's bytes; nothing where the rectangle has more than 256 colours.
std::optional<std::string> IndexedPng(RgbView image, ImageRect rect);

}  // namespace vif
