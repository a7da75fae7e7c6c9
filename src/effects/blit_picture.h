#pragma once

#include "intro/show.h"

namespace vif {

// Copies the picture into cell memory, row by row, past the console.
void BlitPicture(Show& show);

}  // namespace vif
