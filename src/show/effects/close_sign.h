#pragma once

#include "show/show.h"

namespace vif {

// Fades the sign's arrows out and closes the band into a white bar.
void CloseSign(Show& show);

}  // namespace vif
