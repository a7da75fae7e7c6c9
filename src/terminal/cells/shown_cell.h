// A cell as the terminal renderer keeps it, by what can be seen of it: what
// the terminal shows there, or what it should show. A cell that shows one
// colour (a blank, a full block, a glyph in its own background) is sent as a
// space in that colour; what cannot be seen is neither compared nor sent.
#pragma once

#include <array>
#include <cstdint>

#include "display/frame.h"
#include "terminal/cells/terminal_colour.h"

namespace vif {

// Besides the colours EncodeColour gives and kOwnColour, a cell's colour
// may be one of these.
constexpr std::uint32_t kUntouched = 0x0200'0000;  // a cell of the DOS screen nobody wrote: the shell's
constexpr std::uint32_t kForgotten = 0x0400'0000;  // not known: whatever is there is redrawn
constexpr std::uint32_t kNotSeen = 0x0800'0000;    // the foreground of a cell that shows one colour

constexpr std::uint8_t kBlankCode = ' ';

// The renderer's cells: kStride a row, whatever the screen's width.
constexpr int kStride = Frame::kMaxColumns;
constexpr int kMaxCells = Frame::kMaxColumns * Frame::kMaxRows;

// What a cell shows: a glyph in two colours, or one colour (fg kNotSeen,
// code a space).
struct ShownCell {
  std::uint32_t fg = kForgotten;
  std::uint32_t bg = kForgotten;
  std::uint8_t code = 0;
  bool blink = false;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

constexpr ShownCell OneColour(std::uint32_t colour) { return {kNotSeen, colour, kBlankCode, false}; }
constexpr ShownCell kUntouchedCell = OneColour(kUntouched);
constexpr ShownCell kForgottenCell{};

using ShownCells = std::array<ShownCell, kMaxCells>;

// Which of a glyph's colours can be seen: a blank shows only its
// background, a full block only its foreground.
enum class GlyphShape : std::uint8_t { kBlank, kFullBlock, kTwoColours };

// A code page 437 glyph as the terminal is sent it: its UTF-8, and its shape.
struct TerminalGlyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  GlyphShape shape = GlyphShape::kTwoColours;
};

// Every code's glyph, encoded once at start-up from the code page table.
extern const std::array<TerminalGlyph, 256> kTerminalGlyphs;

}  // namespace vif
