#include "show/effects/close_sign.h"

#include <array>
#include <cstdint>

#include "display/cp437.h"
#include "show/effects/run_sign.h"

namespace vif {

namespace {

// White, light grey, dark grey, black on black: the arrows' ramp-in run
// backwards, with the longest wait on black.
constexpr std::array<ArrowRampStep, 4> kArrowFadeOut = {{
    {15,  85},
    { 7,  85},
    { 8,  85},
    { 0, 260},
}};

constexpr std::uint8_t kBlockAttribute = 15;  // white on black

// The band closes from both ends, one cell from each per step. The fronts
// meet at step 11; step 12 writes its two cells again and only adds its wait.
struct CloseInStep {
  int left_column;
  int right_column;
};
constexpr std::array<CloseInStep, 12> kBlockCloseIn = {{
    {31, 52},
    {32, 51},
    {33, 50},
    {34, 49},
    {35, 48},
    {36, 47},
    {37, 46},
    {38, 45},
    {39, 44},
    {40, 43},
    {41, 42},
    {42, 41},
}};
constexpr unsigned kCloseInPauseMs = 40;

}  // namespace

void CloseSign(Show& show) {
  TextConsole& con = show.console;
  RampArrows(con, kArrowFadeOut);
  con.TextAttribute = kBlockAttribute;
  for (const CloseInStep& step : kBlockCloseIn) {
    con.GoToCell(step.left_column, SignBand::kRow);
    con.WriteChar(kFullBlock);
    con.CheckIoResult();
    con.GoToCell(step.right_column, SignBand::kRow);
    con.WriteChar(kFullBlock);
    con.CheckIoResult();
    con.PauseMs(kCloseInPauseMs);
  }
}

}  // namespace vif
