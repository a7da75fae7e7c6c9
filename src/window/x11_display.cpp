#include "window/x11_display.h"

#include <SDL.h>

#include "config.h"

#if VIF_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace vif {

#if VIF_HAVE_X11 && defined(SDL_VIDEO_DRIVER_X11)
namespace {

bool g_said_error = false;

bool g_window_gone = false;

int OnError(Display*, XErrorEvent* e) {
  // The window (or its drawable) no longer exists: another client destroyed
  // it, and its DestroyNotify may come after the drawing the server refused.
  // That ends the show with its own line, not this one.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    g_window_gone = true;
    return 0;
  }
  if (!g_said_error) {
    std::fprintf(stderr, "vif-intro: the X server refused a request (error %d, request %d); the show goes on\n",
                 e->error_code, e->request_code);
    g_said_error = true;
  }
  return 0;
}

int OnConnectionLost(Display*) {
  static const char line[] = "vif-intro: the connection to the display was lost\n";
  (void)!write(STDERR_FILENO, line, sizeof line - 1);
  _exit(1);
}

}  // namespace

int X11ConnectionFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

bool X11WindowDestroyed(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
         x.xdestroywindow.window == info.info.x11.window;
}

bool X11WindowGone() { return g_window_gone; }

void DestroyWindowOnX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display =
      SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
  if (display) XSetErrorHandler(OnError);  // SDL's own may be in for now, or Xlib's, which exits
  SDL_DestroyWindow(window);
  // The server's answer now, under this program's handler: SDL_Quit puts
  // Xlib's own back before it closes the connection.
  if (display) XSync(display, False);
}

void HandleX11Errors() {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}
#else
int X11ConnectionFd(SDL_Window*) { return -1; }
bool X11WindowDestroyed(const SDL_Event&, SDL_Window*) { return false; }
bool X11WindowGone() { return false; }
void DestroyWindowOnX11(SDL_Window* window) { SDL_DestroyWindow(window); }
void HandleX11Errors() {}
#endif

}  // namespace vif
