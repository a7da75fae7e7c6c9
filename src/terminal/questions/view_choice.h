// What the answers to the start-up questions conclude: how the show is
// drawn in this terminal, and one cell's size in pixels for a picture.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/questions/picture_answers.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/terminal_view.h"

namespace vif {

enum class ShownAs : std::uint8_t { kCells, kKitty, kSixel, kSymbols };

// The screen the cells must hold (the tall mode's), and the smallest
// terminal the symbols are drawn in.
constexpr int kCellsColumns = 80, kCellsRows = 50;
constexpr int kSymbolsMinColumns = 40, kSymbolsMinRows = 12;

// The terminal's size in cells; 0x0 where it does not know it (a serial
// line), which is taken at its user's word: the cells.
struct CellCount {
  int columns = 0, rows = 0;
  bool known() const { return columns > 0 && rows > 0; }
};

struct ViewDecision {
  ShownAs shown_as = ShownAs::kCells;
  bool kitty_frames = false;  // kitty: a changed rectangle is composed onto the image
  // The view goes with the terminal's size: the cells where they fit, the
  // symbols where they do not (and the terminal is asked to grow).
  bool follows_size = false;
  std::string refusal;        // a view that cannot be drawn here: one line why
};

// kitty's protocol where it is spoken, else sixel; else the cells where the
// terminal holds them, else the symbols; pictures need the pixel size of a
// cell (from the answers, or the text area and the size in cells).
ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting,
                        CellCount size = {});

// The view for a terminal now of `size`, the one before being `decision`:
// where it goes with the size, the cells or the symbols, whichever fits.
ViewDecision ViewAtSize(const ViewDecision& decision, CellCount size);

// One cell in pixels: as answered, else the text area's share of
// `columns` x `rows`; unknown if neither was said.
PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows);

}  // namespace vif
