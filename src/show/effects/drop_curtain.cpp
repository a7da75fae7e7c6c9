#include "show/effects/drop_curtain.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "display/cp437.h"

namespace vif {

namespace {


// One screen row of full blocks. Written in attribute 0 they show black
// whatever was there; the last one wraps the cursor to the next row.
constexpr auto kCurtainLine = [] {
  std::array<char, 80> line{};
  line.fill(static_cast<char>(kFullBlock));
  return line;
}();

constexpr std::uint16_t kBottomRow = 50;
// Row 1 is never covered: the loop stops once the counter comes down to it.
constexpr std::uint16_t kStopRow = 1;
constexpr std::uint8_t kCurtainAttribute = 0;  // black on black
constexpr unsigned kRowPauseMs = 40;

}  // namespace

void DropCurtain(Show& show) {
  // The first pass fills the last cell of the screen, and the console scrolls
  // everything up a row; from then on each pass blackens one more row.
  show.CurtainRow = kBottomRow;
  do {
    show.console.GoToCell(1, show.CurtainRow);
    show.console.TextAttribute = kCurtainAttribute;
    show.console.WriteText(std::string_view(kCurtainLine.data(), kCurtainLine.size()));
    show.console.CheckIoResult();
    show.console.PauseMs(kRowPauseMs);
    --show.CurtainRow;
  } while (show.CurtainRow != kStopRow);
}

}  // namespace vif
