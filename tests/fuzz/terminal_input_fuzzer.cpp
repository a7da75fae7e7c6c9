// libFuzzer target: what a terminal may send, through the three readers it
// meets: the parser of the start-up answers, the key decoder, and the line
// editor that the decoded keys end in. Bytes come in chunks at chosen times;
// whatever they are, nothing may crash, read out of bounds or hang, and each
// reader keeps its promises (the line holds at most 126 characters, a
// deadline lies ahead, a reply's numbers are whole).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "display/machine.h"
#include "display/text_console.h"
#include "host/key_event.h"
#include "terminal/key_decoder.h"
#include "terminal/questions/reply_parser.h"
#include "host/virtual_host.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The input as chunks: a length byte, a delay byte (ms after the last
// chunk), then that many bytes; the first byte's low bits set the decoder
// up as the start-up wait may leave it.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string_view Bytes(std::size_t n) {
    n = std::min(n, size - at);
    const std::string_view s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);

  // The start-up answers, read whole and kept for the keys.
  vif::TerminalInfo info;
  std::string typed;
  vif::ParseTerminalReplies(all, info, &typed);
  Check(typed.size() <= all.size());
  if (info.cursor_row) Check(*info.cursor_row >= 1 && info.cursor_column && *info.cursor_column >= 1);
  vif::ParseRgbColour(all);

  // The key decoder, chunk by chunk.
  Reader in{data, size};
  const std::uint8_t setup = in.Byte();
  vif::KeyDecoder decoder;
  std::vector<vif::KeyEvent> keys;
  std::uint64_t now_ns = 0;
  if (setup & 1) decoder.AwaitReplies();
  while (in.more()) {
    const std::size_t length = in.Byte();
    now_ns += static_cast<std::uint64_t>(in.Byte()) * 1'000'000;
    decoder.Tick(now_ns, keys);
    decoder.Feed(in.Bytes(length), now_ns, keys);
    if ((setup & 2) && !in.more()) decoder.HoldEsc();
    if (const auto due = decoder.deadline_ns()) Check(*due >= now_ns);
  }
  now_ns += 60'000'000'000ull;
  decoder.Tick(now_ns, keys);
  if (const auto due = decoder.deadline_ns()) Check(*due > now_ns);

  // The keys into the line editor, as the show's line input reads them.
  std::vector<vif::ScriptedKey> script;
  for (const vif::KeyEvent& k : keys) script.push_back({0, k});
  vif::VirtualHost host(script);
  vif::Machine machine(host);
  vif::TextConsole console(machine);
  console.BreakKeyOn = (setup & 4) != 0;
  try {
    for (int line = 0; line < 4; ++line) {
      const std::string text = console.ReadLine();
      Check(text.size() <= static_cast<std::size_t>(vif::TextConsole::kLineLimit));
      Check(console.WhereColumn() >= 1 && console.WhereColumn() <= console.WindowColumns());
      Check(console.WhereRow() >= 1 && console.WhereRow() <= console.WindowRows());
    }
  } catch (const vif::KeyScriptEnded&) {
    // every key read
  } catch (const vif::ProgramExit& e) {
    Check(e.code == 255);  // a Ctrl-Break the console noted
  }
  return 0;
}
