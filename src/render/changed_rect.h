// What changed between two pictures, as the animation formats store it: the
// smallest rectangle that holds every pixel that differs. A GIF image and an
// APNG frame each cover one rectangle and leave the rest of the screen as
// the frames before left it.
#pragma once

#include "render/image_rect.h"
#include "render/picture.h"

namespace vif {

constexpr ImageRect kWholePicture{0, 0, Picture::kWidth, Picture::kHeight};

// The smallest rectangle that holds every pixel that differs; empty if none.
ImageRect ChangedRect(const Picture& before, const Picture& after);

}  // namespace vif
