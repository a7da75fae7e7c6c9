/*
 * Builds a script of timed keystrokes, decides whether that script can end a show, and types it
 * into a real-time run. ParseKeyArgument turns each argument into events and merges them into one
 * list ordered by time; SortKeyScript gives a list from elsewhere the same order. KeyScriptRefusal
 * reads the finished list, and plays the show on a virtual host when the keys alone do not settle
 * the answer. ScriptedInput walks its list once through next_key_ and stops at the first key not
 * yet due, so it depends on that order.
 */
#include "host/key_script.h"

#include <algorithm>
#include <charconv>

#include "display/cp437.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "host/virtual_host.h"

namespace vif {

namespace {

// Gives -1 for a character that is no hex digit, a value the caller also uses for a digit that is
// absent.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Escapes and plain text both pass through here, so the break code raises the interrupt however it
// was written.
KeyEvent FromCode(std::uint8_t code) { return code == key_code::kCtrlBreak ? KeyEvent::Break() : KeyEvent::Code(code); }

}  // namespace

bool ParseKeyArgument(std::string_view arg, std::vector<ScriptedKey>& keys, std::string& error) {
  // Only the first colon splits the argument: 5:a:b types a:b at 5 ms.
  const std::size_t colon = arg.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "--key wants MS:TEXT, such as --key 1500:\\r";
    return false;
  }
  std::uint64_t ms = 0;
  const std::string_view digits = arg.substr(0, colon);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  // from_chars stops at the first non-digit, so 15s leaves `end` short. On overflow it still steps
  // past all the digits, so a huge number is reported as too late, not as malformed. `digits`
  // cannot be empty here, which front() needs.
  const bool all_digits = end == digits.data() + digits.size() && digits.front() != '-' && digits.front() != '+';
  // The bound also keeps the later conversion to nanoseconds within 64 bits: 31,536,000,000 ms
  // times 1,000,000 is about 3.2e16.
  if (all_digits && (ec == std::errc::result_out_of_range || (ec == std::errc() && ms > kLatestKeyMs))) {
    error = "--key time " + ShownInLine(digits) + " is past the latest, " + std::to_string(kLatestKeyMs) +
            " ms (a year)";
    return false;
  }
  if (ec != std::errc() || !all_digits) {
    error = "--key time '" + ShownInLine(digits) + "' is not a number of milliseconds";
    return false;
  }
  std::string_view text = arg.substr(colon + 1);
  if (text.empty()) {
    error = "--key " + ShownInLine(digits) + ": has no text to type";
    return false;
  }
  // Keys gather here and join `keys` only after the whole text has parsed, so an error halfway
  // adds nothing.
  std::vector<ScriptedKey> parsed;
  while (!text.empty()) {
    if (text[0] == '\\') {
      if (text.size() < 2) {
        error = "--key text ends in a lone backslash (write \\\\ for one)";
        return false;
      }
      const char e = text[1];
      std::size_t used = 2;
      std::uint8_t code;
      switch (e) {
        case 'r': code = key_code::kEnter; break;
        case 'e': code = key_code::kEsc; break;
        case 'b': code = key_code::kBackspace; break;
        case 't': code = key_code::kTab; break;
        case 'n': code = key_code::kLineFeed; break;
        case 'a': code = key_code::kBell; break;
        case '\\': code = '\\'; break;
        case 'x': {
          // The size is checked before each digit is read, so \x at the end of the text fails like
          // a bad digit.
          const int hi = text.size() > 2 ? HexDigit(text[2]) : -1;
          const int lo = text.size() > 3 ? HexDigit(text[3]) : -1;
          if (hi < 0 || lo < 0) {
            error = "--key escape \\x needs two hex digits, such as \\x03";
            return false;
          }
          code = static_cast<std::uint8_t>(hi * 16 + lo);
          used = 4;
          break;
        }
        default:
          error = std::string("--key escape \\") + e + " is unknown (use \\r \\e \\b \\t \\n \\a \\\\ or \\xHH)";
          return false;
      }
      parsed.push_back({ms, FromCode(code)});
      text.remove_prefix(used);
      continue;
    }
    char32_t c = 0;
    const int len = DecodeUtf8(text, c);
    if (len <= 0) {
      error = "--key text is not valid UTF-8";
      return false;
    }
    const auto code = UnicodeToCp437(c);
    if (!code) {
      error = "--key text has a character no PC key gives; use \\xHH for a code";
      return false;
    }
    parsed.push_back({ms, FromCode(*code)});
    text.remove_prefix(static_cast<std::size_t>(len));
  }
  // After every key typed at or before this time: the script stays in
  // typed order as it is read.
  const auto at = std::upper_bound(keys.begin(), keys.end(), ms,
                                   [](std::uint64_t t, const ScriptedKey& k) { return t < k.time_ms; });
  // With keys at 100, 200 and 300, the argument 200:ab puts a and b between 200 and 300.
  keys.insert(at, parsed.begin(), parsed.end());
  return true;
}

