// The window's switch to the whole display and back (Alt+Enter), and its
// picture of a moment (Ctrl+F5): what the window's own keys do to it.
#include <SDL.h>

#include "config.h"
#include "render/rasteriser.h"
#include "window/vga_window.h"

#if VIF_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace vif {

namespace {

#if VIF_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
// SDL asks the window manager to show a window on the whole display; with
// none there to do it (a bare X server, a kiosk), the window moves and
// sizes itself to the display, as a window opened with --fullscreen does.
void FillDisplayWithoutWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         items > 0;
    if (data) XFree(data);
    if (managed) return;
  }
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
  XMoveResizeWindow(display, info.info.x11.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  XFlush(display);
}
#else
void FillDisplayWithoutWindowManager(SDL_Window*) {}
#endif

}  // namespace

void VgaWindow::ToggleFullscreen() {
  if (!options_.fullscreen) {
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    FillDisplayWithoutWindowManager(window_);
  } else {
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return;
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
  }
  options_.fullscreen = !options_.fullscreen;
  // The picture is placed anew (filling the display, or at a whole scale)
  // and sent whole, whatever size the window has now.
  layout_surface_ = nullptr;
  Repaint();
}

bool VgaWindow::PictureAt(std::uint64_t time_ns, Picture& out) const {
  if (!shown_) return false;
  RasteriseFrame(*shown_, time_ns, out);
  return true;
}

}  // namespace vif
