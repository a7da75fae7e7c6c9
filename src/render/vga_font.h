// The character generator's fonts, in code page 437 order: one byte a scan
// line, top line first, bit 7 the leftmost of the 8 dots. The VGA adds the
// ninth dot of each cell itself (see rasteriser.cpp).
//   kFont8x16  the 80x25 mode's font: the console font default8x16
//   kFont8x8   the 80x50 mode's font: the console font Uni2-VGA8, but for
//              the glyphs it lacks (0x10, 0x11, 0x9E, 0xA9, 0xEC, 0xEF, 0xF0)
//              and those it draws with another character's glyph (the
//              double box lines with the single ones, the triangles 0x1E
//              and 0x1F with the arrows 0x18 and 0x19, alpha with the sharp
//              s, omega with a box corner, phi with the division sign: these
//              and the codes they collide with). Those are the top 8 lines
//              of the 8x9 console font default8x9, the PC's own 8x8 designs
//              with a ninth line below them.
// Both are made from the console fonts at build time; the generated source
// names the files it read.
#pragma once

#include <array>
#include <cstdint>

namespace vif {

extern const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16;
extern const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8;

}  // namespace vif
