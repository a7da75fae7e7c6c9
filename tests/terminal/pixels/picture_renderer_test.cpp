// The picture renderer on a terminal that draws pictures: what it shows is
// the rasteriser's picture at the fitting size, exact; after a change of
// one row only that row's pixels go out. Sixel without synchronized output
// sends one image a frame; a sixel picture stays within the terminal's
// largest picture and its colour registers.
#include "terminal/pixels/picture_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "display/cell_look.h"
#include "display/dac_palette.h"
#include "terminal/picture_terminal.h"
#include "render/picture_fit.h"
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

PictureRendererOptions Options(ShownAs protocol, int columns, int rows, PixelSize cell) {
  PictureRendererOptions o;
  o.protocol = protocol;
  o.columns = columns;
  o.rows = rows;
  o.cell = cell;
  return o;
}

struct Rig {
  explicit Rig(PictureRendererOptions o)
      : term(o.columns, o.rows, o.cell.width, o.cell.height), dos(term, DosOptions(o.columns, o.rows)) {
    o.restore_changed = [this](const std::string& s) { restore = s; };
    renderer = std::make_unique<PictureRenderer>(term, dos, o);
  }
  Rig(ShownAs protocol, bool frames, int columns, int rows, PixelSize cell, bool synchronized = false)
      : Rig([&] {
          PictureRendererOptions o = Options(protocol, columns, rows, cell);
          o.kitty_frames = frames;
          o.synchronized_output = synchronized;
          return o;
        }()) {
    // Sixel strips, where the terminal has synchronized output, count on
    // the terminal forgetting an image drawn over whole.
    if (synchronized) term.ForgetCoveredImages();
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
  bool synchronized = false;
};

class PictureRendererTest : public testing::TestWithParam<Protocol> {};

TEST_P(PictureRendererTest, ThePictureExactAndOnlyTheChangedRowAfter) {
  const Protocol p = GetParam();
  // 100x30 cells of 9x18 pixels: 720x400 fits once, above the bottom row.
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18}, p.synchronized);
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
  } else if (p.synchronized) {
    // The strips of whole cell rows (two rows of 18 lines each) the row
    // reaches, the picture's width.
    EXPECT_LE(s.sixel_images, 2);
    EXPECT_LE(s.pixels_sent, 2u * 720 * 36);
  } else {
    // One image from the row's cell row on: the two bands of six lines
    // its eight reach drawn, those above it left out.
    EXPECT_EQ(s.sixel_images, 1);
    EXPECT_LE(s.sixel_pixels_drawn, 720u * 12);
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
  Rig rig(p.shown_as, p.frames, 82, 24, {10, 20}, p.synchronized);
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
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18}, p.synchronized);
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
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18}, p.synchronized);
  rig.renderer->Show(Screen(50, 0, 0));
  const Frame f = Screen(50, 1, 5);
  rig.renderer->Show(f);
  // Twice the size: scale 2. (The test's screen stays at its first size;
  // 220x50 cells of 9x18 cover 1980x900.)
  Rig big(p.shown_as, p.frames, 220, 50, {9, 18}, p.synchronized);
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
  Rig rig(p.shown_as, p.frames, 100, 30, {9, 18}, p.synchronized);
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

// Sixel --------------------------------------------------------------------

std::size_t Count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Rows 2 and 45 of the tall screen, scan lines 16-23 and 360-367: apart by
// most of the picture.
void ChangeTwoRowsFarApart(Frame& f) {
  for (int c = 0; c < 80; ++c) {
    f.cells[(2 * 80 + c) * 2] = 'A';
    f.cells[(45 * 80 + c) * 2] = 'B';
  }
  f.time_ns += 1'000'000;
}

// xterm draws a sixel image only when it ends: a frame of two images is
// seen half drawn in between, a frame of one is seen whole.
TEST(SixelPictureTest, AFrameIsOneImageItsUnchangedBandsLeftOut) {
  Rig rig(Options(ShownAs::kSixel, 100, 30, {9, 18}));
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = Screen(50, 1, 1'000'000);
  rig.renderer->Show(f);
  EXPECT_EQ(rig.term.stats().sixel_images, 1) << "a new screen whole, one image";
  rig.term.ClearStats();
  const std::size_t writes = rig.term.writes().size();
  ChangeTwoRowsFarApart(f);
  rig.renderer->Show(f);
  ASSERT_EQ(rig.term.writes().size(), writes + 1);
  EXPECT_EQ(Count(rig.term.writes().back(), "\x1BP"), 1u);
  EXPECT_EQ(rig.term.stats().sixel_images, 1);
  // Each row's eight lines reach two bands of six; the bands between are
  // left out, and the screen keeps what it showed there.
  EXPECT_LE(rig.term.stats().sixel_pixels_drawn, 720u * 24);
  rig.ExpectShows(f, f.time_ns, 1);
}

