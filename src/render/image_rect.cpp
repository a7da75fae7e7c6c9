#include "render/image_rect.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vif {

namespace {

// The first byte at which `a` and `b` (n bytes each) differ; n if none.
// Eight bytes a compare: most lines are the same, or differ early.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last byte at which they differ; 0 if none.
std::size_t EndOfDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t end = n;
  for (; end >= 8; end -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + end - 8, 8);
    std::memcpy(&y, b + end - 8, 8);
    if (x != y) break;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

}  // namespace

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
    const std::size_t first = FirstDifference(a, b, row);
    if (first == row) continue;
    const int left = static_cast<int>(first / 3);
    const int right = static_cast<int>((EndOfDifference(a, b, row) + 2) / 3);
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

}  // namespace vif
