// The command line, read as GNU programs read theirs: --opt value and
// --opt=value alike, -- ends the options, and an option that takes one value
// is given once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "terminal/questions/terminal_view.h"
#include "window/window_options.h"

namespace vif {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  // --key, in typed order; a run in virtual time without any types Enter at
  // 0 ms. A real-time run types them beside what a person types.
  std::vector<ScriptedKey> keys;
  std::optional<std::string> record_path;
  // --export: a file of the show, headless in virtual time; --at the moment
  // of a still (nothing: the end of the show).
  std::optional<std::string> export_path;
  std::optional<std::uint64_t> at_ms;
  // --window and how it shows the picture; --scale, --fullscreen and
  // --aspect ask for a window by themselves.
  bool window = false;
  WindowOptions window_options;
  // --pixels or --cells: how the terminal shows the show.
  TerminalView terminal_view = TerminalView::kAuto;
};

// Parses argv; on a bad command line returns nothing and puts one line in
// `error` (without the program's name).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace vif
