// How the terminal shows the show: as text cells, or as the VGA's own
// pixels where the terminal draws pictures. --cells and --pixels insist on
// one; without either the terminal's answers decide.
#pragma once

namespace vif {

enum class TerminalView {
  kAuto,    // pictures where the terminal draws them, else cells
  kPixels,  // --pixels: pictures, or a refusal where the terminal draws none
  kCells,   // --cells: text cells, whatever the terminal can do
};

}  // namespace vif
