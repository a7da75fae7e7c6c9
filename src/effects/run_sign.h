#pragma once

#include "intro/show.h"

namespace vif {

// The scrolling sign on row 23; returns at the end of a later pass when a key waits.
void RunSign(Show& show);

}  // namespace vif
