// What the terminal renderer's tests share: screens to show, renderers with
// something drawn, outputs that keep what they are sent, and a check that a
// played-back terminal shows what the machine does, frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/cp437.h"
#include "display/dac_palette.h"
#include "display/frame.h"
#include "show/intro/run_intro.h"
#include "terminal/playback_terminal.h"
#include "terminal/cells/terminal_renderer.h"
#include "test_pc.h"

namespace vif::test {

struct CapturedOutput : TerminalOutput {
  std::vector<std::pair<std::string, std::uint64_t>> writes;
  void Write(std::string_view bytes, std::uint64_t time_ns) override { writes.emplace_back(bytes, time_ns); }
  // What the last frame wrote, and forget it.
  std::string Take() {
    if (writes.empty()) return {};
    std::string last = writes.back().first;
    writes.clear();
    return last;
  }
};

// The screen a mode set leaves: blanks in light grey on black, the default
// palette, the cursor at the top-left.
inline Frame BlankScreen(int rows = 25, std::uint32_t mode_sets = 1) {
  Frame f;
  f.rows = rows;
  f.font_height = rows == 50 ? 8 : 16;
  f.mode_sets = mode_sets;
  for (int i = 0; i < f.columns * rows; ++i) {
    f.cells[i * 2] = ' ';
    f.cells[i * 2 + 1] = 0x07;
  }
  for (int n = 0; n < 16; ++n) f.colours[n] = DacPalette::Default()[kColourToDacEntry[n]];
  return f;
}

inline void Put(Frame& f, int column, int row, std::string_view text, std::uint8_t attribute) {  // 0-based
  for (char c : text) {
    f.cells[(row * f.columns + column) * 2] = static_cast<std::uint8_t>(c);
    f.cells[(row * f.columns + column) * 2 + 1] = attribute;
    ++column;
  }
}

// Lowers every colour by `steps` of the DAC's 64, as the fade does.
inline void Darken(Frame& f, int steps) {
  for (int n = 0; n < 16; ++n) {
    DacColour c = DacPalette::Default()[kColourToDacEntry[n]];
    auto lower = [steps](std::uint8_t v) { return static_cast<std::uint8_t>(v > steps ? v - steps : 0); };
    f.colours[n] = {lower(c.red), lower(c.green), lower(c.blue)};
  }
}

inline TerminalRendererOptions Headless() {
  TerminalRendererOptions o;
  o.terminal.columns = 80;
  o.terminal.rows = 50;
  return o;
}

// A live terminal of 80x50 whose shell left the cursor at column 1 of `row`.
inline TerminalRendererOptions Live(int row, int rows = 50) {
  TerminalRendererOptions o;
  o.live = true;
  o.terminal.columns = 80;
  o.terminal.rows = rows;
  o.terminal.cursor_column = 1;
  o.terminal.cursor_row = row;
  return o;
}

// The DOS screen the terminal stands for: 80x50, the cursor at the shell's.
inline Frame DosScreen(int cursor_row) {
  Frame f = BlankScreen(50);
  f.cursor_row = cursor_row;
  return f;
}

// 24-bit colour parameters of the default palette's colours.
inline constexpr std::string_view kGreyFg = "38;2;170;170;170";

inline constexpr std::string_view kWhiteFg = "38;2;255;255;255";

inline constexpr std::string_view kBlackBg = "48;2;0;0;0";

inline std::string Sgr(std::initializer_list<std::string_view> parts) {
  std::string s = "\033[";
  for (std::string_view p : parts) {
    if (s.size() > 2) s += ';';
    s += p;
  }
  return s + "m";
}

// A renderer that has drawn a blank 80x50 screen, the pen left light grey on
// black by a cell drawn at `pen_at` (column, row; 0-based), the cursor after it.
struct DrawnScreen {
  explicit DrawnScreen(TerminalRendererOptions o = Headless(), int pen_column = 0, int pen_row = 0)
      : r(out, o), f(BlankScreen(50)) {
    f.cursor_visible = false;
    r.Show(f);
    Put(f, pen_column, pen_row, "a", 0x07);
    f.cursor_column = pen_column + 1;
    f.cursor_row = pen_row;
    r.Show(f);
    out.Take();
  }
  // Writes `text` at (column, row) and leaves the cursor after it.
  std::string Write(int column, int row, std::string_view text, std::uint8_t attribute = 0x07) {
    Put(f, column, row, text, attribute);
    f.cursor_column = std::min(column + static_cast<int>(text.size()), 79);
    f.cursor_row = row;
    r.Show(f);
    return out.Take();
  }
  CapturedOutput out;
  TerminalRenderer r;
  Frame f;
};

// A terminal whose contents can be lost, as a resized one's are: the
// renderer's bytes go to whichever terminal stands there now, and are kept.
struct Redirect : TerminalOutput {
  TerminalOutput* to = nullptr;
  std::string last;
  void Write(std::string_view bytes, std::uint64_t time_ns) override {
    last = bytes;
    to->Write(bytes, time_ns);
  }
};

inline void ExpectShows(const PlaybackTerminal& t, const Frame& f, int rows) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(Seen(t.at(c, r)), Seen(f, c, r)) << c << "," << r;
}