// Where the terminal has synchronized output, a frame is seen whole
// anyway: the strips of cell rows that changed, each an image, as before.
TEST(SixelPictureTest, WithSynchronizedOutputTheChangedStripsGoInOneSynchronizedFrame) {
  Rig rig(ShownAs::kSixel, false, 100, 30, {9, 18}, true);
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = Screen(50, 1, 1'000'000);
  rig.renderer->Show(f);
  ChangeTwoRowsFarApart(f);
  rig.renderer->Show(f);
  const std::string& frame = rig.term.writes().back();
  EXPECT_EQ(frame.rfind("\x1B[?2026h", 0), 0u);
  EXPECT_EQ(frame.substr(frame.size() - 8), "\x1B[?2026l");
  EXPECT_EQ(Count(frame, "\x1BP"), 2u);
  rig.ExpectShows(f, f.time_ns, 1);
}

TEST(SixelPictureTest, ThePictureFitsWithinTheTerminalsLargestSixelPicture) {
  struct Case {
    const char* what;
    ShownAs protocol;
    int columns, rows;
    PixelSize cell, limit;
    PictureFit fit;
  };
  const Case cases[] = {
      // xterm maximised: a text area of 1500x858, in which scale 2 fits.
      {"xterm's 1000x1000 at most", ShownAs::kSixel, 250, 66, {6, 13}, {1000, 1000}, {720, 400, 1}},
      {"no limit said", ShownAs::kSixel, 250, 66, {6, 13}, {}, {1440, 800, 2}},
      {"a limit scale 2 just fits", ShownAs::kSixel, 250, 66, {6, 13}, {1440, 800}, {1440, 800, 2}},
      {"a line short of it", ShownAs::kSixel, 250, 66, {6, 13}, {1440, 799}, {720, 400, 1}},
      {"under one dot a pixel: shrunk within it", ShownAs::kSixel, 100, 30, {9, 18}, {640, 480}, {640, 356, 0}},
      {"the limit's height the narrower", ShownAs::kSixel, 100, 30, {9, 18}, {900, 300}, {540, 300, 0}},
      {"a limit past the text area", ShownAs::kSixel, 220, 50, {9, 18}, {4096, 4096}, {1440, 800, 2}},
      {"kitty's pictures have no sixel limit", ShownAs::kKitty, 250, 66, {6, 13}, {1000, 1000}, {1440, 800, 2}},
  };
  for (const Case& c : cases) {
    PictureRendererOptions o = Options(c.protocol, c.columns, c.rows, c.cell);
    o.sixel_limit = c.limit;
    Rig rig(o);
    EXPECT_EQ(rig.renderer->fit(), c.fit) << c.what;
  }
  // On a terminal that draws nothing over its limit: the picture shows,
  // where at scale 2 it would not at all.
  for (const bool told : {true, false}) {
    PictureRendererOptions o = Options(ShownAs::kSixel, 250, 66, {6, 13});
    if (told) o.sixel_limit = {1000, 1000};
    Rig rig(o);
    rig.term.SetSixelLimit(1000, 1000);
    rig.renderer->Show(Screen(50, 0, 0));
    const Frame f = Screen(50, 1, 1'000'000);
    rig.renderer->Show(f);
    if (told) {
      EXPECT_EQ(rig.term.stats().sixel_refused, 0);
      rig.ExpectShows(f, f.time_ns, 1);
    } else {
      EXPECT_GT(rig.term.stats().sixel_refused, 0);
    }
  }
}

// A screen of all 16 attribute colours at once, as solid blocks and
// letters: most of its pixels the VGA's own colours, the letters' edges
// blends of two once the picture is shrunk.
Frame SixteenColours(std::uint32_t mode_sets, std::uint64_t time_ns) {
  Frame f = Screen(50, mode_sets, time_ns);
  for (int i = 0; i < f.columns * f.rows; ++i) {
    f.cells[i * 2] = static_cast<std::uint8_t>(i % 4 == 0 ? 'A' + i % 26 : 0xDB);
    f.cells[i * 2 + 1] = static_cast<std::uint8_t>((i % 16) | (i / 16 % 8) << 4);
  }
  return f;
}

// The colours, at the `step`th of eight steps of a fade from black.
void FadeStep(Frame& f, int step) {
  for (int n = 0; n < 16; ++n) {
    const DacColour full = DacPalette::Default()[kColourToDacEntry[n]];
    f.colours[n] = {static_cast<std::uint8_t>(full.red * step / 8), static_cast<std::uint8_t>(full.green * step / 8),
                    static_cast<std::uint8_t>(full.blue * step / 8)};
  }
  f.time_ns += 14'000'000;
}

std::size_t DistinctColours(const PictureTerminal& term, int width, int height) {
  std::vector<std::uint32_t> seen;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) seen.push_back(term.at(x, y));
  std::sort(seen.begin(), seen.end());
  return static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// A VT340's 16 registers hold a VGA frame's colours: exact at scale 1,
