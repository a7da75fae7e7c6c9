// Keys typed at fixed times, from --key MS:TEXT. TEXT is UTF-8 text, each
// character typed as its code page 437 key, with C escapes: \r Enter (13),
// \e Esc, \b Backspace, \t Tab, \n line feed (10: Ctrl-Enter on a PC, which
// ends no line), \a bell (7: Ctrl-G), \\ a backslash, \xHH the key with code
// HH (\x03 is Ctrl-Break).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/input_source.h"
#include "host/key_event.h"

namespace vif {
class Machine;
class TextConsole;
}  // namespace vif

namespace vif {

struct ScriptedKey {
  std::uint64_t time_ms = 0;
  KeyEvent event;
  friend bool operator==(const ScriptedKey&, const ScriptedKey&) = default;
};

// The latest moment a key may be typed at: a year into the show.
constexpr std::uint64_t kLatestKeyMs = 365ull * 24 * 60 * 60 * 1000;

// Parses one --key argument and adds its keys to `keys`, which stay in the
// order they are typed (by time, and as given within one time): a script
// read this way is never sorted again. On a malformed argument it returns
// false, adds nothing, and says why in `error`, in one line.
bool ParseKeyArgument(std::string_view arg, std::vector<ScriptedKey>& keys, std::string& error);

// Keys in the order they are typed: by time, and as given within one time.
// For scripts not read by ParseKeyArgument; one already in order is left as
// it is.
void SortKeyScript(std::vector<ScriptedKey>& keys);

// `text` as a line may show it: bytes under 32 and 127 as \xHH (a NUL
// would end the line where it is shown), and past `max_bytes` cut short
// with "...". For what a user typed, quoted back in a message.
std::string ShownInLine(std::string_view text, std::size_t max_bytes = 40);

// Plays the show from power-on on `machine` and `console` until the program
// ends (ProgramExit) or the host has no key left for a wait (KeyScriptEnded).
using PlayShow = void (*)(Machine& machine, TextConsole& console);

// Why a run in virtual time (headless, an export, the page's test mode)
// with this script (in typed order) would never end, in one line; empty if
// it ends. It ends by the show's own rule: an Enter always does, and a
// Ctrl-Break only while the console still notes it, before the switch to
// the tall screen, which is the show's to say: `play` plays it, unseen.
// The command line and the page both ask this, so they refuse alike.
std::string KeyScriptRefusal(const std::vector<ScriptedKey>& keys, PlayShow play);

// Scripted keys in a real-time run, beside what a person types: each key is
// pressed once real time (on the show's scale) has reached its moment, and
// the waits wake for it as for a key typed.
class ScriptedInput : public InputSource {
 public:
  // `keys` in typed order; `typed`: where a person's keys come from.
  ScriptedInput(InputSource& typed, std::vector<ScriptedKey> keys) : typed_(typed), keys_(std::move(keys)) {}

  bool Pump(std::uint64_t now_ns, Keyboard& keyboard) override;
  bool Await(std::optional<std::uint64_t> timeout_ns) override { return typed_.Await(timeout_ns); }
  std::optional<std::uint64_t> next_deadline_ns() const override;
  bool can_type() const override { return next_key_ < keys_.size() || typed_.can_type(); }

  // When the next scripted key is due, if one is left.
  std::optional<std::uint64_t> next_key_ns() const;

 private:
  InputSource& typed_;
  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
};

}  // namespace vif
