#include "host/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "display/dac_palette.h"
#include "display/frame.h"
#include "display/cp437.h"
#include "show/intro/run_intro.h"
#include "test_pc.h"

namespace vif {
namespace {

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
Frame BlankScreen(int rows = 25, std::uint32_t mode_sets = 1) {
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

void Put(Frame& f, int column, int row, std::string_view text, std::uint8_t attribute) {  // 0-based
  for (char c : text) {
    f.cells[(row * f.columns + column) * 2] = static_cast<std::uint8_t>(c);
    f.cells[(row * f.columns + column) * 2 + 1] = attribute;
    ++column;
  }
}

// Lowers every colour by `steps` of the DAC's 64, as the fade does.
void Darken(Frame& f, int steps) {
  for (int n = 0; n < 16; ++n) {
    DacColour c = DacPalette::Default()[kColourToDacEntry[n]];
    auto lower = [steps](std::uint8_t v) { return static_cast<std::uint8_t>(v > steps ? v - steps : 0); };
    f.colours[n] = {lower(c.red), lower(c.green), lower(c.blue)};
  }
}

TerminalRendererOptions Headless() {
  TerminalRendererOptions o;
  o.terminal.columns = 80;
  o.terminal.rows = 50;
  return o;
}

// A live terminal of 80x50 whose shell left the cursor at column 1 of `row`.
TerminalRendererOptions Live(int row, int rows = 50) {
  TerminalRendererOptions o;
  o.live = true;
  o.terminal.columns = 80;
  o.terminal.rows = rows;
  o.terminal.cursor_column = 1;
  o.terminal.cursor_row = row;
  return o;
}

// The DOS screen the terminal stands for: 80x50, the cursor at the shell's.
Frame DosScreen(int cursor_row) {
  Frame f = BlankScreen(50);
  f.cursor_row = cursor_row;
  return f;
}

TEST(TerminalRenderer, HeadlessStartsWithTheWholePowerOnScreen) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  f.time_ns = 5;
  r.Show(f);
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes[0].second, 5u);

  std::string expected = "\033[0m\033[H\033[2J\033[38;2;170;170;170;48;2;0;0;0m";
  for (int row = 1; row <= 25; ++row) {
    if (row > 1) expected += "\033[" + std::to_string(row) + ";1H";
    expected += std::string(80, ' ');
  }
  expected += "\033[1;1H\033[?25h";
  EXPECT_EQ(out.Take(), expected);
  EXPECT_EQ(r.frames_written(), 1u);
  EXPECT_EQ(r.bytes_written(), expected.size());
}

TEST(TerminalRenderer, KeepsColoursAndHopsAlongARow) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();

