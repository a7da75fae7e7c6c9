#pragma once

#include "show/show.h"

namespace vif {

// Brings the title up on row 4 from black to yellow.
void RampTitle(Show& show);

}  // namespace vif