// After every frame, the terminal shows what the machine shows: each cell
// looks as it does on the VGA, the rows below a shorter screen are black,
// and the cursor is where the machine has it. On the live DOS screen, cells
// nobody wrote keep the shell's text, and the start-up colour is the
// terminal's own.
struct PlaybackCheck : FrameSink {
  PlaybackCheck(PlaybackTerminal& t, int row_offset, bool live, int rows = 50,
                ColourDepth colour_depth = ColourDepth::kTrueColour)
      : terminal(t), offset(row_offset), dos_screen(live), terminal_rows(rows), depth(colour_depth) {}
  PlaybackTerminal& terminal;
  int offset;
  bool dos_screen;
  int terminal_rows;
  ColourDepth depth;
  std::uint32_t first_mode_sets = 0;
  int frames = 0;

  // A colour as the terminal was told it.
  std::uint32_t Colour(Rgb8 rgb) const {
    switch (depth) {
      case ColourDepth::k256:
        return PlaybackTerminal::kIndexed | NearestXterm256(rgb);
      case ColourDepth::k16:
        return PlaybackTerminal::kIndexed | NearestAnsi16(rgb);
      case ColourDepth::kTrueColour:
        break;
    }
    return test::Rgb(rgb);
  }

  void Show(const Frame& f) override {
    if (frames++ == 0) first_mode_sets = f.mode_sets;
    if (f.mode_sets != first_mode_sets) {
      dos_screen = false;
      offset = 0;
    }
    int faults = 0;
    for (int r = 0; r < f.rows && faults < 5; ++r) {
      for (int c = 0; c < f.columns && faults < 5; ++c) {
        const PlaybackTerminal::Cell& cell = terminal.at(c, r + offset);
        const std::uint8_t code = f.character(c, r), attr = f.attribute(c, r);
        SeenCell expected = Seen(f, c, r, [this](Rgb8 rgb) { return Colour(rgb); });
        if (dos_screen && attr == 0x07) {
          if (code == ' ' && PlaybackTerminal::IsShellText(cell.glyph)) continue;  // the shell's, untouched
          expected = Seen(kCp437ToUnicode[code], PlaybackTerminal::kOwnFg, PlaybackTerminal::kOwnBg);
        }
        if (Seen(cell) != expected) {
          ++faults;
          ADD_FAILURE() << "frame " << frames << " cell " << c << "," << r << ": code " << int{code} << " attr "
                        << int{attr} << " shows " << Seen(cell) << ", not " << expected;
        }
      }
    }
    // The monitor around a screen shorter than the terminal.
    for (int r = f.rows; !dos_screen && r < terminal_rows && faults < 5; ++r)
      for (int c = 0; c < f.columns && faults < 5; ++c)
        if (Seen(terminal.at(c, r)) != SeenCell{U' ', 0, Colour({0, 0, 0})}) {
          ++faults;
          ADD_FAILURE() << "frame " << frames << " row " << r << " below the screen is not black: " << Seen(terminal.at(c, r));
        }
    EXPECT_EQ(terminal.column(), f.cursor_column) << "frame " << frames;
    EXPECT_EQ(terminal.row(), f.cursor_row + offset) << "frame " << frames;
    EXPECT_EQ(terminal.cursor_shown(), f.cursor_visible) << "frame " << frames;
  }
};

inline int Play(test::TestPc& pc) {
  try {
    RunIntro(pc.show);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

}  // namespace vif::test
