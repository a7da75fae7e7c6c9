/*
 * Picks the picture's size by trying the requested scale, then the largest whole scale, then a
 * fractional fit, and centres the result; no state is kept between calls.
 */
#include "window/picture_layout.h"

#include <algorithm>
#include <cmath>

#include "render/picture.h"

namespace vif {

int ShownWidth() { return Picture::kWidth; }
int ShownHeight(bool monitor_aspect) { return monitor_aspect ? Picture::kWidth * 3 / 4 : Picture::kHeight; }

// Returns 1 even when the picture does not fit, so PlacePicture checks the fit first.
int LargestWholeScale(int width, int height, bool monitor_aspect) {
  return std::max(1, std::min(width / ShownWidth(), height / ShownHeight(monitor_aspect)));
}

PixelRect PlacePicture(int width, int height, bool monitor_aspect, bool fill, int scale) {
  const int w1 = ShownWidth();
  const int h1 = ShownHeight(monitor_aspect);
  int w = 0, h = 0;
  // A requested scale that fits wins even over `fill`.
  if (scale > 0 && w1 * scale <= width && h1 * scale <= height) {
    w = w1 * scale;
    h = h1 * scale;
  } else if (!fill && w1 <= width && h1 <= height) {
    const int s = LargestWholeScale(width, height, monitor_aspect);
    w = w1 * s;
    h = h1 * s;
  } else {
    // As large as fits: the side that limits it is filled exactly.
    if (static_cast<long>(width) * h1 <= static_cast<long>(height) * w1) {
      w = width;
      // For 1920x1080 at 720x400, 768000 <= 777600, so w is 1920 and h rounds from 1066.67 to
      // 1067.
      h = static_cast<int>(std::lround(static_cast<double>(width) * h1 / w1));
    } else {
      h = height;
      w = static_cast<int>(std::lround(static_cast<double>(height) * w1 / h1));
    }
  }
  // The inner max keeps clamp's upper bound from dropping below 0 for a negative output size.
  w = std::clamp(w, 0, std::max(width, 0));
  h = std::clamp(h, 0, std::max(height, 0));
  return {(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace vif
