/*
 * Turns the query part of the page's address into a PageOptions, or into one line of error.
 * ParsePageQuery cuts the text at '&' and '=', decodes both halves of each pair, and checks each
 * value as it meets it. Rules that span several names wait until the whole query is read, so the
 * order of the pairs doesn't matter to them.
 */
#include "web/page_options.h"

#include <charconv>

#include "web/page_still.h"

namespace vif {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A flag: "1", "true", "yes" or nothing at all ("?aspect") turn it on.
std::optional<bool> ParseFlag(std::string_view v) {
  if (v.empty() || v == "1" || v == "true" || v == "yes" || v == "on") return true;
  if (v == "0" || v == "false" || v == "no" || v == "off") return false;
  return std::nullopt;
}

}  // namespace

std::string DecodeQueryComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // Both digits must lie inside the text, so "%4" at the very end stays as written.
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // "%4A" gives 4 * 16 + 10 = 74, 'J'; a UTF-8 character comes out byte by byte.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// A flag or at= given twice keeps its last value.
std::optional<PageOptions> ParsePageQuery(std::string_view query, std::string& error) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  PageOptions o;
  bool keys_given = false;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Decoded only after the split, so %26 and %3D can put '&' and '=' inside a value.
    const std::string name = DecodeQueryComponent(pair.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string{} : DecodeQueryComponent(pair.substr(eq + 1));

    if (name == "virtual" || name == "aspect" || name == "trace") {
      const auto on = ParseFlag(value);
      if (!on) {
        error = name + "= takes 1 or 0, not '" + ShownInLine(value) + "'";
        return std::nullopt;
      }
      (name == "virtual" ? o.virtual_time : name == "aspect" ? o.aspect : o.trace) = *on;
    } else if (name == "at") {
      std::uint64_t ms = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
      // from_chars stops at the first non-digit, so "12x" shows up as an early `end`; a number too
      // big for 64 bits shows up in `ec`.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || ms > kMaxPageAtMs) {
        error = "at= takes whole milliseconds from 0 to " + std::to_string(kMaxPageAtMs) + ", not '" +
                ShownInLine(value) + "'";
        return std::nullopt;
      }
      o.at_ms = ms;
    } else if (name == "key") {
      std::string why;
      if (!ParseKeyArgument(value, o.keys, why)) {
        error = "key=" + ShownInLine(value) + ": " + why;
        return std::nullopt;
      }
      keys_given = true;
    }
  }
  // The script is refused as the command line refuses it, in the same line:
  // one that cannot end the show would hold the page on a wait for ever.
  if (keys_given) {
    error = KeyScriptRefusal(o.keys, PlayShowOnPage);
    if (!error.empty()) return std::nullopt;
  }
  // Tests whether at= was given, not its value: at=0 without virtual=1 is refused too.
  if (!o.virtual_time && (o.at_ms || keys_given)) {
    error = "at= and key= go with virtual=1: in real time the show runs on and you type the keys";
    return std::nullopt;
  }
  if (o.virtual_time && !keys_given) o.keys.push_back({0, KeyEvent::Code(key_code::kEnter)});
  return o;
}

}  // namespace vif
