// One snapshot of what the machine shows: the visible cells, the sixteen
// attribute colours as the DAC gives them now, and the hardware cursor. Every
// front end (terminal, window, recorder, image export) draws from this.
#pragma once

#include <array>
#include <cstdint>

#include "display/dac_palette.h"

namespace vif {

struct Frame {
  static constexpr int kMaxColumns = 80;
  static constexpr int kMaxRows = 50;

  int columns = 80;
  int rows = 25;
  int font_height = 16;  // scan lines per character: 16 in 80x25, 8 in 80x50
  std::uint8_t video_mode = 3;
  // Counts the mode sets since power-on; a new value means the screen was reset.
  std::uint32_t mode_sets = 0;

  // Visible cells, row by row: character (code page 437), then attribute.
  std::array<std::uint8_t, kMaxColumns * kMaxRows * 2> cells{};
  // Attribute colour 0-15 as shown now: the DAC entry the attribute controller maps it to.
  std::array<DacColour, 16> colours{};

  int cursor_column = 0;  // 0-based
  int cursor_row = 0;
  bool cursor_visible = true;
  std::uint8_t cursor_start = 6;  // scan lines, as the BIOS cursor-shape service takes them
  std::uint8_t cursor_end = 7;

  std::uint64_t time_ns = 0;

  std::uint8_t character(int column, int row) const { return cells[(row * columns + column) * 2]; }
  std::uint8_t attribute(int column, int row) const { return cells[(row * columns + column) * 2 + 1]; }
};

// The attribute controller's palette registers as the BIOS programs them for
// the colour text modes: colour number to DAC entry.
inline constexpr std::array<std::uint8_t, 16> kColourToDacEntry = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                    56, 57, 58, 59, 60, 61, 62, 63};

// 6-bit DAC component to 8 bits, as the DAC's output scales it.
constexpr std::uint8_t Dac6To8(std::uint8_t c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); }

}  // namespace vif
