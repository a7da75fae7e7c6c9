#pragma once

#include "intro/show.h"

namespace vif {

// Darkens every DAC entry but entry 0 to black, one step a frame.
void FadeToBlack(Show& show);

}  // namespace vif
