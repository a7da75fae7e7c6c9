// What the page's address asks for, after the '?':
//   virtual=1      virtual time: the show runs as fast as it can, keys come
//                  from key=, and the picture holds still at at=, so that a
//                  screenshot is the same every time (as an export is)
//   at=MS          with virtual=1: the moment to hold, in ms (default: the end)
//   key=MS:TEXT    with virtual=1: type TEXT MS ms after the start;
//                  repeatable; escapes as in --key (\r Enter, \e Esc, ...);
//                  with no key=, Enter is typed at 0 ms
//   aspect=1       show the picture at a monitor's 4:3
//   trace=1        keep a log of every frame the machine shows, with its
//                  times, for the benchmark
// Other names are left alone: a page that embeds the show may have its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.h"

namespace vif {

struct PageOptions {
  bool virtual_time = false;
  std::optional<std::uint64_t> at_ms;
  std::vector<ScriptedKey> keys;  // in the order typed
  bool aspect = false;
  bool trace = false;
};

// The latest moment at= takes: a day.
constexpr std::uint64_t kMaxPageAtMs = 24ull * 60 * 60 * 1000;

// Parses the query part of the page's address (with or without its '?').
// On a bad one returns nothing and puts one line in `error`.
std::optional<PageOptions> ParsePageQuery(std::string_view query, std::string& error);

// One name or value of a query: %XX escapes decoded, '+' as a space. A
// malformed escape is kept as it is written, as browsers do.
std::string DecodeQueryComponent(std::string_view text);

}  // namespace vif
