// An RGB image in memory, as the encoders read it.
#pragma once

#include <cstdint>

namespace vif {

// Row by row, `width` pixels a row, three bytes a pixel.
struct RgbView {
  const std::uint8_t* rgb = nullptr;
  int width = 0;
  int height = 0;
};

}  // namespace vif
