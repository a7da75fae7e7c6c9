// The colours of a terminal's palettes, for whatever is drawn in its cells:
// the nearest of xterm's 256 (its colour cube and grey ramp) and of the 16
// ANSI colours, taken in the colours a PC shows them.
#pragma once

#include <cstdint>

#include "display/cell_look.h"

namespace vif {

// The nearest colour of a 256-colour terminal's colour cube (16-231) or grey
// ramp (232-255); the first 16 differ from terminal to terminal, so are not used.
std::uint8_t NearestXterm256(Rgb8 c);
// The nearest of the 16 ANSI colours (0-7 normal, 8-15 bright), taken in the
// colours a PC shows for them.
std::uint8_t NearestAnsi16(Rgb8 c);

}  // namespace vif
