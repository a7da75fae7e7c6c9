/*
 * DropCurtain returns at once and leaves the show as it was.
 */
#include "effects/drop_curtain.h"

namespace vif {

void DropCurtain(Show& show) { (void)show; }

}  // namespace vif
