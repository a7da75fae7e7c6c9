// What the program does with errors the X server reports, where the window
// is on X11. Xlib's own handler ends the program on any of them; SDL talks
// to the server over a second connection to wake a waiting thread, sending
// to the window, and when the window has just been destroyed (the user
// pressed the key that closes it) the server answers that the window is
// gone. That is no fault of anyone's and must not end the program with 1.
#pragma once

namespace vif {

// Installs the handlers: a window gone is passed over; any other error is
// one line on stderr, once, and the show goes on; a lost connection to the
// display ends the program with one line and exit code 1.
void HandleX11Errors();

}  // namespace vif
