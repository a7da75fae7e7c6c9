#include "host/key_script.h"

#include <algorithm>
#include <charconv>

#include "display/cp437.h"

namespace vif {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

KeyEvent FromCode(std::uint8_t code) { return code == key_code::kCtrlBreak ? KeyEvent::Break() : KeyEvent::Code(code); }

}  // namespace

bool ParseKeyArgument(std::string_view arg, std::vector<ScriptedKey>& keys, std::string& error) {
  const std::size_t colon = arg.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "--key wants MS:TEXT, such as --key 1500:\\r";
    return false;
  }
  std::uint64_t ms = 0;
  const std::string_view digits = arg.substr(0, colon);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  if (ec != std::errc() || end != digits.data() + digits.size() || ms > 86'400'000ULL * 365) {
    error = "--key time '" + std::string(digits) + "' is not a number of milliseconds";
    return false;
  }
  std::string_view text = arg.substr(colon + 1);
  if (text.empty()) {
    error = "--key " + std::string(digits) + ": has no text to type";
    return false;
  }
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
        case '\\': code = '\\'; break;
        case 'x': {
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
          error = std::string("--key escape \\") + e + " is unknown (use \\r \\e \\b \\\\ or \\xHH)";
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
  keys.insert(keys.end(), parsed.begin(), parsed.end());
  return true;
}

void SortKeyScript(std::vector<ScriptedKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ms < b.time_ms; });
}

}  // namespace vif
