/*
 * Reads the terminal without blocking, has the decoder turn the bytes into key events and presses
 * them on the keyboard. Pump does this work and Await only sleeps until there may be some; early
 * input queues in the same events and reaches the keyboard at the next Pump.
 */
#include "terminal/terminal_input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "display/keyboard.h"

namespace vif {

void TerminalInput::FeedEarlyInput(std::string_view bytes, std::uint64_t now_ns, bool replies_outstanding) {
  if (replies_outstanding) decoder_.AwaitReplies();
  decoder_.Feed(bytes, now_ns, events_);
  // An Esc at the very end is where the wait for the answers ran out: the
  // rest of that answer comes later, however much later.
  if (replies_outstanding && !bytes.empty() && bytes.back() == '\x1B') decoder_.HoldEsc();
}

void TerminalInput::AttendSignals(SignalWatch* watch, std::function<void(const SignalNotes&)> attend) {
  watch_ = watch;
  attend_ = std::move(attend);
}

bool TerminalInput::Pump(std::uint64_t now_ns, Keyboard& keyboard) {
  if (watch_ && watch_->pending()) {
    const SignalNotes notes = watch_->Take();
    if (attend_ && notes.any()) attend_(notes);
  }
  if (closed_) throw InputClosed("the terminal closed during the show");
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
      // poll counts a descriptor that is not open as ready, so this needs its own test.
      if (p.revents & POLLNVAL) {
        hung_up = true;
        break;
      }
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_ns, events_);
        // A short read has emptied the input; a full buffer may have left more, so poll is asked
        // again.
        if (static_cast<std::size_t>(n) < sizeof buffer) break;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Readable but nothing to read, or an error: the terminal has hung up.
      hung_up = true;
      break;
    }
  }
  decoder_.Tick(now_ns, events_);
  const bool pressed = !events_.empty();
  for (const KeyEvent& e : events_) e.PressOn(keyboard);
  events_.clear();
  // Thrown only after the keys are pressed, so those read before the hang-up still count.
  if (hung_up) {
    closed_ = true;
    throw InputClosed("the terminal closed during the show");
  }
  return pressed;
}

bool TerminalInput::Await(std::optional<std::uint64_t> timeout_ns) {
  const timespec timeout = ToTimespec(timeout_ns.value_or(0));
  const timespec* bound = timeout_ns ? &timeout : nullptr;
  // poll skips negative descriptors. A closed terminal must be left out, or it could stay ready
  // and end every wait at once.
  pollfd p[2] = {{fd_ >= 0 && !closed_ ? fd_ : -1, POLLIN, 0}, {watch_ ? watch_->wake_fd() : -1, POLLIN, 0}};
  if (p[0].fd < 0 && p[1].fd < 0) {
    if (bound) nanosleep(bound, nullptr);
    return false;
  }
  // Without a timeout bound is null and this waits indefinitely; a timeout or an interrupting
  // signal gives false.
  return ppoll(p, 2, bound, nullptr) > 0;
}

}  // namespace vif
