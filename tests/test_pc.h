// A fresh PC on a virtual clock, for tests: machine, console and show state,
// and ways to read the screen back as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/machine.h"
#include "display/text_console.h"
#include "display/cp437.h"
#include "host/virtual_host.h"
#include "show/show.h"

namespace vif::test {

// The tall 80x50 screen the effects run on.
inline PowerOnState TallScreen() {
  PowerOnState s;
  s.font_8x8 = true;
  return s;
}

struct TestPc {
  explicit TestPc(std::vector<ScriptedKey> keys = {}, PowerOnState state = {})
      : host(std::move(keys)), machine(host, state), console(machine), show(machine, console) {}

  VirtualHost host;
  Machine machine;
  TextConsole console;
  Show show;

  std::uint64_t now_ms() { return host.NowNs() / 1'000'000; }
  std::uint8_t Char(int column, int row) const {  // 1-based
    return machine.cell_memory().Read(Offset(column, row));
  }
  std::uint8_t Attr(int column, int row) const { return machine.cell_memory().Read(Offset(column, row) + 1); }
  // Row `row` (1-based) of an 80-column screen, as code page 437 codes.
  std::string Row(int row, int columns = 80) const {
    std::string s;
    for (int c = 1; c <= columns; ++c) s.push_back(static_cast<char>(Char(c, row)));
    return s;
  }
  // The same, with trailing blanks removed.
  std::string RowText(int row) const {
    std::string s = Row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::size_t Offset(int column, int row) { return static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2); }
};

// Keys from --key style arguments.
inline std::vector<ScriptedKey> Keys(std::initializer_list<const char*> args) {
  std::vector<ScriptedKey> keys;
  std::string error;
  for (const char* a : args) ParseKeyArgument(a, keys, error);
  return keys;
}

// Columns `from`-`to` (1-based) of a frame's row, as UTF-8 glyphs.
inline std::string Glyphs(const Frame& f, int row, int from, int to) {
  std::string codes;
  for (int c = from; c <= to; ++c) codes.push_back(static_cast<char>(f.character(c - 1, row - 1)));
  return Cp437ToUtf8(codes);
}

// The attributes of the same cells.
inline std::vector<int> Attrs(const Frame& f, int row, int from, int to) {
  std::vector<int> a;
  for (int c = from; c <= to; ++c) a.push_back(f.attribute(c - 1, row - 1));
  return a;
}

inline std::vector<int> Same(int attr, int count) { return std::vector<int>(static_cast<std::size_t>(count), attr); }

// Records every frame the machine presents.
struct FrameLog : FrameSink {
  std::vector<Frame> frames;
  void Show(const Frame& f) override { frames.push_back(f); }
};

}  // namespace vif::test
