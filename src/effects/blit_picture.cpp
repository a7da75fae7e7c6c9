/*
 * BlitPicture returns at once and leaves the show as it was.
 */
#include "effects/blit_picture.h"

namespace vif {

void BlitPicture(Show& show) { (void)show; }

}  // namespace vif
