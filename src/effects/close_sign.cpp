#include "effects/close_sign.h"

namespace vif {

void CloseSign(Show& show) { (void)show; }

}  // namespace vif
