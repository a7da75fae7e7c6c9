#include "export/changed_rect.h"

#include <cstddef>
#include <cstring>

namespace vif {

namespace {

const std::uint8_t* Row(const Picture& p, int y) { return p.rgb.data() + static_cast<std::size_t>(y) * Picture::kWidth * 3; }

bool SamePixel(const Picture& a, const Picture& b, int x, int y) {
  return std::memcmp(Row(a, y) + x * 3, Row(b, y) + x * 3, 3) == 0;
}

}  // namespace

PictureRect ChangedRect(const Picture& before, const Picture& after) {
  constexpr std::size_t kRowBytes = Picture::kWidth * 3;
  int top = 0;
  while (top < Picture::kHeight && std::memcmp(Row(before, top), Row(after, top), kRowBytes) == 0) ++top;
  if (top == Picture::kHeight) return {};
  int bottom = Picture::kHeight - 1;
  while (std::memcmp(Row(before, bottom), Row(after, bottom), kRowBytes) == 0) --bottom;
  int left = Picture::kWidth - 1;
  int right = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < left; ++x) {
      if (!SamePixel(before, after, x, y)) {
        left = x;
        break;
      }
    }
    for (int x = Picture::kWidth - 1; x > right; --x) {
      if (!SamePixel(before, after, x, y)) {
        right = x;
        break;
      }
    }
  }
  // Each scan stops short only of a column it already holds, so a row whose
  // one change is in column 0 or 719 still lands in the rectangle.
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace vif
