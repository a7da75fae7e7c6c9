// The picture renderer on a terminal that draws pictures: what it shows is
// the rasteriser's picture at the fitting size, exact; after a change of
// one row only that row's pixels go out.
#include "terminal/pixels/picture_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/dac_palette.h"
#include "terminal/picture_terminal.h"
#include "render/rasteriser.h"
#include "terminal/cells/terminal_renderer.h"

namespace vif {
namespace {

using test::PictureTerminal;

Frame Screen(int rows, std::uint32_t mode_sets, std::uint64_t time_ns) {
  Frame f;
  f.rows = rows;
  f.font_height = rows == 50 ? 8 : 16;
  f.mode_sets = mode_sets;
  f.time_ns = time_ns;
  f.cursor_visible = false;
  for (int i = 0; i < f.columns * rows; ++i) {
    f.cells[i * 2] = static_cast<std::uint8_t>(0xB0 + i % 3);  // shades
    f.cells[i * 2 + 1] = static_cast<std::uint8_t>(0x10 + i % 7);
  }
  for (int n = 0; n < 16; ++n) f.colours[n] = DacPalette::Default()[kColourToDacEntry[n]];
  return f;
}

// Discards what the DOS screen's cell renderer writes.
struct Nowhere : TerminalOutput {
  std::string bytes;
  void Write(std::string_view b, std::uint64_t) override { bytes += b; }
};

struct Rig {
  Rig(ShownAs protocol, bool frames, int columns, int rows, PixelSize cell)
      : term(columns, rows, cell.width, cell.height), dos(term, DosOptions(columns, rows)) {
    PictureRendererOptions o;
    o.protocol = protocol;
    o.kitty_frames = frames;
    o.columns = columns;
    o.rows = rows;
    o.cell = cell;
    o.restore_changed = [this](const std::string& s) { restore = s; };
    renderer = std::make_unique<PictureRenderer>(term, dos, o);
  }
  static TerminalRendererOptions DosOptions(int columns, int rows) {
    TerminalRendererOptions ro;
    ro.live = true;
    ro.terminal.columns = columns;
    ro.terminal.rows = rows;
    return ro;
  }
  // The screen shows `frame` as the rasteriser draws it at `time_ns`, at
  // the renderer's fit, from the top-left; `tolerance` per channel.
  void ExpectShows(const Frame& frame, std::uint64_t time_ns, int tolerance = 0) {
    Picture p;
    RasteriseFrame(frame, time_ns, p);
    const PictureFit fit = renderer->fit();
    ASSERT_GE(fit.scale, 1);
    for (int y = 0; y < fit.height; ++y)
      for (int x = 0; x < fit.width; ++x) {
        const Rgb8 want = p.at(x / fit.scale, y / fit.scale);
        const std::uint32_t got = term.at(x, y);
        const int d = std::max({std::abs(want.r - static_cast<int>(got >> 16 & 0xFF)),
                                std::abs(want.g - static_cast<int>(got >> 8 & 0xFF)),
                                std::abs(want.b - static_cast<int>(got & 0xFF))});
        ASSERT_LE(d, tolerance) << x << "," << y;
      }
  }
  PictureTerminal term;
  TerminalRenderer dos;
  std::unique_ptr<PictureRenderer> renderer;
  std::string restore;
};

struct Protocol {
  const char* name;
  ShownAs shown_as;
  bool frames;
  int tolerance;  // sixel's registers are in percent
};

class PictureRendererTest : public testing::TestWithParam<Protocol> {};

TEST_P(PictureRendererTest, ThePictureExactAndOnlyTheChangedRowAfter) {
  const Protocol p = GetParam();
  // 100x30 cells of 9x18 pixels: 720x400 fits once, above the bottom row.
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18});
  const Frame dos = Screen(50, 0, 0);
  rig.renderer->Show(dos);
  EXPECT_FALSE(rig.renderer->pictures_started()) << "the DOS screen is the shell's, in cells";

