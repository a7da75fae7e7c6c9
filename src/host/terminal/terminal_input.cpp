/*
 * Await sleeps until the terminal has something to read or the time is up. Pump then takes what is
 * there without blocking, decodes it and presses the keys. A hang-up is found by Pump, which
 * throws InputClosed then and on every later call.
 */
#include "host/terminal/terminal_input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "display/keyboard.h"

namespace vif {

bool TerminalInput::Pump(std::uint64_t now_ns, Keyboard& keyboard) {
  if (closed_) throw InputClosed{};
  bool hung_up = false;
  if (fd_ >= 0) {
    char buffer[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        hung_up = true;
        break;
      }
      if (ready == 0) break;
      if (p.revents & POLLNVAL) {
        hung_up = true;
        break;
      }
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_ns, events_);
        // A short read took all there was; a full buffer may have left more, so poll again.
        if (static_cast<std::size_t>(n) < sizeof buffer) break;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Readable but nothing to read, or an error: the terminal has hung up.
      hung_up = true;
      break;
    }
  }
  // Runs without new bytes too, so the decoder sees time pass.
  decoder_.Tick(now_ns, events_);
  const bool pressed = !events_.empty();
  for (const KeyEvent& e : events_) e.PressOn(keyboard);
  events_.clear();
  // Thrown last, so keys read before the hang-up are still pressed.
  if (hung_up) {
    closed_ = true;
    throw InputClosed{};
  }
  return pressed;
}

bool TerminalInput::Await(std::optional<std::uint64_t> timeout_ns) {
  timespec timeout{};
  const timespec* bound = nullptr;
  if (timeout_ns) {
    timeout.tv_sec = static_cast<time_t>(*timeout_ns / 1'000'000'000u);
    timeout.tv_nsec = static_cast<long>(*timeout_ns % 1'000'000'000u);
    bound = &timeout;
  }
  // Nothing to poll: a timeout is still slept, but without one this returns at once.
  if (fd_ < 0 || closed_) {
    if (bound) nanosleep(bound, nullptr);
    return false;
  }
  pollfd p{fd_, POLLIN, 0};
  return ppoll(&p, 1, bound, nullptr) > 0;
}

}  // namespace vif
