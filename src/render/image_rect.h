// A rectangle of pixels, and the parts of a picture that changed.
#pragma once

#include <cstdint>
#include <vector>

namespace vif {

struct ImageRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

// Where `now` differs from `before` (two RGB images of width x height): one
// rectangle for each run of changed lines, as narrow as its changes; runs
// fewer than `merge_gap` unchanged lines apart are one rectangle.
std::vector<ImageRect> ChangedRects(const std::uint8_t* before, const std::uint8_t* now, int width, int height,
                                    int merge_gap);

}  // namespace vif
