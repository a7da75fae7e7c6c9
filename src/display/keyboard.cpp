/*
 * Queues keys in arrival order; a break skips the queue and calls the handler directly.
 */
#include "display/keyboard.h"

namespace vif {

void Keyboard::Press(Keystroke key) {
  queue_.push_back(key);
}

void Keyboard::PressBreak() {
  if (break_handler) break_handler();
}

Keystroke Keyboard::Take() {
  Keystroke k = queue_.front();
  queue_.pop_front();
  return k;
}

}  // namespace vif
