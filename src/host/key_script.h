// Keys typed at fixed times, from --key MS:TEXT. TEXT is UTF-8 text, each
// character typed as its code page 437 key, with C escapes: \r Enter (13),
// \e Esc, \b Backspace, \t Tab, \n line feed (10: Ctrl-Enter on a PC, which
// ends no line), \a bell (7: Ctrl-G), \\ a backslash, \xHH the key with code
// HH (\x03 is Ctrl-Break).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_event.h"

namespace vif {

struct ScriptedKey {
  std::uint64_t time_ms = 0;
  KeyEvent event;
  friend bool operator==(const ScriptedKey&, const ScriptedKey&) = default;
};

// Parses one --key argument, appending its keys. On a malformed argument it
// returns false and says why in `error`.
bool ParseKeyArgument(std::string_view arg, std::vector<ScriptedKey>& keys, std::string& error);

// Keys in the order they are typed: by time, and as given within one time.
void SortKeyScript(std::vector<ScriptedKey>& keys);

}  // namespace vif
