#pragma once

#include "show/show.h"

namespace vif {

// The closing page of credits and greetings on rows 1 to 20.
void ShowClosingPage(Show& show);

}  // namespace vif
