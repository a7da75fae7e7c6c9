// How a text cell looks on the VGA: what the attribute controller makes of
// the attribute byte, the colours the DAC gives its colour numbers, and the
// blink of characters and of the cursor. Every front end asks here, so the
// terminal, the window, the exports and the browser cannot disagree.
//
// The attribute controller in the BIOS's colour text modes has blink enabled
// (attribute mode control register, bit 3): bits 0-3 of the attribute are the
// foreground colour, bits 4-6 the background, and bit 7 makes the character
// blink instead of giving a bright background.
//
// Blink runs off a counter of vertical retraces (70.086 Hz): the cursor shows
// while bit 3 of the counter is set (8 frames on, 8 off: 4.4 Hz), blinking
// characters show their foreground while bit 4 is set (16 frames on, 16 off:
// 2.2 Hz); in the other half they show as their background. Frame 0 starts
// when the machine is switched on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "display/dac_palette.h"
#include "display/frame.h"
#include "display/input_status.h"

namespace vif {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// A DAC entry as the DAC's output shows it: 6-bit components scaled to 8 bits.
constexpr Rgb8 ToRgb8(const DacColour& c) { return {Dac6To8(c.red), Dac6To8(c.green), Dac6To8(c.blue)}; }

// The attribute byte as the attribute controller resolves it: colour numbers.
struct CellColours {
  std::uint8_t foreground = 7;  // 0-15
  std::uint8_t background = 0;  // 0-7
  bool blink = false;
  friend bool operator==(const CellColours&, const CellColours&) = default;
};

constexpr CellColours ResolveAttribute(std::uint8_t attribute) {
  return {static_cast<std::uint8_t>(attribute & 0x0F), static_cast<std::uint8_t>(attribute >> 4 & 0x07),
          (attribute & 0x80) != 0};
}

// The colour a colour number shows in this frame, through the DAC.
inline Rgb8 ColourOf(const Frame& frame, int colour) { return ToRgb8(frame.colours[colour & 0x0F]); }

// What one cell shows: its glyph and its colours as pixels take them.
struct CellLook {
  std::uint8_t code = ' ';
  Rgb8 foreground;
  Rgb8 background;
  bool blink = false;  // the foreground blinks (shows as background half the time)
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

inline CellLook LookOfCell(const Frame& frame, int column, int row) {
  const CellColours c = ResolveAttribute(frame.attribute(column, row));
  return {frame.character(column, row), ColourOf(frame, c.foreground), ColourOf(frame, c.background), c.blink};
}

// How far a fade has taken the sixteen colours below the palette a mode set
// loads, in 63rds of full brightness: 0 at full colour, 63 when all is black.
inline int FadeDepth(const Frame& frame) {
  int depth = 0;
  for (int n = 0; n < 16; ++n) {
    const DacColour& full = DacPalette::Default()[kColourToDacEntry[n]];
    const DacColour& now = frame.colours[n];
    depth = std::max({depth, full.red - now.red, full.green - now.green, full.blue - now.blue});
  }
  return depth;
}

// The blink counter.
constexpr std::uint64_t kCursorBlinkFrames = 8;      // on for 8 frames, off for 8
constexpr std::uint64_t kCharacterBlinkFrames = 16;  // on for 16 frames, off for 16

constexpr std::uint64_t DisplayFrameAt(std::uint64_t time_ns) { return time_ns / InputStatus::kFrameNs; }
constexpr bool CursorBlinkOn(std::uint64_t time_ns) { return (DisplayFrameAt(time_ns) & kCursorBlinkFrames) != 0; }
constexpr bool CharacterBlinkOn(std::uint64_t time_ns) {
  return (DisplayFrameAt(time_ns) & kCharacterBlinkFrames) != 0;
}
// The first moment after `time_ns` at which the cursor's or the characters'
// blink phase turns: a front end that holds a still picture redraws then.
constexpr std::uint64_t NextBlinkTurnNs(std::uint64_t time_ns) {
  const std::uint64_t next = DisplayFrameAt(time_ns) / kCursorBlinkFrames * kCursorBlinkFrames + kCursorBlinkFrames;
  return next * InputStatus::kFrameNs;
}

}  // namespace vif