  Put(f, 10, 5, "AB", 0x0F);
  f.cursor_column = 12;
  f.cursor_row = 5;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[6;11H\033[38;2;255;255;255mAB");  // the cursor ends where the cells did

  r.Show(f);
  EXPECT_TRUE(out.writes.empty()) << "nothing changed, nothing sent";

  // A hop on the same row, white on red after it, the same white kept.
  Put(f, 14, 5, "C", 0x0F);
  Put(f, 20, 5, "D", 0x4F);
  Put(f, 21, 5, "E", 0x4F);
  f.cursor_column = 22;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[2CC\033[5C\033[48;2;170;0;0mDE");

  // Back to light grey on black, to the left (an absolute move) and back.
  Put(f, 10, 5, "A", 0x07);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[6;11H\033[38;2;170;170;170;48;2;0;0;0mA\033[11C");
}

TEST(TerminalRenderer, PlacesTheCursorAfterTheLastColumnAfresh) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();
  Put(f, 79, 2, "X", 0x07);
  Put(f, 0, 3, "Y", 0x07);
  f.cursor_row = 3;
  f.cursor_column = 1;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[3;80HX\033[4;1HY");
}

TEST(TerminalRenderer, HidesAndShowsTheCursorOnlyWhenItChanges) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();

  f.cursor_visible = false;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l");
  f.cursor_column = 3;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[3C");
  // Shown again: hidden while the cells are drawn, shown where it ends.
  f.cursor_visible = true;
  Put(f, 0, 1, "Z", 0x07);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[2;1HZ\033[1;4H\033[?25h");
  f.cursor_visible = false;
  Put(f, 0, 1, "Q", 0x07);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l\033[2;1HQ\033[1;4H");
}

TEST(TerminalRenderer, AModeSetClearsAndDrawsTheNewScreenWhole) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  Put(f, 0, 0, "hello", 0x0F);
  r.Show(f);
  out.Take();

  Frame tall = BlankScreen(50, 2);
  tall.cursor_visible = false;
  r.Show(tall);
  const std::string bytes = out.Take();
  EXPECT_EQ(bytes.rfind("\033[0m\033[H\033[2J\033[?25l\033[38;2;170;170;170;48;2;0;0;0m", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\033[50;1H" + std::string(80, ' ')), std::string::npos);

  // A darker palette is a change of colour in every cell, not a new screen.
  Darken(tall, 42);
  r.Show(tall);
  const std::string faded = out.Take();
  EXPECT_EQ(faded.find("\033[2J"), std::string::npos);
  EXPECT_EQ(faded.rfind("\033[38;2;0;0;0m ", 0), 0u) << faded.substr(0, 40);
}

TEST(TerminalRenderer, MapsTheVgaColoursToTheNearestOf256And16) {
  struct Case {
    int colour;
    int xterm256;
    int ansi16;
  };
  const Case cases[] = {
      {0, 16, 0},    {1, 19, 4},    {2, 34, 2},    {3, 37, 6},    {4, 124, 1},   {5, 127, 5},
      {6, 130, 3},   {7, 248, 7},   {8, 240, 8},   {9, 63, 12},   {10, 83, 10},  {11, 87, 14},
      {12, 203, 9},  {13, 207, 13}, {14, 227, 11}, {15, 231, 15},
  };
  for (const Case& c : cases) {
    const DacColour& d = DacPalette::Default()[kColourToDacEntry[c.colour]];
    const Rgb8 rgb{Dac6To8(d.red), Dac6To8(d.green), Dac6To8(d.blue)};
    EXPECT_EQ(NearestXterm256(rgb), c.xterm256) << "colour " << c.colour;
    EXPECT_EQ(NearestAnsi16(rgb), c.ansi16) << "colour " << c.colour;
  }
  EXPECT_EQ(NearestXterm256({0x80, 0x80, 0x80}), 244);  // the grey ramp, between cube levels

  // How each depth says it: yellow on blue, then on a background the DAC made white.
  for (auto [depth, first, second] : {
           std::tuple{ColourDepth::k256, "\033[38;5;227;48;5;19mY", "\033[48;5;231mY"},
           std::tuple{ColourDepth::k16, "\033[93;44mY", "\033[107mY"},
       }) {
    CapturedOutput out;
    TerminalRendererOptions o = Headless();
    o.terminal.depth = depth;
    TerminalRenderer r(out, o);
    Frame f = BlankScreen();
    r.Show(f);
    out.Take();
    Put(f, 0, 0, "Y", 0x1E);
    f.cursor_column = 1;
    r.Show(f);
    EXPECT_EQ(out.Take(), first);
    f.colours[1] = {63, 63, 63};
    r.Show(f);
    EXPECT_EQ(out.Take(), std::string("\033[1;1H") + second);
  }
}

TEST(TerminalRenderer, WrapsEachFrameInSynchronizedOutput) {
  CapturedOutput out;
  TerminalRendererOptions o = Headless();
  o.terminal.synchronized_output = true;
  TerminalRenderer r(out, o);
  Frame f = BlankScreen();
  r.Show(f);
  out.Take();
  Put(f, 0, 0, "a", 0x07);
  f.cursor_column = 1;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?2026ha\033[?2026l");
  r.Show(f);
  EXPECT_TRUE(out.writes.empty());
  EXPECT_EQ(r.RestoreSequence(), "\033[0m\033[?25h\033[?2026l");
}

TEST(TerminalRenderer, LiveStartupLineAppearsAtTheShellCursorInTheTerminalsColours) {
  CapturedOutput out;
  // A terminal taller than the DOS screen, its cursor on row 58: the DOS
  // screen's last row (50) is terminal row 58.
  TerminalRendererOptions o = Live(58, 60);
  o.terminal.foreground = Rgb8{255, 255, 255};
  TerminalRenderer r(out, o);

  Frame f = DosScreen(49);
  f.cursor_visible = false;
  Put(f, 0, 49, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l\033[0mLoaD");

  // Another colour than the start-up one is the DAC's own.
  Put(f, 4, 49, "!", 0x0F);
  f.cursor_column = 5;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[38;2;255;255;255;48;2;0;0;0m!");
}

TEST(TerminalRenderer, LiveFadeLowersTheTerminalsOwnColours) {
  CapturedOutput out;
  TerminalRendererOptions o = Live(1);
  o.terminal.foreground = Rgb8{255, 255, 255};
  o.terminal.background = Rgb8{0, 0, 0};
  o.terminal.palette[1] = Rgb8{0xAA, 0x00, 0x00};  // the others did not answer: left alone
  TerminalRenderer r(out, o);

  Frame f = DosScreen(0);
  f.cursor_visible = false;
  Put(f, 0, 0, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  out.Take();

  Darken(f, 1);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033]10;rgb:fb/fb/fb\033\\\033]11;rgb:00/00/00\033\\\033]4;1;rgb:a6/00/00\033\\");
  r.Show(f);
  EXPECT_TRUE(out.writes.empty());

  Darken(f, 63);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033]10;rgb:00/00/00\033\\\033]11;rgb:00/00/00\033\\\033]4;1;rgb:00/00/00\033\\");

  // The tall mode: the terminal is itself again before it is cleared.
  Frame tall = BlankScreen(50, 2);
  r.Show(tall);
  EXPECT_EQ(out.Take().rfind("\033]104\033\\\033]110\033\\\033]111\033\\\033[0m\033[H\033[2J\033[38;2;170;170;170;48;2;0;0;0m ", 0),
            0u);
  EXPECT_EQ(r.RestoreSequence(), "\033[0m\033[?25h\033]104\033\\\033]110\033\\\033]111\033\\");
}

TEST(TerminalRenderer, LiveFadeWithoutTheTerminalsColoursFadesTheWrittenCells) {
  CapturedOutput out;
  TerminalRenderer r(out, Live(1));
  Frame f = DosScreen(0);
  f.cursor_visible = false;
  Put(f, 0, 0, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[?25l\033[0;38;2;170;170;170;48;2;0;0;0mLoaD");

  Darken(f, 1);
  r.Show(f);
  EXPECT_EQ(out.Take(), "\033[1;1H\033[38;2;166;166;166mLoaD");  // the blanks around it stay the shell's
}

TEST(TerminalRenderer, LiveDosScreenScrollsTheShellsLinesWithIt) {
  CapturedOutput out;
  TerminalRendererOptions o = Live(50);
  o.terminal.foreground = Rgb8{255, 255, 255};
  TerminalRenderer r(out, o);
  Frame f = DosScreen(49);
  f.cursor_visible = false;
  Put(f, 0, 49, "LoaD", 0x07);
  f.cursor_column = 4;
  r.Show(f);
  out.Take();

  // Ctrl-Break on the last row: "^C", a line end, and the screen moves up.
  Frame after = DosScreen(49);
  after.cursor_visible = false;
  Put(after, 0, 48, "LoaD^C", 0x07);
  r.Show(after);
  EXPECT_EQ(out.Take(), "\033[1;50r\033[50;1H\n\033[r\033[49;5H^C\033[50;1H");
}

TEST(TerminalRenderer, BeepsAndRestoresOnce) {
  CapturedOutput out;
  TerminalRenderer r(out, Headless());
  Frame f = BlankScreen();
  f.time_ns = 7'000;
  r.Show(f);
  out.Take();
  r.Beep(8'000);
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes[0], std::make_pair(std::string("\a"), std::uint64_t{8'000}));
  out.Take();
  r.Restore();
  r.Restore();
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes[0], std::make_pair(std::string("\033[0m\033[?25h"), std::uint64_t{8'000}));
}


// Just enough of a terminal to play back what the renderer sends: cursor
// moves, colours, clearing, scroll margins, line feeds, UTF-8 text with the
// wrap pending at the last column; OSC strings are skipped.
class PlaybackTerminal : public TerminalOutput {
 public:
  static constexpr std::uint32_t kOwn = 0xFF000000;  // the terminal's default colour
  // What the shell left on the screen: a glyph that tells its row.
  static constexpr char32_t ShellText(int row) { return U'\u2460' + static_cast<char32_t>(row); }
  static constexpr bool IsShellText(char32_t c) { return c >= ShellText(0) && c < ShellText(100); }

  struct Cell {
    char32_t glyph = U' ';
    std::uint32_t fg = kOwn, bg = kOwn;
  };

  PlaybackTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows), bottom_(rows - 1) {
    for (int i = 0; i < columns * rows; ++i) cells_[i].glyph = ShellText(i / columns);
  }

  void Write(std::string_view bytes, std::uint64_t) override {
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
      const std::size_t used = Step(std::string_view(pending_).substr(i));
      if (used == 0) break;
      i += used;
    }
    pending_.erase(0, i);
    ASSERT_TRUE(pending_.empty()) << "a write ends inside a sequence";
  }

  const Cell& at(int column, int row) const { return cells_[row * columns_ + column]; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  std::size_t Step(std::string_view in) {
    if (in[0] == '\033') {
      if (in.size() < 2) return 0;
      if (in[1] == ']') {
        const auto end = in.find("\033\\");
        return end == std::string_view::npos ? 0 : end + 2;
      }
      EXPECT_EQ(in[1], '[');
      std::size_t j = 2;
      while (j < in.size() && (std::isdigit(static_cast<unsigned char>(in[j])) || in[j] == ';' || in[j] == '?')) ++j;
      if (j == in.size()) return 0;
      Csi(in.substr(2, j - 2), in[j]);
      return j + 1;
    }
    if (in[0] == '\n') {
      if (row_ == bottom_) {
        std::copy(cells_.begin() + (top_ + 1) * columns_, cells_.begin() + (bottom_ + 1) * columns_,
                  cells_.begin() + top_ * columns_);
        std::fill(cells_.begin() + bottom_ * columns_, cells_.begin() + (bottom_ + 1) * columns_, Cell{U' ', kOwn, bg_});
      } else if (row_ + 1 < rows_) {
        ++row_;
      }
      wrap_pending_ = false;
      return 1;
    }
    char32_t c;
    const int n = DecodeUtf8(in, c);
    EXPECT_GT(n, 0) << "not UTF-8";
    if (n <= 0) return in.size();
    if (wrap_pending_) {
      column_ = 0;
      row_ = std::min(row_ + 1, rows_ - 1);
      wrap_pending_ = false;
    }
    cells_[row_ * columns_ + column_] = {c, fg_, bg_};
    if (column_ + 1 == columns_)
      wrap_pending_ = true;
    else
      ++column_;
    return static_cast<std::size_t>(n);
  }

  void Csi(std::string_view params, char final) {
    std::vector<int> p;
    const bool private_mode = !params.empty() && params[0] == '?';
    if (private_mode) params.remove_prefix(1);
    int value = -1;
    for (char ch : params) {
      if (ch == ';') {
        p.push_back(std::max(value, 0));
        value = -1;
      } else {
        value = std::max(value, 0) * 10 + (ch - '0');
      }
    }
    if (value >= 0 || !p.empty()) p.push_back(std::max(value, 0));
    auto arg = [&](std::size_t k, int fallback) { return k < p.size() && p[k] > 0 ? p[k] : fallback; };
    wrap_pending_ = false;
    switch (final) {
      case 'H':
        row_ = arg(0, 1) - 1;
        column_ = arg(1, 1) - 1;
        break;
      case 'C':
        column_ = std::min(column_ + arg(0, 1), columns_ - 1);
        break;
      case 'J':
        EXPECT_EQ(arg(0, 0), 2);
        std::fill(cells_.begin(), cells_.end(), Cell{U' ', kOwn, bg_});
        break;
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, rows_) - 1;
        row_ = column_ = 0;
        break;
      case 'h':
      case 'l':
        ASSERT_TRUE(private_mode);
        if (p == std::vector<int>{25}) cursor_shown_ = final == 'h';
        break;
      case 'm':
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) fg_ = bg_ = kOwn;
          if (p[k] == 39) fg_ = kOwn;
          if (p[k] == 49) bg_ = kOwn;
          if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            const std::uint32_t rgb = static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
            (p[k] == 38 ? fg_ : bg_) = rgb;
            k += 4;
          }
        }
        break;
      default:
        ADD_FAILURE() << "unexpected CSI " << final;
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  std::string pending_;
  int column_ = 0, row_ = 0;
  int top_ = 0, bottom_ = 0;
  bool wrap_pending_ = false;
  bool cursor_shown_ = true;
  std::uint32_t fg_ = kOwn, bg_ = kOwn;

 public:
  void SetCursor(int column, int row) {
    column_ = column;
    row_ = row;
  }
};

std::uint32_t Rgb(const DacColour& c) {
  return static_cast<std::uint32_t>(Dac6To8(c.red) << 16 | Dac6To8(c.green) << 8 | Dac6To8(c.blue));
}

// After every frame, the terminal shows what the machine shows: each cell's
// glyph and colours, the cursor where the machine has it. On the live DOS
// screen, cells nobody wrote keep the shell's text, and the start-up colour
// is the terminal's own.
struct PlaybackCheck : FrameSink {
  PlaybackCheck(PlaybackTerminal& t, int row_offset, bool live) : terminal(t), offset(row_offset), dos_screen(live) {}
  PlaybackTerminal& terminal;
  int offset;
  bool dos_screen;
  std::uint32_t first_mode_sets = 0;
  int frames = 0;

  void Show(const Frame& f) override {
    if (frames++ == 0) first_mode_sets = f.mode_sets;
    if (f.mode_sets != first_mode_sets) {
      dos_screen = false;
      offset = 0;
    }
    int faults = 0;
    for (int r = 0; r < f.rows && faults < 5; ++r) {
      for (int c = 0; c < f.columns && faults < 5; ++c) {
        const auto& cell = terminal.at(c, r + offset);
        const std::uint8_t code = f.character(c, r), attr = f.attribute(c, r);
        if (dos_screen && code == ' ' && attr == 0x07) {
          if (PlaybackTerminal::IsShellText(cell.glyph)) continue;
          EXPECT_EQ(cell.glyph, U' ');
          continue;
        }
        const bool own = dos_screen && attr == 0x07;
        const std::uint32_t fg = own ? PlaybackTerminal::kOwn : Rgb(f.colours[attr & 15]);
        const std::uint32_t bg = own ? PlaybackTerminal::kOwn : Rgb(f.colours[attr >> 4 & 7]);
        if (cell.glyph != kCp437ToUnicode[code] || cell.fg != fg || cell.bg != bg) {
          ++faults;
          ADD_FAILURE() << "frame " << frames << " cell " << c << "," << r << ": code " << int{code} << " attr "
                        << int{attr};
        }
      }
    }
    EXPECT_EQ(terminal.column(), f.cursor_column) << "frame " << frames;
    EXPECT_EQ(terminal.row(), f.cursor_row + offset) << "frame " << frames;
    EXPECT_EQ(terminal.cursor_shown(), f.cursor_visible) << "frame " << frames;
  }
};

int Play(test::TestPc& pc) {
  try {
    RunIntro(pc.show);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

TEST(TerminalRendererPlayback, HeadlessShowPlaysBackFrameForFrame) {
  test::TestPc pc(test::Keys({"9000:x\\b\\r"}));
  PlaybackTerminal terminal(80, 50);
  TerminalRenderer renderer(terminal, Headless());
  PlaybackCheck check(terminal, 0, false);
  pc.host.AddSink(&renderer);
  pc.host.AddSink(&check);
  EXPECT_EQ(Play(pc), 0);
  EXPECT_GT(check.frames, 100);
  renderer.Restore();
  EXPECT_TRUE(terminal.cursor_shown());
}

TEST(TerminalRendererPlayback, AfterForgetScreenTheNextFrameIsDrawnWhole) {
  // The terminal lost what it showed (the shell wrote over it while the show
  // was stopped, or it was resized): the same frame again is drawn in full.
  Frame f = BlankScreen(50, 2);
  Put(f, 30, 22, "--=> THa SiGN <=--", 0x0F);
  Put(f, 0, 49, "last row", 0x4E);
  f.cursor_visible = false;
  PlaybackTerminal terminal(80, 50);
  TerminalRenderer renderer(terminal, Headless());
  PlaybackCheck check(terminal, 0, false);
  renderer.Show(f);
  check.Show(f);
  terminal.Write("\033[0m\033[H\033[2J$ fg\n\033[?25h", 0);  // the shell's screen
  renderer.Show(f);
  EXPECT_EQ(terminal.at(0, 0).glyph, U'$') << "nothing changed in the frame: nothing sent";
  renderer.ForgetScreen(80, 50);
  renderer.Show(f);
  check.Show(f);
  EXPECT_EQ(check.frames, 2);
}

TEST(TerminalRendererPlayback, LiveShowKeepsTheShellsScreenUntilTheFirstModeSet) {
  struct Case {
    int shell_row;  // 1-based, in a terminal of 80x60
    const char* keys;
  };
  for (const Case& c : {Case{12, "0:\\r"}, Case{60, "0:\\r"}, Case{12, "0:\\x03"}, Case{60, "0:\\x03"}}) {
    SCOPED_TRACE(c.shell_row);
    PowerOnState dos;
    dos.font_8x8 = true;
    dos.cursor_row = std::min(c.shell_row, 50) - 1;
    test::TestPc pc(test::Keys({c.keys}), dos);
    TerminalRendererOptions o = Live(c.shell_row, 60);
    o.terminal.foreground = Rgb8{200, 200, 200};
    o.startup_attribute = pc.console.StartupAttribute;
    PlaybackTerminal terminal(80, 60);
    terminal.SetCursor(0, c.shell_row - 1);
    TerminalRenderer renderer(terminal, o);
    PlaybackCheck check(terminal, c.shell_row - 1 - dos.cursor_row, true);
    pc.host.AddSink(&renderer);
    pc.host.AddSink(&check);
    const bool broken = Play(pc) == 255;
    EXPECT_GT(check.frames, 1);
    if (!broken) continue;
    // Ctrl-Break ends it on the DOS screen, "^C" and a line end after the
    // start-up line: on the last row that scrolls the shell's lines too.
    const int line_row = c.shell_row == 60 ? 58 : c.shell_row - 1;
    EXPECT_EQ(terminal.at(42, line_row).glyph, U'^');
    EXPECT_EQ(terminal.at(0, line_row - 1).glyph, PlaybackTerminal::ShellText(c.shell_row == 60 ? 58 : line_row - 1));
    EXPECT_EQ(terminal.row(), line_row + 1);
  }
}

}  // namespace
}  // namespace vif
