#include "show/effects/ramp_title.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vif {

namespace {

// The group and the year, on row 4 in the white field of the picture; code
// 173 is the inverted exclamation mark "¡" of code page 437.
constexpr std::string_view kTitle =
    "VeRMaLe \xAD"
    "S FRoSTiNe [V\xAD"
    "F] 1996";
constexpr int kTitleColumn = 27;
constexpr int kTitleRow = 4;

// Black, dark grey, green, light green, yellow: each a foreground on black.
constexpr std::array<std::uint8_t, 5> kTitleRamp = {0, 8, 2, 10, 14};
constexpr unsigned kRampPauseMs = 160;

}  // namespace

void RampTitle(Show& show) {
  for (std::uint8_t attribute : kTitleRamp) {
    show.console.GoToCell(kTitleColumn, kTitleRow);
    show.console.TextAttribute = attribute;
    show.console.WriteText(kTitle);
    show.console.CheckIoResult();
    show.console.PauseMs(kRampPauseMs);
  }
}

}  // namespace vif
