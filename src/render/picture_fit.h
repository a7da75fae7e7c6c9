// The VGA's picture at the size a terminal's text area holds: the largest
// whole scale that fits (each VGA dot a square of whole terminal pixels,
// exact), or, where even one dot a pixel does not fit, a smaller picture
// with the aspect kept, each of its pixels the average of the VGA dots it
// covers (a box filter over the area, fractions of dots weighed).
#pragma once

#include <cstdint>
#include <vector>

#include "render/picture.h"

namespace vif {

struct PictureFit {
  int width = 0;   // of the picture on the terminal, in pixels
  int height = 0;
  int scale = 0;   // whole scale; 0 where the picture is shrunk
  friend bool operator==(const PictureFit&, const PictureFit&) = default;
};

// The fit for a room of `max_width` x `max_height` pixels; empty (0x0) only
// if the room has no pixel at all.
PictureFit FitPicture(int max_width, int max_height);

// Scales the scan lines [first_line, end_line) of `picture` into `out`, an
// RGB image of fit.width x fit.height (resized to it if it is not), and
// gives the lines of `out` they make: [out_first, out_end).
void ScalePictureLines(const Picture& picture, const PictureFit& fit, int first_line, int end_line,
                       std::vector<std::uint8_t>& out, int& out_first, int& out_end);

}  // namespace vif
