// What the answers to the start-up questions conclude: how the show is
// drawn in this terminal, and one cell's size in pixels for a picture.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/questions/picture_answers.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/terminal_view.h"

namespace vif {

enum class ShownAs : std::uint8_t { kCells, kKitty, kSixel };

struct ViewDecision {
  ShownAs shown_as = ShownAs::kCells;
  bool kitty_frames = false;  // kitty: a changed rectangle is composed onto the image
  std::string refusal;        // --pixels where none can be drawn: one line why
};

// kitty's protocol where it is spoken, else sixel, else the cells; pictures
// need the pixel size of a cell (from the answers, or the text area and the
// size in cells).
ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting);

// One cell in pixels: as answered, else the text area's share of
// `columns` x `rows`; unknown if neither was said.
PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows);

}  // namespace vif
