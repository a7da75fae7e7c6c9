// The show from the DOS prompt back to the DOS prompt.
#pragma once

#include "show/show.h"

namespace vif {

// Plays the show once and ends the program through Terminate(0): it never
// returns, it throws ProgramExit.
[[noreturn]] void RunIntro(Show& show);

}  // namespace vif
