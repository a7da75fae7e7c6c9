// How the terminal shows the show: as text cells, as the VGA's own pixels
// where the terminal draws pictures, or as the VGA's picture drawn in
// symbols in the cells the terminal has. --cells, --pixels and --symbols
// insist on one; without them the terminal's answers and its size decide.
#pragma once

namespace vif {

enum class TerminalView {
  kAuto,     // pictures where the terminal draws them, else cells where they fit, else symbols
  kPixels,   // --pixels: pictures, or a refusal where the terminal draws none
  kCells,    // --cells: text cells, whatever the terminal can do (a refusal where they do not fit)
  kSymbols,  // --symbols: the picture in symbols, at any size down to the smallest
};

}  // namespace vif
