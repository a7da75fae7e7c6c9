// What changed between two pictures, as the animation formats store it: the
// smallest rectangle that holds every pixel that differs. A GIF image and an
// APNG frame each cover one rectangle and leave the rest of the screen as
// the frames before left it.
#pragma once

#include "render/picture.h"

namespace vif {

// A rectangle of the 720x400 picture.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

constexpr PictureRect kWholePicture{0, 0, Picture::kWidth, Picture::kHeight};

// The smallest rectangle that holds every pixel that differs; empty if none.
PictureRect ChangedRect(const Picture& before, const Picture& after);

}  // namespace vif
