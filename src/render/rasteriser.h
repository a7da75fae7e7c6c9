// A frame of the machine to the picture a VGA draws of it.
#pragma once

#include <cstdint>

#include "display/frame.h"
#include "render/picture.h"

namespace vif {

// Draws `frame` as the VGA shows it at `time_ns` (the moment decides the
// blink phase of the cursor and of blinking characters; pass frame.time_ns
// for the moment the frame was taken).
void RasteriseFrame(const Frame& frame, std::uint64_t time_ns, Picture& out);

}  // namespace vif
