#pragma once
// The control sequences both of the terminal's views send, named once.

#include <string_view>

namespace vif::control {

// Synchronized output: the terminal shows what comes between the two at once.
constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
constexpr std::string_view kResetAttributes = "\x1b[0m";
// Erase in display from the cursor to the end: in the pen's background.
constexpr std::string_view kEraseBelow = "\x1b[J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// The terminal's palette and default colours back as the shell had them.
constexpr std::string_view kResetTerminalColours = "\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\";

}  // namespace vif::control
