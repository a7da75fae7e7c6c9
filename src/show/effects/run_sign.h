#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "show/show.h"

namespace vif {

// The sign's band on row 23 of the tall screen: the left arrow, the 14-cell
// window, the right arrow. The scroller draws it; the close-down takes it down.
struct SignBand {
  static constexpr int kRow = 23;
  static constexpr int kLeftArrowColumn = 31;
  static constexpr int kRightArrowColumn = 49;
  static constexpr std::string_view kLeftArrow = "--=>";
  static constexpr std::string_view kRightArrow = "<=--";
};

// One step of an arrow ramp: both arrows written again in `attribute`, then a wait.
struct ArrowRampStep {
  std::uint8_t attribute;
  unsigned pause_ms;
};

// Brings the arrows up or down through the steps, in order.
void RampArrows(TextConsole& con, std::span<const ArrowRampStep> steps);

// One picture of the sign's window: its text, written on row 23 from
// `column` on, in white. Each text is kept whole, exactly as it is shown.
struct SignFrame {
  int number;  // 1-70, the order in which a pass shows them
  int column;
  std::string_view text;
};

// The 70 frames of one pass: the message grows in from the right, scrolls
// through the 14-cell window (columns 35-48) and runs out at the left.
extern const std::array<SignFrame, 70> SignFrames;

// The scrolling sign on row 23; returns at the end of a later pass when a key waits.
void RunSign(Show& show);

}  // namespace vif
