/*
 * Finds which parts of an RGB picture changed between two frames, as rectangles gathered from top
 * to bottom, and widens a rectangle to whole character cells. Both buffers hold width x height
 * pixels of three bytes, without row padding.
 */
#include "terminal/pixels/image_rect.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vif {

std::vector<ImageRect> ChangedRects(const std::uint8_t* before, const std::uint8_t* now, int width, int height,
                                    int merge_gap) {
  std::vector<ImageRect> rects;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  ImageRect open;  // the run being gathered
  int last_changed = -1;
  auto close = [&] {
    if (!open.empty()) rects.push_back(open);
    open = {};
  };
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = before + static_cast<std::size_t>(y) * row;
    const std::uint8_t* b = now + static_cast<std::size_t>(y) * row;
    if (std::memcmp(a, b, row) == 0) continue;
    // Neither scan needs a bound, since the row is known to differ and both stop at a differing
    // pixel.
    int left = 0, right = width;
    while (std::memcmp(a + left * 3, b + left * 3, 3) == 0) ++left;
    while (std::memcmp(a + (right - 1) * 3, b + (right - 1) * 3, 3) == 0) --right;
    // With merge_gap 3, changes in rows 4 and 7 share a rectangle; with 2 they are split.
    if (!open.empty() && y - last_changed > merge_gap) close();
    if (open.empty()) {
      open = {left, y, right - left, 1};
    } else {
      const int x0 = std::min(open.x, left), x1 = std::max(open.x + open.width, right);
      open = {x0, open.y, x1 - x0, y + 1 - open.y};
    }
    last_changed = y;
  }
  close();
  return rects;
}

ImageRect SnapToCells(ImageRect rect, int cell_width, int cell_height, int width, int height) {
  if (rect.empty() || cell_width <= 0 || cell_height <= 0) return rect;
  const int x0 = rect.x / cell_width * cell_width, y0 = rect.y / cell_height * cell_height;
  // The far edge rounds up, then is clipped where the image ends inside a cell: x 5, width 4 and
  // cells of 8 span 0 to 16.
  const int x1 = std::min(width, (rect.x + rect.width + cell_width - 1) / cell_width * cell_width);
  const int y1 = std::min(height, (rect.y + rect.height + cell_height - 1) / cell_height * cell_height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace vif