// through a fade whose every step needs registers anew; a picture of more
// colours than registers is brought to as many.
TEST(SixelPictureTest, NoImageDefinesMoreRegistersThanTheTerminalHas) {
  for (const bool synchronized : {false, true}) {
    SCOPED_TRACE(synchronized ? "strips" : "one image a frame");
    PictureRendererOptions o = Options(ShownAs::kSixel, 100, 30, {9, 18});
    o.synchronized_output = synchronized;
    o.sixel_registers = 16;
    Rig rig(o);
    if (synchronized) rig.term.ForgetCoveredImages();
    rig.renderer->Show(Screen(50, 0, 0));
    Frame f = SixteenColours(1, 0);
    for (int step = 1; step <= 8; ++step) {
      FadeStep(f, step);
      rig.renderer->Show(f);
      SCOPED_TRACE(step);
      rig.ExpectShows(f, f.time_ns, 1);
    }
    ChangeTwoRowsFarApart(f);
    f.colours[3] = {10, 20, 30};  // a colour the registers do not hold
    rig.renderer->Show(f);
    rig.ExpectShows(f, f.time_ns, 1);
    EXPECT_LT(rig.term.stats().highest_register, 16);
    EXPECT_GE(rig.term.stats().highest_register, 15) << "all of them used";
  }
  // Fewer registers than the frame's colours, at scale 1.
  PictureRendererOptions o = Options(ShownAs::kSixel, 100, 30, {9, 18});
  o.sixel_registers = 4;
  Rig rig(o);
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = SixteenColours(1, 0);
  rig.renderer->Show(f);
  ChangeTwoRowsFarApart(f);
  rig.renderer->Show(f);
  EXPECT_LT(rig.term.stats().highest_register, 4);
  EXPECT_LE(DistinctColours(rig.term, 720, 400), 4u);
}

// A shrunk picture's averages in 16 registers: the VGA's own colours,
// which cover most of it, stay exact, and the blends get what is left.
TEST(SixelPictureTest, AShrunkPictureIsBroughtToTheRegistersItHas) {
  PictureRendererOptions o = Options(ShownAs::kSixel, 60, 20, {9, 18});
  o.sixel_registers = 16;
  Rig rig(o);
  rig.renderer->Show(Screen(50, 0, 0));
  Frame f = SixteenColours(1, 0);
  for (int n = 8; n < 16; ++n) f.colours[n] = f.colours[n - 8];  // eight colours: room for blends
  rig.renderer->Show(f);
  ChangeTwoRowsFarApart(f);
  rig.renderer->Show(f);
  const PictureFit fit = rig.renderer->fit();
  ASSERT_EQ(fit.scale, 0);
  EXPECT_LT(rig.term.stats().highest_register, 16);
  EXPECT_LE(DistinctColours(rig.term, fit.width, fit.height), 16u);
  Picture p;
  RasteriseFrame(f, f.time_ns, p);
  std::vector<std::uint8_t> averaged;
  int first = 0, end = 0;
  ScalePictureLines(p, fit, 0, Picture::kHeight, averaged, first, end);
  std::vector<std::uint32_t> own;
  for (const DacColour& c : f.colours) {
    const Rgb8 rgb = ToRgb8(c);
    own.push_back(static_cast<std::uint32_t>(rgb.r << 16 | rgb.g << 8 | rgb.b));
  }
  std::size_t pure = 0;
  std::int64_t error = 0;
  for (int y = 0; y < fit.height; ++y)
    for (int x = 0; x < fit.width; ++x) {
      const std::uint8_t* a = &averaged[static_cast<std::size_t>(y * fit.width + x) * 3];
      const std::uint32_t want = static_cast<std::uint32_t>(a[0] << 16 | a[1] << 8 | a[2]), got = rig.term.at(x, y);
      int d = 0;
      for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(static_cast<int>(want >> shift & 0xFF) - static_cast<int>(got >> shift & 0xFF)));
      error += d;
      if (std::find(own.begin(), own.end(), want) == own.end()) continue;
      ++pure;
      ASSERT_LE(d, 1) << "a VGA colour at " << x << "," << y;
    }
  EXPECT_GT(pure, static_cast<std::size_t>(fit.width * fit.height) / 2);
  EXPECT_LT(error / (fit.width * fit.height), 8) << "the blends near their averages";
}

INSTANTIATE_TEST_SUITE_P(Protocols, PictureRendererTest,
                         testing::Values(Protocol{"kitty", ShownAs::kKitty, true, 0},
                                         Protocol{"kittyWithoutFrames", ShownAs::kKitty, false, 0},
                                         Protocol{"sixel", ShownAs::kSixel, false, 1},
                                         Protocol{"sixelSynchronized", ShownAs::kSixel, false, 1, true}),
                         [](const testing::TestParamInfo<Protocol>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vif
