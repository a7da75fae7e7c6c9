// The symbol renderer on a played-back terminal: what it shows is the
// symbol picture of the rasteriser's frame, cell for cell, after every frame
// of the show at each depth and down to 40x12; only the cells that changed
// are sent; the bottom row is never drawn on; a text screen that fits but
// for its last rows is shown as text, as the cell view draws it.
#include "terminal/symbols/symbol_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "render/image_rect.h"
#include "render/rasteriser.h"
#include "terminal/renderer_test_support.h"

namespace vif {
namespace {

using namespace test;

// What the renderer writes, kept write by write, on to a terminal.
struct Tap : TerminalOutput {
  TerminalOutput* to = nullptr;
  std::vector<std::string> writes;
  void Write(std::string_view bytes, std::uint64_t time_ns) override {
    writes.emplace_back(bytes);
    if (to) to->Write(bytes, time_ns);
  }
  std::string Take() {
    std::string all;
    for (const std::string& w : writes) all += w;
    writes.clear();
    return all;
  }
};

struct Rig {
  Rig(int columns, int rows, ColourDepth depth = ColourDepth::kTrueColour, PixelSize cell = {})
      : term(columns, rows), dos(tap, DosOptions(columns, rows, depth)) {
    tap.to = &term;
    SymbolRendererOptions o;
    o.columns = columns;
    o.rows = rows;
    o.cell = cell;
    o.depth = depth;
    o.restore_changed = [this](const std::string& s) { restore = s; };
    renderer = std::make_unique<SymbolRenderer>(tap, dos, o);
  }
  static TerminalRendererOptions DosOptions(int columns, int rows, ColourDepth depth) {
    TerminalRendererOptions ro;
    ro.live = true;
    ro.terminal.columns = columns;
    ro.terminal.rows = rows;
    ro.terminal.depth = depth;
    return ro;
  }
  PlaybackTerminal term;
  Tap tap;
  TerminalRenderer dos;
  std::unique_ptr<SymbolRenderer> renderer;
  std::string restore;
};

SymbolColours ColoursOf(ColourDepth depth) {
  return depth == ColourDepth::kTrueColour ? SymbolColours::kTrueColour
         : depth == ColourDepth::k256      ? SymbolColours::k256
                                           : SymbolColours::k16;
}

// A colour of the codec as the played-back terminal keeps it.
std::uint32_t AsPlayed(ColourDepth depth, std::uint32_t colour) {
  return depth == ColourDepth::kTrueColour ? colour : PlaybackTerminal::kIndexed | colour;
}

// The tall screen, rows [0, split) full blocks in `attribute`, the rest blank.
Frame Tall(int split, std::uint8_t attribute, std::uint64_t time_ns) {
  Frame f = BlankScreen(50, 1);
  f.time_ns = time_ns;
  f.cursor_visible = false;
  for (int r = 0; r < split; ++r)
    for (int c = 0; c < 80; ++c) {
      f.cells[(r * 80 + c) * 2] = kFullBlock;
      f.cells[(r * 80 + c) * 2 + 1] = attribute;
    }
  return f;
}

TEST(SymbolRenderer, ATinyPictureAndThenOnlyTheCellThatChanged) {
  // 4x3 cells twice as tall as wide: the bottom row kept free, 4x2 cells
  // hold the 720x400 picture in 4x1.
  Rig rig(4, 3);
  rig.renderer->Show(BlankScreen(50, 0));
  EXPECT_FALSE(rig.renderer->started()) << "the DOS screen is the shell's, in cells";
  rig.tap.Take();

  // The top half of the screen white: a lower half block in black on white
  // in each cell, the white above in the background.
  Frame f = Tall(25, 0x0F, 1'000);
  rig.renderer->Show(f);
  ASSERT_TRUE(rig.renderer->started());
  EXPECT_EQ(rig.renderer->picture_columns(), 4);
  EXPECT_EQ(rig.renderer->picture_rows(), 1);
  EXPECT_EQ(rig.tap.Take(),
            "\x1b]104\x1b\\\x1b]110\x1b\\\x1b]111\x1b\\"  // the DOS screen's fade undone
            "\x1b[?25l\x1b[0;48;2;0;0;0m\x1b[2J"         // the cursor hidden, the monitor's black
            "\x1b[H\x1b[38;2;0;0;0;48;2;255;255;255m\u2584\u2584\u2584\u2584");
  EXPECT_FALSE(rig.term.cursor_shown());

  // The first fifth of the columns black too: the first cell a black space,
  // the cursor back from its wrap with a carriage return.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 20; ++c) f.cells[(r * 80 + c) * 2 + 1] = 0x00;
  f.time_ns = 2'000;
  rig.renderer->Show(f);
  EXPECT_EQ(rig.tap.Take(), "\r\x1b[48;2;0;0;0m ");
  rig.renderer->Show(f);
  EXPECT_TRUE(rig.tap.writes.empty()) << "nothing changed, nothing sent";

  // The hand-back: the row under the picture, the pen reset, the cursor shown.
  EXPECT_EQ(rig.restore, "\x1b[2;1H\x1b[0m\x1b[?25h");
  rig.renderer->Restore();
  EXPECT_EQ(rig.tap.Take(), "\x1b[2;1H\x1b[0m\x1b[?25h\x1b[J");
  EXPECT_EQ(rig.term.row(), 1);
  EXPECT_TRUE(rig.term.cursor_shown());
}

// After every frame the terminal shows what a symbol picture of the frame
// shows (its shapes kept through a fade, as the renderer keeps them), the
// monitor around it black and the bottom row never drawn on; a text screen
// that fits shows as its cells.
struct SymbolsCheck : FrameSink {
  SymbolsCheck(PlaybackTerminal& t, const SymbolRenderer& r, int columns, int rows, ColourDepth d)
      : terminal(t), renderer(r), terminal_columns(columns), terminal_rows(rows), depth(d) {}
  PlaybackTerminal& terminal;
  const SymbolRenderer& renderer;
  int terminal_columns, terminal_rows;
  ColourDepth depth;
  std::unique_ptr<SymbolPicture> reference;
  std::optional<Frame> before;
  Picture picture, drawn;  // the frame's, and the one the reference was last drawn from
  int symbol_frames = 0, text_frames = 0, faults = 0;
  bool any_symbol = false;

  void Fault(const std::string& what) {
    if (++faults <= 5) ADD_FAILURE() << what;
  }

  void Show(const Frame& f) override {
    if (!renderer.started()) return;
    // The bottom row: never drawn on (the shell's or the erase's), the cursor never there.
    for (int c = 0; c < terminal_columns; ++c) {
      const char32_t g = terminal.at(c, terminal_rows - 1).glyph;
      if (g != U' ' && !PlaybackTerminal::IsShellText(g)) Fault("drawn on the bottom row at " + std::to_string(c));
    }
    if (terminal.row() >= terminal_rows - 1) Fault("the cursor on the bottom row");
    if (renderer.shows_text()) {
      ++text_frames;
      reference.reset();
      for (int r = 0; r < std::min(f.rows, terminal_rows - 1); ++r)
        for (int c = 0; c < 80; ++c)
          if (Seen(terminal.at(c, r)) != Seen(f, c, r, [&](Rgb8 rgb) { return AsPlayed(depth, EncodeColour(depth, rgb)); }))
            Fault("text cell " + std::to_string(c) + "," + std::to_string(r));
      before = f;
      return;
    }
    ++symbol_frames;
    EXPECT_FALSE(terminal.cursor_shown());
    const int pc = renderer.picture_columns(), pr = renderer.picture_rows();
    if (!reference || reference->columns() != pc || reference->rows() != pr || before->mode_sets != f.mode_sets) {
      reference = std::make_unique<SymbolPicture>(pc, pr, ColoursOf(depth));
      before.reset();
    }
    RasteriseFrame(f, f.time_ns, picture);
    const RgbView view{picture.rgb.data(), Picture::kWidth, Picture::kHeight};
    const bool colours_only = before && before->colours != f.colours &&
                              std::memcmp(before->cells.data(), f.cells.data(), f.cells.size()) == 0;
    // The lines that changed, each run of them on its own.
    std::vector<ImageRect> changed{{0, 0, Picture::kWidth, Picture::kHeight}};
    if (before) changed = ChangedRects(drawn.rgb.data(), picture.rgb.data(), Picture::kWidth, Picture::kHeight, 1);
    for (const ImageRect& r : changed) {
      if (colours_only) reference->Recolour(view, r.y, r.y + r.height);
      else reference->Draw(view, r.y, r.y + r.height);
    }
    std::swap(drawn, picture);
    before = f;
    const std::uint32_t black = AsPlayed(depth, EncodeColour(depth, {0, 0, 0}));
    for (int r = 0; r < terminal_rows - 1; ++r)
      for (int c = 0; c < terminal_columns; ++c) {
        SeenCell want{U' ', 0, black};
        if (r < pr && c < pc) {
          const SymbolCell& s = reference->at(c, r);
          want = Seen(s.symbol, AsPlayed(depth, s.fg), AsPlayed(depth, s.bg));
          any_symbol = any_symbol || s.symbol != U' ';
        }
        if (Seen(terminal.at(c, r)) != want) {
          std::ostringstream what;
          what << "frame at " << f.time_ns << " cell " << c << "," << r << " shows " << Seen(terminal.at(c, r))
               << ", not " << want;
          Fault(what.str());
        }
      }
  }
};

TEST(SymbolRenderer, TheWholeShowFrameForFrame) {
  struct Case {
    const char* name;
    int columns, rows;
    ColourDepth depth;
    PixelSize cell;
    int picture_rows;
    bool closing_page_as_text;
  };
  for (const Case& c : {
           Case{"80x24, 24-bit", 80, 24, ColourDepth::kTrueColour, {}, 22, true},
           Case{"80x24, 256 colours", 80, 24, ColourDepth::k256, {}, 22, true},
           Case{"40x12, the least, 16 colours", 40, 12, ColourDepth::k16, {}, 11, false},
           Case{"100x30 of 10x20 pixels", 100, 30, ColourDepth::kTrueColour, {10, 20}, 28, true},
       }) {
    SCOPED_TRACE(c.name);
    TestPc pc(Keys({"9000:x\\b\\r"}), TallScreen());
    Rig rig(c.columns, c.rows, c.depth, c.cell);
    SymbolsCheck check(rig.term, *rig.renderer, c.columns, c.rows, c.depth);
    FrameLog log;
    pc.host.AddSink(rig.renderer.get());
    pc.host.AddSink(&check);
    pc.host.AddSink(&log);
    EXPECT_EQ(Play(pc), 0);
    EXPECT_GT(check.symbol_frames, 200);
    EXPECT_TRUE(check.any_symbol);
    EXPECT_EQ(check.text_frames > 0, c.closing_page_as_text);
    EXPECT_EQ(rig.renderer->picture_rows(), c.picture_rows);
    EXPECT_EQ(rig.renderer->shows_text(), c.closing_page_as_text);

    // Handed back: the prompt comes below what was drawn, the terminal's
    // own from there down.
    rig.renderer->Restore();
    EXPECT_TRUE(rig.term.cursor_shown());
    EXPECT_EQ(rig.term.column(), 0);
    const int prompt_row = c.closing_page_as_text ? 20 : rig.renderer->picture_rows();
    EXPECT_EQ(rig.term.row(), prompt_row);
    if (c.closing_page_as_text) {
      // The closing page above it, every letter of it.
      for (int r = 0; r < 20; ++r)
        for (int col = 0; col < 80; ++col)
          ASSERT_EQ(Seen(rig.term.at(col, r)), Seen(log.frames.back(), col, r, [&](Rgb8 rgb) {
                      return AsPlayed(c.depth, EncodeColour(c.depth, rgb));
                    })) << col << "," << r;
    }
    for (int r = prompt_row; r < c.rows; ++r)
      for (int col = 0; col < c.columns; ++col)
        ASSERT_EQ(Seen(rig.term.at(col, r)), (SeenCell{U' ', 0, PlaybackTerminal::kOwnBg})) << col << "," << r;
  }
}

TEST(SymbolRenderer, TextLowOnItsScreenIsShownWithTheRowsItNeeds) {
  Rig rig(80, 24);
  rig.renderer->Show(BlankScreen(50, 0));
  // An 80x25 screen written on its last two rows, the cursor after them:
  // the 23 rows above the terminal's bottom one are the screen's 2 to 24.
  Frame f = BlankScreen(25, 2);
  Put(f, 0, 23, "C:\\>dir", 0x07);
  Put(f, 0, 24, "Volume", 0x1F);
  f.cursor_row = 24;
  f.cursor_column = 6;
  rig.renderer->Show(f);
  ASSERT_TRUE(rig.renderer->shows_text());
  for (int r = 0; r < 23; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(Seen(rig.term.at(c, r)), Seen(f, c, r + 2)) << c << "," << r;
  EXPECT_EQ(rig.term.row(), 22);
  EXPECT_EQ(rig.term.column(), 6);
  EXPECT_TRUE(rig.term.cursor_shown()) << "the text's cursor is the terminal's, as in the cell view";
  rig.renderer->Restore();
  EXPECT_EQ(rig.term.row(), 23) << "under the text";

  // The tall screen in fewer than 49 rows is drawn in symbols.
  Rig small(80, 48);
  small.renderer->Show(BlankScreen(50, 0));
  small.renderer->Show(Tall(10, 0x0F, 0));
  EXPECT_FALSE(small.renderer->shows_text());
  EXPECT_EQ(small.renderer->picture_rows(), 22) << "as wide as the terminal";
}

TEST(SymbolRenderer, TheCursorBlinksInThePicture) {
  Rig rig(40, 12);
  rig.renderer->Show(BlankScreen(50, 0));
  Frame f = Tall(0, 0x07, 0);
  f.cursor_visible = true;
  f.cursor_column = 10;
  f.cursor_row = 20;
  f.cursor_start = 0;
  f.cursor_end = 7;
  rig.renderer->Show(f);  // at 0 the cursor's blink is off
  const auto turn = rig.renderer->next_redraw_ns();
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(*turn, NextBlinkTurnNs(0));
  rig.tap.Take();
  rig.renderer->Tick(*turn - 1);
  EXPECT_TRUE(rig.tap.writes.empty()) << "not yet";
  rig.renderer->Tick(*turn);
  const std::string drawn = rig.tap.Take();
  EXPECT_NE(drawn, "");
  EXPECT_EQ(drawn.find("\x1b[2J"), std::string::npos) << "only the cursor's cell";
  f.cursor_visible = false;
  rig.renderer->Show(f);
  EXPECT_FALSE(rig.renderer->next_redraw_ns().has_value());
}

TEST(SymbolRenderer, ARedrawDrawsTheWholePictureAtTheNewSize) {
  Rig rig(80, 24);
  rig.renderer->Show(BlankScreen(50, 0));
  const Frame f = Tall(30, 0x0E, 5);
  rig.renderer->Show(f);
  const std::string restore_at_80x24 = rig.restore;
  EXPECT_EQ(restore_at_80x24.substr(0, 7), "\x1b[23;1H");

  // Smaller, its contents lost: everything again, from an erase.
  PlaybackTerminal small(40, 12);
  rig.tap.to = &small;
  rig.tap.Take();
  rig.renderer->Redraw(40, 12, {}, 6);
  EXPECT_EQ(rig.tap.writes.size(), 1u);
  EXPECT_EQ(rig.tap.Take().rfind("\x1b[?25l\x1b[0;48;2;0;0;0m\x1b[2J", 0), 0u);
  EXPECT_EQ(rig.renderer->picture_columns(), 40);
  EXPECT_EQ(rig.renderer->picture_rows(), 11);
  EXPECT_EQ(rig.restore, "\x1b[12;1H\x1b[0m\x1b[?25h");
  SymbolPicture reference(40, 11, SymbolColours::kTrueColour);
  Picture picture;
  RasteriseFrame(f, 6, picture);
  reference.Draw({picture.rgb.data(), Picture::kWidth, Picture::kHeight}, 0, Picture::kHeight);
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 40; ++c) {
      const SymbolCell& s = reference.at(c, r);
      ASSERT_EQ(Seen(small.at(c, r)), Seen(s.symbol, s.fg, s.bg)) << c << "," << r;
    }
}

}  // namespace
}  // namespace vif
