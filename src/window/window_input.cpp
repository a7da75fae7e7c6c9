/*
 * Turns the window's SDL events into keystrokes, repaints and a closed state, and sleeps until an
 * event or a deadline comes. A wait may have to take an event off SDL's queue to learn that one is
 * there; it parks it in early_, and the next drain handles it first. Pump reports a close by
 * throwing, HoldUntilDismissed by its return value.
 */
#include "window/window_input.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>

#include "display/keyboard.h"
#include "window/x11_display.h"

namespace vif {

namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;

}  // namespace

// Parked events left SDL's queue before those still in it, so taking them first keeps keystrokes
// in order.
bool WindowInput::TakeEvent(SDL_Event& event) {
  if (!early_.empty()) {
    event = early_.front();
    early_.pop_front();
    return true;
  }
  return SDL_PollEvent(&event) != 0;
}

void WindowInput::Drain(std::uint64_t now_ns, const std::function<void(const SDL_Event&)>& on_key) {
  SDL_Event event;
  while (TakeEvent(event)) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            closed_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            window_.Repaint();
            break;
          default:
            break;
        }
        break;
      case SDL_SYSWMEVENT:
        if (window_.DestroyedBy(event)) {
          closed_ = true;
          destroyed_ = true;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
        if (!window_keys_.Take(event, now_ns)) on_key(event);
        break;
      default:
        break;
    }
  }
  // Asked even when the queue was empty: the window can be gone with no event to say so.
  if (X11WindowGone()) closed_ = destroyed_ = true;
}

void WindowInput::ThrowClosed() const {
  // Closed by its user: nothing to say. Destroyed by another program: the
  // show has nowhere to go, and the user should know why it ended.
  if (destroyed_) throw InputClosed("the window was destroyed by another program on the display");
  throw InputClosed{};
}

bool WindowInput::Pump(std::uint64_t now_ns, Keyboard& keyboard) {
  if (closed_) ThrowClosed();
  // A close found in this drain throws only at the end, so keys typed before it still reach the
  // keyboard.
  Drain(now_ns, [&](const SDL_Event& e) { keys_.Translate(e, typed_); });
  const bool pressed = !typed_.empty();
  for (const KeyEvent& k : typed_) k.PressOn(keyboard);
  typed_.clear();
  window_.Tick(now_ns);
  if (closed_) ThrowClosed();
  return pressed;
}

// True may mean only that the connection has bytes to read, with nothing parked. A signal ends
// ppoll early and gives false.
bool WindowInput::AwaitX11(std::optional<std::uint64_t> timeout_ns) {
  // SDL reads all the connection has brought into its queue; whatever comes
  // after that is on the connection, unread, for ppoll to see.
  SDL_PumpEvents();
  SDL_Event event;
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    early_.push_back(event);
    return true;
  }
  const timespec timeout = ToTimespec(timeout_ns.value_or(0));
  const timespec* bound = timeout_ns ? &timeout : nullptr;
  pollfd p{x11_fd_, POLLIN, 0};
  return ppoll(&p, 1, bound, nullptr) > 0;
}

bool WindowInput::Await(std::optional<std::uint64_t> timeout_ns) {
  if (!early_.empty()) return true;
  if (x11_fd_ >= 0) return AwaitX11(timeout_ns);
  SDL_Event event;
  if (!timeout_ns) {
    if (SDL_WaitEvent(&event) == 0) return false;
    early_.push_back(event);
    return true;
  }
  // Whole milliseconds only: of 2,700,000 ns this waits 2 ms and returns false, leaving the caller
  // to come back for the rest. The cap keeps the cast to int in range.
  const std::uint64_t ms = std::min<std::uint64_t>(*timeout_ns / kNsPerMs, INT_MAX);
  if (ms > 0) {
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 0) return false;
    early_.push_back(event);
    return true;
  }
  if (SDL_PollEvent(&event) != 0) {
    early_.push_back(event);
    return true;
  }
  // Under a millisecond is left here, so it fits the nanosecond field. An event arriving during
  // this sleep is found by the next call.
  const timespec rest{0, static_cast<long>(*timeout_ns)};
  nanosleep(&rest, nullptr);
  return false;
}

WindowInput::Dismissed WindowInput::HoldUntilDismissed(const std::function<std::uint64_t()>& now_ns,
                                                       std::optional<std::uint64_t> scripted_key_ns) {
  bool pressed = false;
  for (;;) {
    const std::uint64_t now = now_ns();
    Drain(now, [&](const SDL_Event& e) { pressed = pressed || IsKeyPress(e); });
    if (closed_) return Dismissed::kWindowClosed;
    if (pressed || (scripted_key_ns && now >= *scripted_key_ns)) return Dismissed::kKeyPressed;
    window_.Tick(now);
    // Read after Tick, which moves the next turn on when it redraws. With now 100, a turn at 250
    // and the scripted key at 180, the wait is 80; with neither, it has no limit.
    std::optional<std::uint64_t> due = window_.next_redraw_ns();
    if (scripted_key_ns) due = due ? std::min(*due, *scripted_key_ns) : *scripted_key_ns;
    std::optional<std::uint64_t> timeout;
    if (due) timeout = *due > now ? *due - now : 0;
    Await(timeout);
  }
}

}  // namespace vif
