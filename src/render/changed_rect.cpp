#include "render/changed_rect.h"

namespace vif {

ImageRect ChangedRect(const Picture& before, const Picture& after) {
  // Changed lines however far apart are one rectangle: the bounding one.
  const std::vector<ImageRect> rects =
      ChangedRects(before.rgb.data(), after.rgb.data(), Picture::kWidth, Picture::kHeight, Picture::kHeight);
  return rects.empty() ? ImageRect{} : rects.front();
}

}  // namespace vif