  Frame tall = Screen(50, 1, 1'000'000);
  rig.renderer->Show(tall);
  ASSERT_TRUE(rig.renderer->pictures_started());
  EXPECT_EQ(rig.renderer->fit(), (PictureFit{720, 400, 1}));
  EXPECT_FALSE(rig.term.cursor_shown());
  rig.ExpectShows(tall, tall.time_ns, p.tolerance);

  // Row 22 of the tall screen (8 scan lines) changes: only it goes out.
  rig.term.ClearStats();
  for (int c = 10; c < 30; ++c) tall.cells[(22 * 80 + c) * 2] = 'A' + static_cast<std::uint8_t>(c % 26);
  tall.time_ns = 2'000'000;
  rig.renderer->Show(tall);
  rig.ExpectShows(tall, tall.time_ns, p.tolerance);
  const auto& s = rig.term.stats();
  if (p.shown_as == ShownAs::kKitty && p.frames) {
    EXPECT_EQ(s.kitty_whole, 0);
    EXPECT_EQ(s.kitty_composed, 1);
    EXPECT_LE(s.pixels_sent, 20u * 9 * 8) << "the changed cells' dots";
  } else if (p.shown_as == ShownAs::kKitty) {
    EXPECT_EQ(s.kitty_whole, 1) << "replaced whole under the same id";
  } else {
    // The strips of whole cell rows (two rows of 18 lines each) the row
    // reaches, the picture's width.
    EXPECT_LE(s.sixel_images, 2);
    EXPECT_LE(s.pixels_sent, 2u * 720 * 36);
  }

  // Nothing changed: nothing sent.
  const std::size_t writes = rig.term.writes().size();
  tall.time_ns = 3'000'000;
  rig.renderer->Show(tall);
  EXPECT_EQ(rig.term.writes().size(), writes);

  // The hand-back: the cursor below the picture (23 rows of 18 hold 400
  // lines), shown.
  rig.renderer->Restore();
  EXPECT_EQ(rig.term.row(), 23);
  EXPECT_EQ(rig.term.column(), 0);
  EXPECT_TRUE(rig.term.cursor_shown());
  EXPECT_EQ(rig.restore.substr(0, 7), "\x1B[24;1H");
}

// Row after row changes, as the curtain comes down: the screen shows every
// one of them, also where the terminal keeps only its last 16 sixel images.
TEST_P(PictureRendererTest, ManyChangesOneAfterAnother) {
  const Protocol p = GetParam();
  Rig rig(p.shown_as, p.frames, 82, 24, {10, 20});
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = Screen(50, 1, 0);
  rig.renderer->Show(f);
  for (int row = 49; row >= 1; --row) {
    for (int c = 0; c < 80; ++c) f.cells[(row * 80 + c) * 2 + 1] = 0x11;
    f.time_ns += 14'000'000;
    rig.renderer->Show(f);
  }
  rig.ExpectShows(f, f.time_ns, p.tolerance);
}

TEST_P(PictureRendererTest, TheCursorBlinksInThePicture) {
  const Protocol p = GetParam();
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18});
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = Screen(25, 2, 0);
  f.cursor_visible = true;
  f.cursor_column = 3;
  f.cursor_row = 20;
  rig.renderer->Show(f);
  const auto turn = rig.renderer->next_redraw_ns();
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(*turn, NextBlinkTurnNs(0));
  rig.term.ClearStats();
  rig.renderer->Tick(*turn - 1);
  EXPECT_EQ(rig.term.stats().pixels_sent, 0u) << "not yet";
  rig.renderer->Tick(*turn);
  rig.ExpectShows(f, *turn, p.tolerance);
  EXPECT_GT(rig.term.stats().pixels_sent, 0u);
  f.cursor_visible = false;
  rig.renderer->Show(f);
  EXPECT_FALSE(rig.renderer->next_redraw_ns().has_value());
}

