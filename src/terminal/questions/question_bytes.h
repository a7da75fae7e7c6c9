// The bytes of the start-up questions, round by round.
#pragma once

#include <string>

#include "terminal/questions/round_plan.h"

namespace vif {

// The first round of questions: where the cursor is, the default
// foreground and background, the 16 palette colours, the text area and a
// cell in pixels, the terminal's name (XTVERSION); what `plan` adds
// (kitty's graphics questions, the synchronized output mode); then the
// primary device attributes (which list sixel), which every terminal
// answers, so its reply ends the round. The Linux console, which shows
// what it does not understand, gets the cursor and the fence only.
std::string FirstRoundQuestions(const RoundPlan& plan, bool plain_console);
// A second round: what `plan` asks, and the fence.
std::string SecondRoundQuestions(const RoundPlan& plan);

}  // namespace vif
