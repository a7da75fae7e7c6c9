// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "terminal/picture_answers.h"

namespace vif {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::vector<ScriptedKey> keys;  // --key, in the order typed
  std::optional<std::string> record_path;
  // --export: a file of the show, headless in virtual time; --at the moment
  // of a still (nothing: the end of the show).
  std::optional<std::string> export_path;
  std::optional<std::uint64_t> at_ms;
  // --window and how it shows the picture; --scale, --fullscreen and
  // --aspect ask for a window by themselves.
  bool window = false;
  int scale = 0;  // whole scale; 0: the largest that fits the display
  bool fullscreen = false;
  bool aspect = false;
  // --pixels, --cells: how a terminal shows the show; by default its
  // pictures where it draws them, else its text cells.
  TerminalView terminal_view = TerminalView::kAuto;
};

// Parses argv; on a bad command line returns nothing and puts one line in
// `error` (without the program's name).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace vif
