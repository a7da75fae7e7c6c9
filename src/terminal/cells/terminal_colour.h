// Colours as a terminal is told them, at the depth it takes: 24-bit colour,
// the 256 colours of xterm's cube and grey ramp, or the 16 ANSI colours.
#pragma once

#include <cstdint>
#include <string>

#include "display/cell_look.h"
#include "encode/colour_palettes.h"
#include "terminal/questions/terminal_info.h"

namespace vif {

// A colour as the terminal is told it: 0xRRGGBB in 24-bit colour, the colour
// index with 256 or 16 colours, or the terminal's own (SGR 39/49).
constexpr std::uint32_t kOwnColour = 0x0100'0000;

// `c` as a terminal of `depth` is told it (inline: every frame encodes its
// sixteen colours).
inline std::uint32_t EncodeColour(ColourDepth depth, Rgb8 c) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    case ColourDepth::k256:
      return NearestXterm256(c);
    case ColourDepth::k16:
      return NearestAnsi16(c);
  }
  return kOwnColour;
}

// The SGR parameters that set `colour` (from EncodeColour, or kOwnColour) as
// the foreground or the background: "38;2;r;g;b", "48;5;n", "31", "49".
void AppendSgrColour(std::string& out, ColourDepth depth, std::uint32_t colour, bool background);

}  // namespace vif
