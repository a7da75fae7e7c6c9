// A rectangle of an RGB image as a PNG of palette indices (colour type 3),
// for kitty's protocol (f=100, which kitty decodes). The VGA shows at most
// 16 colours at once, so the indices take 1, 2 or 4 bits a pixel: the
// compressor reads 1/24 to 1/6 of the bytes the same pixels take as RGB, and
// packs them smaller. A picture of more than 256 colours (a shrunk one's
// averaged colours) has no such PNG.
//
// A new screen of the show is drawn right after a pause, so its making is
// all lateness at the terminal: the encoder looks at each pixel once, skips
// the rows that repeat the row above, compresses with a deflate writer made
// for such pictures (scanline_deflate.h), and keeps its buffers from one
// picture to the next (one set a thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "render/image_rect.h"
#include "encode/rgb_view.h"

namespace vif {

// Appends the PNG file's bytes to `out`; false, with `out` as it was, where
// the rectangle has more than 256 colours.
bool AppendIndexedPng(RgbView image, ImageRect rect, std::string& out);
// The same, as a file of its own.
std::optional<std::string> IndexedPng(RgbView image, ImageRect rect);

// Appends `size` bytes as a zlib stream (RFC 1950) made by zlib at its quick
// level, with one stream a thread kept from call to call: kitty's
// compressed RGB (o=z), for the pictures that have no palette. (The PNG's
// own scan lines go through the compressor made for them.)
void AppendZlib(const std::uint8_t* data, std::size_t size, std::string& out);

}  // namespace vif
