// Keys from the terminal: bytes read from its file descriptor, decoded into
// PC keystrokes. The real host's clock sleeps on it.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "host/input_source.h"
#include "host/key_event.h"
#include "host/signal_watch.h"
#include "terminal/key_decoder.h"

namespace vif {

class TerminalInput : public InputSource {
 public:
  // `fd`: the terminal, or -1 for none (no key can come).
  explicit TerminalInput(int fd) : fd_(fd) {}

  // Bytes the terminal sent before this input was read (keys typed while the
  // terminal was being asked about itself): decoded first.
  // `replies_outstanding`: the terminal had not answered every question by
  // then, and these bytes may end in the start of an answer; its answers are
  // dropped whenever they come.
  void FeedEarlyInput(std::string_view bytes, std::uint64_t now_ns, bool replies_outstanding = false);

  // Signals that want the program's attention (a suspend, a resume, a
  // resize) wake the waits as keys do; `attend` deals with what they noted,
  // in Pump, before the keys are read.
  void AttendSignals(SignalWatch* watch, std::function<void(const SignalNotes&)> attend);

  // A picture on the terminal that changes by itself (the VGA's cursor or
  // blinking characters at a blink turn): `next_ns` says when, if at all,
  // and `tick` draws it; the waits wake for it as for a key.
  void AttendPicture(std::function<std::optional<std::uint64_t>()> next_ns, std::function<void(std::uint64_t)> tick);

  bool Pump(std::uint64_t now_ns, Keyboard& keyboard) override;
  bool Await(std::optional<std::uint64_t> timeout_ns) override;
  std::optional<std::uint64_t> next_deadline_ns() const override;
  bool can_type() const override { return fd_ >= 0 && !closed_; }

 private:
  int fd_;
  bool closed_ = false;
  KeyDecoder decoder_;
  std::vector<KeyEvent> events_;
  SignalWatch* watch_ = nullptr;
  std::function<void(const SignalNotes&)> attend_;
  std::function<std::optional<std::uint64_t>()> picture_next_ns_;
  std::function<void(std::uint64_t)> picture_tick_;
};

}  // namespace vif
