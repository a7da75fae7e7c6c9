// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"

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
  // A front end still to come: asked for, it is refused with a clear line.
  bool window = false;
};

// Parses argv; on a bad command line returns nothing and puts one line in
// `error` (without the program's name).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace vif
