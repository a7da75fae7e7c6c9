#pragma once

#include "show/show.h"

namespace vif {

// Blackens the tall screen row by row from the bottom up.
void DropCurtain(Show& show);

}  // namespace vif
