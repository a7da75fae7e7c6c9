// What a terminal answers to the start-up questions, read from the bytes it
// sends, with the keys typed meanwhile told apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/questions/terminal_info.h"

namespace vif {

// Reads the replies in `bytes` (one round's) into `info`; other bytes (keys typed
// meanwhile) are passed over, and appended to `typed` if it is given. True
// once the device-attributes reply is among them. An unfinished sequence at
// the end is left for a later call with more bytes, and appended to `typed`
// too, so that whoever reads on can finish it.
bool ParseTerminalReplies(std::string_view bytes, TerminalInfo& info, std::string* typed = nullptr);

// An X11 colour "rgb:r/g/b" of 1 to 4 hex digits a component (and "rgba:",
// its alpha ignored), scaled to 8 bits.
std::optional<Rgb8> ParseRgbColour(std::string_view colour_text);

// Whether the attribute list of a device-attributes reply ("62;4;22")
// names sixel (4).
bool ListsSixel(std::string_view attributes);

}  // namespace vif
