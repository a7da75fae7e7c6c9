/*
 * Returns at once; the pause after it is RunIntro's.
 */
#include "pages/show_logo_page.h"

namespace vif {

void ShowLogoPage(Show& show) { (void)show; }

}  // namespace vif
