// The page's test mode: the show on a virtual clock with a script of keys,
// held still at one moment, the way a PNG export takes its still, so that a
// screenshot of the page is the same every time and equals the export of
// that moment.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/frame.h"
#include "host/key_script.h"

namespace vif {

class Machine;
class TextConsole;

struct PageStill {
  Frame frame;                 // the last frame shown at or before the moment
  std::uint64_t time_ns = 0;   // the moment: the blink phase is drawn as it is then
  bool show_ended = false;     // the show ran to its end before the moment
  int exit_code = 0;           // if it did
};

// Plays the show from power-on; it ends by throwing ProgramExit, or
// KeyScriptEnded where a key script has no key left for a wait. What the
// key script's check plays.
void PlayShowOnPage(Machine& machine, TextConsole& console);

// Plays the show from power-on (a blank 80x25 screen, light grey on black)
// until `at_ms`, or to its end if none is given, and gives what is on the
// screen then. A script that runs out of keys while the show waits for one
// (one the page's check would have refused) holds the screen from that
// wait on.
PageStill PlayToStill(const std::vector<ScriptedKey>& keys, std::optional<std::uint64_t> at_ms);

}  // namespace vif
