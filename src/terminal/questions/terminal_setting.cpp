#include "terminal/questions/terminal_setting.h"

namespace vif {

namespace {

// The TERMs terminals set for themselves, and what each takes.
struct KnownTerm {
  std::string_view term;
  bool prefix;  // foot, foot-extra, foot-direct...
  bool kitty;
};
constexpr KnownTerm kKnownTerms[] = {
    {"xterm-kitty", false, true},
    {"xterm-ghostty", false, true},
    {"wezterm", false, true},
    {"foot", true, false},
    {"alacritty", true, false},
    {"contour", true, false},
};

// What TERM_PROGRAM names.
struct KnownProgram {
  std::string_view name;
  bool kitty;
};
constexpr KnownProgram kKnownPrograms[] = {
    {"WezTerm", true}, {"ghostty", true}, {"iTerm.app", false}, {"vscode", false}, {"Apple_Terminal", false},
};

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

TerminalSetting TerminalSettingFor(const TerminalEnvironment& environment) {
  TerminalSetting setting;
  setting.multiplexer = InsideMultiplexer(environment.term, environment.tmux);
  setting.sixteen_colours = environment.sixteen_colours;
  setting.plain_console = environment.term == "linux";
  for (const KnownTerm& known : kKnownTerms) {
    const bool match = known.prefix ? environment.term.substr(0, known.term.size()) == known.term
                                    : environment.term == known.term;
    if (!match) continue;
    setting.modes_by_term = true;
    setting.kitty_by_term = known.kitty;
  }
  for (const KnownProgram& known : kKnownPrograms) {
    if (environment.term_program != known.name) continue;
    setting.modes_by_environment = true;
    setting.kitty_by_environment = known.kitty;
  }
  if (environment.kitty_window_id || environment.konsole_version) setting.kitty_by_environment = true;
  if (setting.kitty_by_environment || environment.vte_version || environment.wt_session)
    setting.modes_by_environment = true;
  return setting;
}

bool InsideMultiplexer(std::string_view term, bool tmux_variable_set) {
  return tmux_variable_set || term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
}

ColourDepth ColourDepthFor(std::string_view term, std::string_view colorterm) {
  if (Contains(colorterm, "truecolor") || Contains(colorterm, "24bit") || Contains(term, "direct"))
    return ColourDepth::kTrueColour;
  if (Contains(term, "256color")) return ColourDepth::k256;
  // The consoles and old terminals that have the 16 colours of the PC and no more.
  if (term == "linux" || term == "ansi" || term.substr(0, 2) == "vt" || term.substr(0, 4) == "cons" ||
      Contains(term, "16color") || (term.substr(0, 4) == "rxvt"))
    return ColourDepth::k16;
  return ColourDepth::k256;
}

bool ErasesInColour(std::string_view term, bool inside_tmux) {
  return inside_tmux || term.substr(0, 6) != "screen";
}

}  // namespace vif
