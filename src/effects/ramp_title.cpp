/*
 * RampTitle returns at once and leaves the show as it was.
 */
#include "effects/ramp_title.h"

namespace vif {

void RampTitle(Show& show) { (void)show; }

}  // namespace vif
