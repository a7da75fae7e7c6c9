// Moving between the show's two screen modes, and the hardware cursor.
#pragma once

#include "show/show.h"

namespace vif {

// 80x50: the mode the console started in, with the 8x8 font; Ctrl-Break is
// no longer noted from here on.
void EnterTallTextMode(Show& show);
// 80x25 through the BIOS directly; the console is not told.
void EnterStandardTextMode(Show& show);
void HideCursor(Show& show);
void ShowCursor(Show& show);

}  // namespace vif
