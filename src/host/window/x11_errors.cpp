/*
 * Replaces Xlib's two default handlers: returning from OnError lets the program carry on, while
 * OnConnectionLost must end it itself, as Xlib exits once that handler returns. Without X11 the
 * installer is an empty function.
 */
#include "host/window/x11_errors.h"

#include "config.h"

#if VIF_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace vif {

#if VIF_HAVE_X11
namespace {

bool g_said_error = false;

int OnError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;  // sent to a window that has gone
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
  // Skips atexit handlers and static destructors, which could still try to use the dead
  // connection.
  _exit(1);
}

}  // namespace

void HandleX11Errors() {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}
#else
void HandleX11Errors() {}
#endif

}  // namespace vif
