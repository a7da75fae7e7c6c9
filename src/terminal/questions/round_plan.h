// What each round of the start-up questions asks beyond what every first
// round has. A terminal that does not know an application program command
// (ESC _) prints it as text, so kitty's questions go only to a terminal
// known to take them: one whose TERM names it, in the first round; else one
// that names itself when asked its version (XTVERSION, in the first round),
// or whose environment names it, in a second round. The same goes for the
// mode report request (DECRQM), whose '$' a simple parser does not know
// either.
#pragma once

#include <string_view>

#include "terminal/questions/picture_answers.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/terminal_view.h"

namespace vif {

// What a round asks beyond the questions every round has.
struct RoundPlan {
  bool kitty = false;  // kitty's graphics questions
  bool modes = false;  // the mode report request (synchronized output)
  bool any() const { return kitty || modes; }
  friend bool operator==(const RoundPlan&, const RoundPlan&) = default;
};

// The first round: kitty's questions and the mode request where TERM names
// a terminal that takes them (no round trip more for kitty, over ssh too).
RoundPlan FirstRoundPlan(TerminalView wanted, const TerminalSetting& setting);
// After the first round's answers: what a second round asks, if anything
// (nothing where the first went unanswered, or asked it all already).
RoundPlan SecondRoundPlan(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting);
// A round's event for the state machine.
PictureAnswer RoundSent(const RoundPlan& plan);

// Whether a terminal's own name (its XTVERSION answer) is one that speaks
// kitty's graphics protocol: kitty, WezTerm, ghostty, Konsole.
bool NamesKittyTerminal(std::string_view terminal_name);

}  // namespace vif
