// What the terminal's name and environment say before it is asked
// anything: its colours, how it erases, a multiplexer between, and which
// terminal it may be.
#pragma once

#include <string_view>

#include "terminal/questions/terminal_info.h"

namespace vif {

// What the environment says: a terminal multiplexer (tmux, screen) between
// the program and the terminal passes no pictures through; a terminal
// whose name says 16 colours is an old or a simple one, and keeps the view
// that suits it. Which terminal it is: TERM is the terminal's own (ssh
// passes it on, a terminal started inside another sets its own); the
// variables a terminal sets for its shell (KITTY_WINDOW_ID, TERM_PROGRAM,
// KONSOLE_VERSION, VTE_VERSION, ...) are inherited by whatever runs in
// it, a terminal started inside it too, so they count only where the
// terminal did not name itself.
struct TerminalSetting {
  bool multiplexer = false;
  bool sixteen_colours = false;
  bool plain_console = false;          // the Linux console: the cursor and the fence only
  bool kitty_by_term = false;          // TERM names a terminal that speaks kitty's protocol
  bool modes_by_term = false;          // TERM names one that knows the mode report request
  bool kitty_by_environment = false;   // its variables name one that speaks kitty's protocol
  bool modes_by_environment = false;   // its variables name one that knows the mode request
};

// What the environment holds, for TerminalSettingFor.
struct TerminalEnvironment {
  std::string_view term;
  std::string_view term_program;  // $TERM_PROGRAM
  bool tmux = false;              // $TMUX set
  bool kitty_window_id = false;   // $KITTY_WINDOW_ID set
  bool konsole_version = false;   // $KONSOLE_VERSION set
  bool vte_version = false;       // $VTE_VERSION set (GNOME Terminal and others)
  bool wt_session = false;        // $WT_SESSION set (Windows Terminal)
  bool sixteen_colours = false;   // the colour depth TERM gives
};
TerminalSetting TerminalSettingFor(const TerminalEnvironment& environment);

// A multiplexer: $TMUX set, or a TERM that screen or tmux set.
bool InsideMultiplexer(std::string_view term, bool tmux_variable_set);

// The colours a terminal can take, from $COLORTERM and $TERM.
ColourDepth ColourDepthFor(std::string_view term, std::string_view colorterm);

// Whether the terminal erases in the pen's background colour: all but GNU
// screen (TERM screen*, which tmux sets too, but tmux erases in colour).
bool ErasesInColour(std::string_view term, bool inside_tmux);

}  // namespace vif
