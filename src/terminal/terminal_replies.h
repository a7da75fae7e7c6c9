// What a terminal answers when asked about itself, and what its name and
// environment say of its colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_info.h"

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

// Reads the replies in `bytes` (one round's) into `info`; other bytes (keys typed
// meanwhile) are passed over, and appended to `typed` if it is given. True
// once the device-attributes reply is among them. An unfinished sequence at
// the end is left for a later call with more bytes, and appended to `typed`
// too, so that whoever reads on can finish it.
bool ParseTerminalReplies(std::string_view bytes, TerminalInfo& info, std::string* typed = nullptr);

// An X11 colour "rgb:r/g/b" of 1 to 4 hex digits a component (and "rgba:",
// its alpha ignored), scaled to 8 bits.
std::optional<Rgb8> ParseRgbColour(std::string_view colour_text);

// The colours a terminal can take, from $COLORTERM and $TERM.
ColourDepth ColourDepthFor(std::string_view term, std::string_view colorterm);

// Whether the terminal erases in the pen's background colour: all but GNU
// screen (TERM screen*, which tmux sets too, but tmux erases in colour).
bool ErasesInColour(std::string_view term, bool inside_tmux);

}  // namespace vif
