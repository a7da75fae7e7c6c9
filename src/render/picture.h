// The picture a VGA monitor shows in the text modes: 720x400 pixels (80
// cells of 9 dots, 400 scan lines), 8-bit RGB, row by row from the top-left.
// The window, the exports and the browser all show this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/cell_look.h"

namespace vif {

struct Picture {
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 400;

  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth * kHeight * 3));

  Rgb8 at(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 3);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  void set(int x, int y, Rgb8 c) {
    const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 3);
    rgb[i] = c.r;
    rgb[i + 1] = c.g;
    rgb[i + 2] = c.b;
  }
  friend bool operator==(const Picture&, const Picture&) = default;
};

}  // namespace vif
