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

// Draws only the rows of cells [first_row, end_row) of `frame` into `out`,
// which holds the picture of a frame of the same mode (columns, rows, font)
// whose other rows look as this frame's do: a front end that knows which
// rows changed redraws only those.
void RasteriseCellRows(const Frame& frame, std::uint64_t time_ns, int first_row, int end_row, Picture& out);

// What of a frame's picture the moment decides: whether its blinking
// characters show (if it has any), and whether the cursor is drawn.
struct RasterLook {
  enum Characters : std::uint8_t { kNoneBlink, kOn, kOff };
  Characters characters = kNoneBlink;
  bool cursor_drawn = false;
  friend bool operator==(const RasterLook&, const RasterLook&) = default;
};
RasterLook RasterLookAt(const Frame& frame, std::uint64_t time_ns);

// Whether the picture of `frame` changes by itself, at the blink turns: a
// visible cursor, or characters with the blink bit.
bool PictureBlinks(const Frame& frame);

}  // namespace vif