void SortKeyScript(std::vector<ScriptedKey>& keys) {
  const auto earlier = [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ms < b.time_ms; };
  // The sort must be stable: two keys of one time could otherwise change places and ab be typed as
  // ba.
  if (!std::is_sorted(keys.begin(), keys.end(), earlier)) std::stable_sort(keys.begin(), keys.end(), earlier);
}

std::string ShownInLine(std::string_view text, std::size_t max_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    // Checked before a byte is added, so text of exactly `max_bytes` is shown whole, and an escape
    // begun at 39 of 40 may bring the length to 43.
    if (shown.size() >= max_bytes) {
      // Not in the middle of a UTF-8 character: back to its first byte.
      while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
      // The lead byte goes too, so a multi-byte character at the cut is dropped whole, even a
      // complete one.
      if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
      return shown + "...";
    }
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      shown += "\\x";
      // Byte 0x1B is shown as \x1b: high half 1, low half 11.
      shown += kHex[b >> 4];
      shown += kHex[b & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string KeyScriptRefusal(const std::vector<ScriptedKey>& keys, PlayShow play) {
  const auto types = [&keys](std::uint8_t code) {
    return std::any_of(keys.begin(), keys.end(), [code](const ScriptedKey& k) {
      return !k.event.ctrl_break && !k.event.key.extended() && k.event.key.code == code;
    });
  };
  // An Enter always ends it: whatever comes first stops the sign, and the
  // line input reads every key still queued up to the first Enter.
  if (types(key_code::kEnter)) return {};
  // Otherwise only a Ctrl-Break can, and only one the console notes: before
  // the switch to the tall screen. When that switch comes is the show's to
  // say (the fade follows the retrace), so ask the show: it ends at the
  // break, or finds itself waiting for a key that the script never types.
  if (std::any_of(keys.begin(), keys.end(), [](const ScriptedKey& k) { return k.event.ctrl_break; })) {
    VirtualHost host(keys);
    Machine machine(host);
    TextConsole console(machine);
    // A normal return and ProgramExit both mean the show ended; KeyScriptEnded alone falls through
    // to the refusal.
    try {
      play(machine, console);
      return {};
    } catch (const ProgramExit&) {
      return {};
    } catch (const KeyScriptEnded&) {
    }
  }
  std::string why =
      "the --key script never types Enter (\\r), nor Ctrl-Break before the tall screen: the show would wait for "
      "ever; add one, such as --key 20000:\\r";
  if (types(key_code::kLineFeed)) why += " (\\n is Ctrl-Enter, which ends no line)";
  return why;
}

bool ScriptedInput::Pump(std::uint64_t now_ns, Keyboard& keyboard) {
  bool pressed = false;
  // Takes every key already due, so several that fell due during one sleep are pressed in script
  // order.
  while (next_key_ < keys_.size() && keys_[next_key_].time_ms * 1'000'000 <= now_ns) {
    keys_[next_key_++].event.PressOn(keyboard);
    pressed = true;
  }
  // The person's input is pumped first in this expression: with `pressed` in front, the short
  // circuit would leave it unread whenever a scripted key was pressed.
  return typed_.Pump(now_ns, keyboard) || pressed;
}

std::optional<std::uint64_t> ScriptedInput::next_key_ns() const {
  if (next_key_ == keys_.size()) return std::nullopt;
  return keys_[next_key_].time_ms * 1'000'000;
}

// The earlier of the two deadlines wins, so a sleep ends for a scripted key even when the other
// source has nothing pending.
std::optional<std::uint64_t> ScriptedInput::next_deadline_ns() const {
  std::optional<std::uint64_t> due = typed_.next_deadline_ns();
  if (const auto key_ns = next_key_ns()) due = due ? std::min(*due, *key_ns) : *key_ns;
  return due;
}

}  // namespace vif
