#include "encode/colour_palettes.h"

#include <array>
#include <cstdlib>

namespace vif {

namespace {

int DistanceSquared(Rgb8 a, Rgb8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The 16 ANSI colours in their order (black, red, green, yellow, blue,
// magenta, cyan, white, then the bright ones), as a PC's DAC shows them.
constexpr std::array<Rgb8, 16> kAnsiColours = {{
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};

// The levels of each component of xterm's 6x6x6 colour cube.
constexpr std::array<std::uint8_t, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int NearestCubeLevel(std::uint8_t v) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(v - kCubeLevels[i]) < std::abs(v - kCubeLevels[best])) best = i;
  return best;
}

}  // namespace

std::uint8_t NearestXterm256(Rgb8 c) {
  const int r = NearestCubeLevel(c.r), g = NearestCubeLevel(c.g), b = NearestCubeLevel(c.b);
  const Rgb8 cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
  int best_index = 16 + 36 * r + 6 * g + b;
  int best_distance = DistanceSquared(c, cube);
  // The grey ramp: 24 steps of 10 from 8.
  for (int i = 0; i < 24; ++i) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * i);
    const int d = DistanceSquared(c, {level, level, level});
    if (d < best_distance) {
      best_distance = d;
      best_index = 232 + i;
    }
  }
  return static_cast<std::uint8_t>(best_index);
}

std::uint8_t NearestAnsi16(Rgb8 c) {
  int best = 0;
  for (int i = 1; i < 16; ++i)
    if (DistanceSquared(c, kAnsiColours[i]) < DistanceSquared(c, kAnsiColours[best])) best = i;
  return static_cast<std::uint8_t>(best);
}

}  // namespace vif
