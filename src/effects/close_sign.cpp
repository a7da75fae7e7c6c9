#include "effects/close_sign.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vif {

namespace {

constexpr int kSignRow = 23;
constexpr int kLeftArrowColumn = 31;
constexpr int kRightArrowColumn = 49;
constexpr std::string_view kLeftArrow = "--=>";
constexpr std::string_view kRightArrow = "<=--";

// White, light grey, dark grey, black on black: the arrows' ramp-in run
// backwards, with the longest wait on black.
struct FadeStep {
  std::uint8_t attribute;
  unsigned pause_ms;
};
constexpr std::array<FadeStep, 4> kArrowFadeOut = {{
    {15,  85},
    { 7,  85},
    { 8,  85},
    { 0, 260},
}};

constexpr std::uint8_t kBlockAttribute = 15;  // white on black
constexpr std::uint8_t kFullBlock = 219;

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
  for (const FadeStep& step : kArrowFadeOut) {
    con.GoToCell(kLeftArrowColumn, kSignRow);
    con.TextAttribute = step.attribute;
    con.WriteText(kLeftArrow);
    con.CheckIoResult();
    con.GoToCell(kRightArrowColumn, kSignRow);
    con.WriteText(kRightArrow);
    con.CheckIoResult();
    con.PauseMs(step.pause_ms);
  }
  con.TextAttribute = kBlockAttribute;
  for (const CloseInStep& step : kBlockCloseIn) {
    con.GoToCell(step.left_column, kSignRow);
    con.WriteChar(kFullBlock);
    con.CheckIoResult();
    con.GoToCell(step.right_column, kSignRow);
    con.WriteChar(kFullBlock);
    con.CheckIoResult();
    con.PauseMs(kCloseInPauseMs);
  }
}

}  // namespace vif
