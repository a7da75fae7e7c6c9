// Turns the bytes a terminal sends into PC keystrokes: text as its code page
// 437 code; every key the terminal names (Enter, Backspace, Tab, Esc, Ctrl
// with a letter, the cursor, editing and function keys with the Shift, Alt
// and Ctrl that xterm's modifier parameter tells, Alt as an Esc before a
// letter or digit) as the PC keyboard's table (host/pc_keys.h) gives it, the
// same keystroke the window and the page give for that key; Ctrl-C as
// Ctrl-Break. Terminal replies (cursor reports, device attributes, colour and
// mode reports) and keys no PC key gives are dropped. A lone Esc is told from the start of a
// sequence by time: it counts as a key once 50 ms pass with nothing after it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_event.h"

namespace vif {

class KeyDecoder {
 public:
  static constexpr std::uint64_t kEscTimeoutNs = 50'000'000;

  // Bytes that arrived at `now_ns`; complete keys are appended to `out`.
  void Feed(std::string_view bytes, std::uint64_t now_ns, std::vector<KeyEvent>& out);
  // Time has passed with no more bytes: a pending lone Esc becomes a key once
  // its timeout is reached.
  void Tick(std::uint64_t now_ns, std::vector<KeyEvent>& out);
  // When Tick next has something to decide, if anything is pending.
  std::optional<std::uint64_t> deadline_ns() const;

  // The program asked the terminal about itself and not every answer is in.
  // Until the device-attributes reply that ends the round arrives, a cursor
  // report (ESC [ row ; column R, which on row 1 reads as a modified F3) is
  // such an answer, never a key, however late it comes.
  void AwaitReplies() { awaiting_replies_ = true; }
  // The bytes so far end in an Esc that begins an answer cut short: it
  // waits for the rest of the answer, with no timeout.
  void HoldEsc();

 private:
  enum class State : std::uint8_t {
    kText,         // text and control bytes
    kEsc,          // an Esc, which may be a key or the start of a sequence
    kCsi,          // ESC [ parameters, intermediates, final byte
    kLinuxF,       // ESC [ [ letter: the Linux console's F1-F5
    kSs3,          // ESC O (parameters) letter
    kString,       // ESC ] or ESC P up to BEL or ESC backslash
    kStringEsc,    // an Esc inside one: the backslash of its end, or a new sequence
  };
  // Sequences longer than this are not the terminal speaking sense: they are
  // dropped whole.
  static constexpr std::size_t kMaxSequenceBytes = 64;
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  void Step(std::uint8_t byte, std::uint64_t now_ns, std::vector<KeyEvent>& out);
  void Text(std::uint8_t byte, bool follows_cr, std::uint64_t now_ns, std::vector<KeyEvent>& out);
  void Character(std::uint8_t byte, std::vector<KeyEvent>& out);
  void StartEsc(std::uint64_t now_ns);
  void StartSequence(State state);
  bool Collect(std::uint8_t byte);  // false once the sequence is overlong
  void FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  void FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out) const;

  State state_ = State::kText;
  std::uint64_t esc_deadline_ns_ = 0;
  bool after_cr_ = false;        // the last byte was a CR: an LF after it is the same Enter
  bool awaiting_replies_ = false;  // answers to the start-up questions may still come
  bool alt_character_ = false;   // Esc came before this character: Alt with it, dropped
  std::string parameters_;       // of the sequence being read
  std::size_t sequence_bytes_ = 0;
  std::array<char, 4> utf8_{};   // a character arriving byte by byte
  std::size_t utf8_bytes_ = 0;
};

}  // namespace vif
