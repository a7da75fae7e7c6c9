#include "effects/run_sign.h"

namespace vif {

void RunSign(Show& show) { (void)show; }

}  // namespace vif
