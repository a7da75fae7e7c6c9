// The character generator's fonts, in code page 437 order: one byte a scan
// line, top line first, bit 7 the leftmost of the 8 dots. The VGA adds the
// ninth dot of each cell itself (see rasteriser.cpp).
//   kFont8x16  the 80x25 mode's font: the IBM VGA's own 8x16
//   kFont8x8   the 80x50 mode's font: the IBM 8x8 that the VGA BIOS loads
//              for its 8-line modes (INT 10h AX=1112h)
// Both are rasterised at build time by FreeType from TrueType conversions of
// the ROM fonts (Px_IBM_VGA8 and Px_IBM_BIOS, "The Ultimate Oldschool PC Font
// Pack" by VileR, CC BY-SA 4.0), at the sizes where each ROM dot is one
// pixel; the generated source names the files it read.
#pragma once

#include <array>
#include <cstdint>

namespace vif {

extern const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16;
extern const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8;

}  // namespace vif
