#include "terminal/questions/round_plan.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "terminal/questions/answer_events.h"

namespace vif {
namespace {

using namespace vif::test;

// What goes in which round: kitty's questions only where the terminal is
// known to take them, never inside tmux or screen, and never where the
// answer could not change the view.
TEST(RoundPlanTest, WhichRoundAsksWhat) {
  auto setting = [](TerminalEnvironment e) { return TerminalSettingFor(e); };
  auto env = [](std::string_view term) {
    TerminalEnvironment e;
    e.term = term;
    return e;
  };
  TerminalEnvironment kitty_window = env("xterm-256color");
  kitty_window.kitty_window_id = true;
  TerminalEnvironment wezterm = env("xterm-256color");
  wezterm.term_program = "WezTerm";
  TerminalEnvironment konsole = env("xterm-256color");
  konsole.konsole_version = true;
  TerminalEnvironment gnome = env("xterm-256color");
  gnome.vte_version = true;
  TerminalEnvironment tmux_in_kitty = env("tmux-256color");
  tmux_in_kitty.tmux = true;
  tmux_in_kitty.kitty_window_id = true;
  TerminalEnvironment sixteen = env("xterm-16color");
  sixteen.sixteen_colours = true;
  const PictureAnswers kitty_named =
      AfterRound({Sent(false), Name("kitty(0.26.5)"), Cell(9, 18), Attributes(false)});
  const PictureAnswers xterm_named =
      AfterRound({Sent(false), Name("XTerm(379)"), Cell(9, 18), Attributes(true)});
  const PictureAnswers unnamed = AfterRound({Sent(false), Attributes(false)});
  const PictureAnswers unanswered = AfterRound({Sent(false)});
  const PictureAnswers kitty_asked = AfterRound({Sent(true, true), Name("kitty(0.26.5)"), Attributes(false)});
  const RoundPlan none{}, modes{false, true}, both{true, true};
  struct Case {
    const char* name;
    TerminalEnvironment environment;
    TerminalView wanted;
    RoundPlan first;
    PictureAnswers answers;  // to the first round
    RoundPlan second;
  };
  const std::vector<Case> cases = {
      {"kitty by TERM: one round", env("xterm-kitty"), TerminalView::kAuto, both, kitty_asked, none},
      {"ghostty by TERM", env("xterm-ghostty"), TerminalView::kAuto, both, kitty_asked, none},
      {"kitty by TERM, --cells", env("xterm-kitty"), TerminalView::kCells, modes,
       AfterRound({Sent(false, true), Name("kitty(0.26.5)"), Attributes(false)}), none},
      {"kitty by its name", env("xterm-256color"), TerminalView::kAuto, none, kitty_named, both},
      {"kitty by its name, --cells", env("xterm-256color"), TerminalView::kCells, none, kitty_named, modes},
      {"xterm by its name", env("xterm-256color"), TerminalView::kAuto, none, xterm_named, modes},
      {"pyte: no name, nothing known", env("xterm-256color"), TerminalView::kAuto, none, unnamed, none},
      {"pyte, --pixels", env("xterm-256color"), TerminalView::kPixels, none, unnamed, none},
      {"no answer: no second round", env("xterm-kitty"), TerminalView::kAuto, both, unanswered, none},
      {"KITTY_WINDOW_ID, no name", kitty_window, TerminalView::kAuto, none, unnamed, both},
      {"KITTY_WINDOW_ID, but xterm names itself", kitty_window, TerminalView::kAuto, none, xterm_named, modes},
      {"TERM_PROGRAM=WezTerm", wezterm, TerminalView::kAuto, none, unnamed, both},
      {"KONSOLE_VERSION", konsole, TerminalView::kAuto, none, unnamed, both},
      {"VTE_VERSION: the modes only", gnome, TerminalView::kAuto, none, unnamed, modes},
      {"foot by TERM: the modes, then kitty not", env("foot"), TerminalView::kAuto, modes,
       AfterRound({Sent(false, true), Name("foot(1.16.2)"), Attributes(true)}), none},
      {"tmux in kitty", tmux_in_kitty, TerminalView::kAuto, none,
       AfterRound({Sent(false), Name("tmux 3.3a"), Attributes(false)}), modes},
      {"tmux in kitty, --pixels", tmux_in_kitty, TerminalView::kPixels, none,
       AfterRound({Sent(false), Name("kitty(0.26.5)"), Attributes(false)}), modes},
      {"screen", env("screen-256color"), TerminalView::kAuto, none, unnamed, none},
      {"16 colours in kitty", sixteen, TerminalView::kAuto, none, kitty_named, modes},
      {"16 colours in kitty, --pixels", sixteen, TerminalView::kPixels, none, kitty_named, both},
      {"the Linux console", env("linux"), TerminalView::kAuto, none, unnamed, none},
  };
  for (const Case& c : cases) {
    const TerminalSetting s = setting(c.environment);
    EXPECT_EQ(FirstRoundPlan(c.wanted, s), c.first) << c.name;
    EXPECT_EQ(SecondRoundPlan(c.wanted, c.answers, s), c.second) << c.name;
  }
}

TEST(RoundPlanTest, TerminalsThatNameThemselves) {
  for (const char* name : {"kitty(0.26.5)", "WezTerm 20230712-072601-f4abf8fd", "ghostty 1.0.1", "Konsole 23.08.5",
                           "KITTY(0.35.2)"})
    EXPECT_TRUE(NamesKittyTerminal(name)) << name;
  for (const char* name : {"XTerm(379)", "foot(1.16.2)", "tmux 3.3a", "kittyhawk 1", "", "mlterm(3.9.3)"})
    EXPECT_FALSE(NamesKittyTerminal(name)) << name;
}

}  // namespace
}  // namespace vif
