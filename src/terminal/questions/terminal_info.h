// What the program learns of the terminal it runs in before the show starts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "display/cell_look.h"
#include "terminal/questions/picture_answers.h"

namespace vif {

enum class ColourDepth { kTrueColour, k256, k16 };

struct TerminalInfo {
  int columns = 80;
  int rows = 50;
  // Where the shell left the cursor, 1-based; unknown if the terminal did not say.
  std::optional<int> cursor_column, cursor_row;
  // The terminal's own colours, where it answered the queries (OSC 10, 11, 4).
  std::optional<Rgb8> foreground, background;
  std::array<std::optional<Rgb8>, 16> palette{};
  // The same colours as the terminal wrote them ("rgb:1e1e/1e1e/2e2e", an
  // alpha left out), to be given back exactly when the show ends: a terminal
  // that ignores the colour resets ends as it began.
  struct ColourTexts {
    std::optional<std::string> foreground, background;
    std::array<std::optional<std::string>, 16> palette{};
  };
  ColourTexts colour_texts;
  bool synchronized_output = false;  // answered the mode 2026 query with 1 or 2
  ColourDepth depth = ColourDepth::kTrueColour;
  // An erase fills with the pen's background colour ("bce"), as nearly every
  // terminal does; GNU screen, unless told to, erases in its own background.
  bool erases_in_colour = true;
  std::string term;  // $TERM, for the recording's header
  // What it said of pictures (kitty's graphics, sixel) and of its pixels;
  // the text area also from the window-size ioctl, where it fills it in.
  PictureAnswers pictures;
};

}  // namespace vif
