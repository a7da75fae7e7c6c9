#pragma once

#include <array>
#include <string_view>

#include "intro/show.h"

namespace vif {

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
