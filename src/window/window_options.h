// How the window shows the picture, as the command line asks for it.
#pragma once

#include <string>

namespace vif {

struct WindowOptions {
  int scale = 0;  // whole scale; 0: the largest that fits the display
  bool fullscreen = false;  // the whole display, the aspect kept, black bars around
  bool monitor_aspect = false;  // 720x400 shown at 4:3, as a VGA monitor shows it
  std::string title;
  // The option that asked for the window (--window, or --scale, --fullscreen
  // or --aspect alone): a line that refuses the window names it.
  std::string asked_by = "--window";
};

}  // namespace vif
