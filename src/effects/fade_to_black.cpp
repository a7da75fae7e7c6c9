#include "effects/fade_to_black.h"

namespace vif {

void FadeToBlack(Show& show) { (void)show; }

}  // namespace vif
