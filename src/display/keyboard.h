// The BIOS keyboard: a queue of keystrokes, oldest first, and the break
// interrupt that Ctrl-Break raises instead of queueing a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace vif {

// One keystroke as the BIOS keyboard services give it: a character code, or
// 0 and a scan code for an extended key (arrows, function keys).
struct Keystroke {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool extended() const { return code == 0; }
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// Character codes of the keys the BIOS gives as control codes, and the
// line editor's keys among them.
namespace key_code {
constexpr std::uint8_t kCtrlA = 1;      // line editor: erase the line
constexpr std::uint8_t kCtrlBreak = 3;  // Ctrl-C: raises the break interrupt when typed
constexpr std::uint8_t kCtrlD = 4;      // line editor: bring back one character
constexpr std::uint8_t kCtrlF = 6;      // line editor: bring back the rest
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kCtrlS = 19;  // line editor: as Backspace
constexpr std::uint8_t kEsc = 27;    // line editor: erase the line
constexpr std::uint8_t kSpace = 32;
}  // namespace key_code

class Keyboard {
 public:
  // The BIOS buffer holds 15; this one holds a whole typed line and more, so
  // nothing typed during the show is lost.
  static constexpr std::size_t kCapacity = 1024;

  // A key arrives. Keys beyond the capacity are dropped, as a full buffer does.
  void Press(Keystroke key);
  // Ctrl-Break: raises the break interrupt; no keystroke is queued.
  void PressBreak();

  bool Waiting() const { return !queue_.empty(); }
  Keystroke Take();  // the oldest; the queue must not be empty
  void Flush() { queue_.clear(); }
  std::size_t size() const { return queue_.size(); }

  // The break interrupt's handler (INT 1Bh); empty when nobody took it over.
  std::function<void()> break_handler;

 private:
  std::deque<Keystroke> queue_;
};

}  // namespace vif
