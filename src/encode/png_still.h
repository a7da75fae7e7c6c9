// PNG stills of the VGA picture (libpng). A picture of at most 256 colours
// (every text-mode frame: 16 colours at most) is stored with a palette, the
// rest as 8-bit RGB; either way the pixels decode to the picture exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/picture.h"

namespace vif {

// Encodes `picture` as a PNG file's bytes.
bool EncodePng(const Picture& picture, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace vif
