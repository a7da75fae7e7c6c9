// The window's events as the real clock's input: keys typed into the window
// reach the keyboard while the show pauses, polls the retrace or waits for a
// key; the window being closed ends the show; an uncovered or resized window
// is shown again, and a blinking one redrawn at each blink turn.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/input_source.h"
#include "host/key_event.h"
#include "window/sdl_keys.h"
#include "window/vga_window.h"
#include "window/window_keys.h"

namespace vif {

class WindowInput : public InputSource {
 public:
  // The window's own keys (window_keys.h) save their pictures in
  // `pictures_directory` (empty: the current one).
  explicit WindowInput(VgaWindow& window, std::string pictures_directory = {})
      : window_(window), x11_fd_(window.x11_fd()), window_keys_(window, std::move(pictures_directory)) {}

  bool Pump(std::uint64_t now_ns, Keyboard& keyboard) override;
  // On X11 it waits on the display's connection itself, to the nanosecond.
  // Elsewhere SDL waits in whole milliseconds, and the part of a millisecond
  // left over is slept without looking at the window, which the real
  // clock's margin covers.
  bool Await(std::optional<std::uint64_t> timeout_ns) override;
  std::optional<std::uint64_t> next_deadline_ns() const override { return window_.next_redraw_ns(); }
  bool can_type() const override { return !closed_; }

  // How the wait after the show ended.
  enum class Dismissed { kKeyPressed, kWindowClosed };
  // The show has ended: the window stays on its last screen, the cursor
  // blinking, until a key is pressed in it, a scripted key comes (at
  // `scripted_key_ns` on that clock, if one is left), or it is closed.
  // `now_ns` reads the machine's clock.
  Dismissed HoldUntilDismissed(const std::function<std::uint64_t()>& now_ns,
                               std::optional<std::uint64_t> scripted_key_ns = std::nullopt);

  bool closed() const { return closed_; }
  // Destroyed by another client rather than closed by its user.
  bool destroyed() const { return destroyed_; }

 private:
  // Handles every event that has arrived; `on_key` gets each key event
  // that is not one of the window's own, which are done at `now_ns`.
  void Drain(std::uint64_t now_ns, const std::function<void(const SDL_Event&)>& on_key);
  bool TakeEvent(SDL_Event& event);

  bool AwaitX11(std::optional<std::uint64_t> timeout_ns);
  [[noreturn]] void ThrowClosed() const;

  VgaWindow& window_;
  int x11_fd_;  // -1: not on X11
  SdlKeyTranslator keys_;
  WindowKeys window_keys_;
  std::deque<SDL_Event> early_;  // taken by Await while it waited
  std::vector<KeyEvent> typed_;
  bool closed_ = false;
  bool destroyed_ = false;
};

}  // namespace vif
