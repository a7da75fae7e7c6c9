/*
 * Returns at once, leaving the show as it was.
 */
#include "pages/show_closing_page.h"

namespace vif {

void ShowClosingPage(Show& show) { (void)show; }

}  // namespace vif
