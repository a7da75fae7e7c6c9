// A test's hands and eyes on an X display: finds a program's window, reads
// back its pixels, types into it through the XTest extension (the path a
// real keyboard's events take through the server), and asks it to close as
// a window manager does.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "render/picture.h"

namespace vif::test {

class XClient {
 public:
  static std::unique_ptr<XClient> Open(const std::string& display) {
    // A window that goes away between a lookup and a read is an error the
    // test sees as a failed read, not one that ends the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return nullptr;
    return std::unique_ptr<XClient>(new XClient(d));
  }
  ~XClient() { XCloseDisplay(display_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // The mapped top-level window of process `pid`, or 0.
  Window WindowOf(pid_t pid) {
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) found = children[i];
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }

  // The window's size on the screen, or 0x0 if it cannot be read.
  void Size(Window w, int& width, int& height) {
    XWindowAttributes a{};
    width = height = 0;
    if (XGetWindowAttributes(display_, w, &a)) {
      width = a.width;
      height = a.height;
    }
  }

  // The window's top-left width x height pixels, row by row; false if they
  // cannot be read.
  bool Pixels(Window w, int width, int height, std::vector<Rgb8>& out) {
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image) return false;
    const bool rgb888 = image->red_mask == 0xFF0000 && image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF;
    if (rgb888) {
      out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = {
              static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
        }
    }
    XDestroyImage(image);
    return rgb888;
  }

  // The window's top-left 720x400 pixels.
  bool Screenshot(Window w, Picture& out) {
    std::vector<Rgb8> pixels;
    if (!Pixels(w, Picture::kWidth, Picture::kHeight, pixels)) return false;
    for (int y = 0; y < Picture::kHeight; ++y)
      for (int x = 0; x < Picture::kWidth; ++x) out.set(x, y, pixels[static_cast<std::size_t>(y * Picture::kWidth + x)]);
    return true;
  }

  // A key pressed and let go, with `held` held down around it.
  void Type(Window w, KeySym key, std::initializer_list<KeySym> held = {}) {
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    for (KeySym m : held) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, CurrentTime);
    for (KeySym m : held) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), False, CurrentTime);
    XSync(display_, False);
  }

  // What a window manager sends when the user closes the window.
  void AskToClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }

  // Destroys the window from this connection, as another program on the
  // display may: no close request comes first.
  void Destroy(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }

 private:
  explicit XClient(Display* d) : display_(d) {}
  Display* display_;
};

}  // namespace vif::test