TEST_P(PictureRendererTest, ResizeRedrawsAtTheNewSize) {
  const Protocol p = GetParam();
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18});
  rig.renderer->Show(Screen(50, 0, 0));
  const Frame f = Screen(50, 1, 5);
  rig.renderer->Show(f);
  // Twice the size: scale 2. (The test's screen stays at its first size;
  // 220x50 cells of 9x18 cover 1980x900.)
  Rig big(p.shown_as, p.frames, 220, 50, {9, 18});
  big.renderer->Show(Screen(50, 0, 0));
  big.renderer->Show(f);
  EXPECT_EQ(big.renderer->fit().scale, 2);
  big.ExpectShows(f, 5, p.tolerance);
  // Smaller than one dot a pixel: shrunk, aspect kept, nothing on the bottom row.
  rig.renderer->Redraw(60, 20, {9, 18}, 6);
  EXPECT_EQ(rig.renderer->fit().scale, 0);
  EXPECT_LE(rig.renderer->fit().width, 540);
  EXPECT_LE(rig.renderer->fit().height, 19 * 18);
  EXPECT_EQ(rig.restore.substr(0, 2), "\x1B[");
}

// Only the rows of cells that changed are drawn again: every way a frame
// can differ from the one before still shows exactly.
TEST_P(PictureRendererTest, EveryKindOfChangeShowsExactly) {
  const Protocol p = GetParam();
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18});
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = Screen(50, 1, 0);
  f.cursor_visible = true;
  f.cursor_row = 5;
  f.cursor_column = 8;  // a cell whose colours differ, as the cursor's do not where they are one
  f.cursor_start = 6;
  f.cursor_end = 7;
  // From a moment the cursor shows (its blink's on phase) on.
  std::uint64_t t = NextBlinkTurnNs(0);
  f.time_ns = t;
  ASSERT_TRUE(RasterLookAt(f, t).cursor_drawn);
  rig.renderer->Show(f);
  rig.ExpectShows(f, t, p.tolerance);
  struct Change {
    const char* what;
    void (*apply)(Frame&);
  };
  const Change changes[] = {
      {"the first and the last row", [](Frame& g) { g.cells[0] = 'X', g.cells[(49 * 80 + 79) * 2] = 'Y'; }},
      {"the cursor moves down", [](Frame& g) { g.cursor_row = 40, g.cursor_column = 71; }},
      {"the cursor's shape", [](Frame& g) { g.cursor_start = 0; }},
      {"the cursor hidden", [](Frame& g) { g.cursor_visible = false; }},
      {"a blinking cell", [](Frame& g) { g.cells[(30 * 80 + 2) * 2 + 1] = 0x9E; }},
      {"a colour of the DAC", [](Frame& g) { g.colours[3] = {10, 20, 30}; }},
      {"the 25-row mode", [](Frame& g) { g.rows = 25, g.font_height = 16; }},
      {"the cursor shown on the last row", [](Frame& g) { g.cursor_visible = true, g.cursor_row = 24; }},
  };
  for (const Change& c : changes) {
    c.apply(f);
    t += 3'000'000;
    f.time_ns = t;
    rig.renderer->Show(f);
    SCOPED_TRACE(c.what);
    rig.ExpectShows(f, t, p.tolerance);
  }
  // The blink turns: the cursor and the blinking cell go off, then on.
  f.cells[(3 * 80 + 2) * 2 + 1] = 0x9E;
  rig.renderer->Show(f);
  for (int turn = 0; turn < 4; ++turn) {
    t = NextBlinkTurnNs(t);
    rig.renderer->Tick(t);
    SCOPED_TRACE(turn);
    rig.ExpectShows(f, t, p.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, PictureRendererTest,
                         testing::Values(Protocol{"kitty", ShownAs::kKitty, true, 0},
                                         Protocol{"kittyWithoutFrames", ShownAs::kKitty, false, 0},
                                         Protocol{"sixel", ShownAs::kSixel, false, 1}),
                         [](const testing::TestParamInfo<Protocol>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vif
