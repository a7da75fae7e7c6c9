// kitty's graphics protocol: pictures inside the escape codes (APC: ESC _ G
// keys ; payload ESC \), never a file or shared memory, so that a terminal
// on another machine shows them too. Pixels go as a PNG of palette indices
// (f=100) where they have at most 256 colours, else as 24-bit RGB (f=24)
// compressed with zlib, base64-encoded, in chunks of at most 4096 bytes. Every
// command is quiet (q=2: the terminal answers nothing, which would arrive
// on the input among the keys) and leaves the cursor where it is (C=1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "render/image_rect.h"
#include "encode/rgb_view.h"

namespace vif {

// The picture's image id, and its one placement.
constexpr std::uint32_t kKittyImageId = 7300;

// The whole image under `id`, shown at the cursor: sent again under the
// same id, it replaces what was shown.
std::string KittyWholeImage(std::uint32_t id, RgbView image);
// A rectangle of `image` composed onto the shown image's pixels (its root
// frame, edited in place), where the terminal has kitty's animation
// commands: one command, or several for parts of it, each in one chunk.
std::string KittyComposeRect(std::uint32_t id, RgbView image, ImageRect rect);
// Deletes the image and its placements.
std::string KittyDelete(std::uint32_t id);

// Standard base64, with padding.
void AppendBase64(std::string& out, std::string_view bytes);

}  // namespace vif
