#pragma once

#include "show/show.h"

namespace vif {

// Rolls the logo and the group's name in, one line every 40 ms.
void ShowLogoPage(Show& show);

}  // namespace vif
