// What the window needs of X11 itself, where SDL's window is on an X
// server: the connection to wait on, and what to do with the errors the
// server reports.
#pragma once

struct SDL_Window;
union SDL_Event;

namespace vif {

// The file descriptor of the X connection `window` is on, or -1 when it is
// not on X11. Waiting on it, as the real clock does, sees every event the
// window gets, to the nanosecond, where SDL's own wait counts whole
// milliseconds and wakes itself through a second connection, which races
// with the window's destruction.
int X11ConnectionFd(SDL_Window* window);

// Whether `event` (one of SDL's SDL_SYSWMEVENT, which SDL delivers only once
// asked to) says that `window` was destroyed on the server: by another
// client, not closed through the window manager, so no close request comes.
bool X11WindowDestroyed(const SDL_Event& event, SDL_Window* window);

// Whether the server has refused a request because the window (or what it
// draws into) no longer exists: destroyed, its DestroyNotify maybe still to
// come.
bool X11WindowGone();

// SDL_DestroyWindow, with what the server says of it taken in at once by
// this program's handler: a window another client destroyed already is an
// error there, not a reason to exit.
void DestroyWindowOnX11(SDL_Window* window);

// Xlib's own handler ends the program with exit code 1 on any error the
// server reports. Instead: one line on stderr, once, and the show goes on;
// a lost connection to the display ends the program with one line and 1.
void HandleX11Errors();

}  // namespace vif
