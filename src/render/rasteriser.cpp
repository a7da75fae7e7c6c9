// The VGA's text-mode pipeline, as mode 03h sets it up:
//   - the CRT controller scans 400 lines of 720 dots: 80 character clocks of
//     9 dots, each row of cells `font_height` scan lines tall (16 lines and
//     25 rows with the 8x16 font, 8 lines and 50 rows with the 8x8 font);
//   - the sequencer fetches the character and attribute of each cell and the
//     glyph's byte for the current scan line from the character generator;
//   - the attribute controller shifts the byte out as 8 dots and adds a
//     ninth: with line-graphics enable (mode control register bit 2, set by
//     the BIOS in the text modes) codes 0xC0-0xDF repeat their eighth dot,
//     so box lines and blocks join; every other code gets background there;
//   - dots in the foreground colour, the rest in the background colour, the
//     colour numbers through the palette registers and the DAC;
//   - blinking characters (attribute bit 7) show only background while the
//     blink counter's character phase is off;
//   - the cursor (CRTC registers 0Ah/0Bh: first and last scan line) is drawn
//     in the cell's foreground colour over the first 8 dots, in the on
//     phase of its own, faster blink.
// 40-column modes halve the dot clock: each dot is two pixels wide.
#include "render/rasteriser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "display/cell_look.h"
#include "display/video_bios.h"
#include "render/vga_font.h"

namespace vif {

namespace {

// A glyph line as the attribute controller shifts it out: 9 dots, bit 8 the
// leftmost.
using DotLine = std::uint16_t;
constexpr DotLine kCursorDots = 0x1FE;  // the first 8 dots

constexpr bool IsLineGraphics(int code) { return code >= 0xC0 && code <= 0xDF; }

constexpr DotLine NineDots(int code, std::uint8_t eight) {
  return static_cast<DotLine>(eight << 1 | (IsLineGraphics(code) ? eight & 1 : 0));
}

// Both fonts, widened to 9 dots once.
struct DotFonts {
  std::array<std::array<DotLine, 16>, 256> font16{};
  std::array<std::array<DotLine, 16>, 256> font8{};  // lines 8-15 stay empty
};

const DotFonts& Fonts() {
  static const DotFonts fonts = [] {
    DotFonts f;
    for (int code = 0; code < 256; ++code) {
      for (int line = 0; line < 16; ++line) f.font16[code][line] = NineDots(code, kFont8x16[code][line]);
      for (int line = 0; line < 8; ++line) f.font8[code][line] = NineDots(code, kFont8x8[code][line]);
    }
    return f;
  }();
  return fonts;
}

// A colour as one 32-bit word, red in the lowest byte, so that a 4-byte
// store on a little-endian machine (x86, ARM, WebAssembly) puts red, green
// and blue in picture order; the fourth byte, 0, lands on the next dot,
// which is stored after it, or on the black border.
static_assert(std::endian::native == std::endian::little);
std::uint32_t Packed(Rgb8 c) { return static_cast<std::uint32_t>(c.r | c.g << 8 | c.b << 16); }

// One cell of the current row of cells, resolved once for all its lines.
struct CellDots {
  const DotLine* lines;  // the glyph, or an empty one while blinked off
  std::uint32_t foreground;
  std::uint32_t background;
  const std::uint8_t* foreground_run;  // the cell's 9 dots all in one colour
  const std::uint8_t* background_run;
};

constexpr std::array<DotLine, 16> kNoDots{};
constexpr DotLine kAllDots = 0x1FF;

// A line of 9 dots in one colour, for each colour, ready to copy: most lines
// of text screens are blanks, blocks or bars.
template <int kDotWidth>
struct SolidRuns {
  static constexpr int kBytes = 9 * kDotWidth * 3;
  std::array<std::array<std::uint8_t, kBytes>, 16> run{};
};

// Shifts one scan line of `count` cells out into `row` (RGB), `kDotWidth`
// pixels a dot. Colour selection is arithmetic, not a branch per dot.
template <int kDotWidth>
void DrawScanLine(const CellDots* cells, int count, int line, int cursor_cell, DotLine cursor_dots,
                  std::uint8_t* row) {
  constexpr int kCellBytes = SolidRuns<kDotWidth>::kBytes;
  std::uint8_t* p = row;
  for (int c = 0; c < count; ++c, p += kCellBytes) {
    const CellDots& cell = cells[c];
    DotLine dots = cell.lines[line];
    if (c == cursor_cell) dots |= cursor_dots;
    if (dots == 0) {
      std::memcpy(p, cell.background_run, kCellBytes);
      continue;
    }
    if (dots == kAllDots) {
      std::memcpy(p, cell.foreground_run, kCellBytes);
      continue;
    }
    const std::uint32_t bg = cell.background;
    const std::uint32_t diff = cell.foreground ^ bg;
    std::uint8_t* q = p;
    for (int dot = 8; dot >= 0; --dot) {
      const std::uint32_t on = 0u - static_cast<std::uint32_t>(dots >> dot & 1);
      const std::uint32_t colour = bg ^ (diff & on);
      for (int k = 0; k < kDotWidth; ++k) {
        std::memcpy(q, &colour, 4);
        q += 3;
      }
    }
  }
}

template <int kDotWidth>
void DrawRows(const Frame& frame, std::uint64_t time_ns, int columns, int first_row, int end_row, int font_height,
              const std::array<std::array<DotLine, 16>, 256>& font, Picture& out) {
  std::array<std::uint32_t, 16> colours{};
  SolidRuns<kDotWidth> solid;
  for (int i = 0; i < 16; ++i) {
    const Rgb8 c = ColourOf(frame, i);
    colours[i] = Packed(c);
    for (int px = 0; px < 9 * kDotWidth; ++px) {
      solid.run[i][px * 3] = c.r;
      solid.run[i][px * 3 + 1] = c.g;
      solid.run[i][px * 3 + 2] = c.b;
    }
  }
  const bool characters_on = CharacterBlinkOn(time_ns);

  // The cursor's lines in this font, as the BIOS programmed the CRTC.
  int cursor_first = 1, cursor_last = 0;
  if (frame.cursor_visible && (frame.cursor_start & 0x20) == 0 && CursorBlinkOn(time_ns)) {
    const CursorScanLines lines = EmulateCursorShape(frame.cursor_start, frame.cursor_end, font_height);
    cursor_first = lines.first & 0x1F;
    cursor_last = lines.last & 0x1F;
  }

  std::array<CellDots, Frame::kMaxColumns> cells{};
  const std::size_t line_bytes = static_cast<std::size_t>(Picture::kWidth * 3);
  for (int r = first_row; r < end_row; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::uint8_t code = frame.character(c, r);
      const CellColours look = ResolveAttribute(frame.attribute(c, r));
      cells[c] = {look.blink && !characters_on ? kNoDots.data() : font[code].data(), colours[look.foreground],
                  colours[look.background], solid.run[look.foreground].data(), solid.run[look.background].data()};
    }
    const int cursor_cell = r == frame.cursor_row ? frame.cursor_column : -1;
    for (int line = 0; line < font_height; ++line) {
      const DotLine cursor_dots = line >= cursor_first && line <= cursor_last ? kCursorDots : 0;
      std::uint8_t* row = out.rgb.data() + static_cast<std::size_t>(r * font_height + line) * line_bytes;
      DrawScanLine<kDotWidth>(cells.data(), columns, line, cursor_cell, cursor_dots, row);
    }
  }
}

}  // namespace

namespace {

// The mode's layout: how many cells, how wide a dot, which font.
struct TextLayout {
  int dot_width;
  int columns;
  int font_height;
  int rows;
};

TextLayout LayoutOf(const Frame& frame) {
  TextLayout l{};
  l.dot_width = frame.columns <= 40 ? 2 : 1;
  l.columns = std::clamp(frame.columns, 0, Picture::kWidth / (9 * l.dot_width));
  l.font_height = std::clamp(frame.font_height, 1, 16);
  l.rows = std::clamp(frame.rows, 0, std::min(Frame::kMaxRows, Picture::kHeight / l.font_height));
  return l;
}

void DrawCellRows(const Frame& frame, std::uint64_t time_ns, const TextLayout& l, int first_row, int end_row,
                  Picture& out) {
  const DotFonts& fonts = Fonts();
  const auto& font = l.font_height <= 8 ? fonts.font8 : fonts.font16;
  // One extra byte at the end lets the last dot be stored as a whole word.
  const std::size_t picture_bytes = static_cast<std::size_t>(Picture::kWidth * Picture::kHeight * 3);
  out.rgb.resize(picture_bytes + 1);
  if (l.dot_width == 1)
    DrawRows<1>(frame, time_ns, l.columns, first_row, end_row, l.font_height, font, out);
  else
    DrawRows<2>(frame, time_ns, l.columns, first_row, end_row, l.font_height, font, out);
  out.rgb.resize(picture_bytes);
}

}  // namespace

void RasteriseFrame(const Frame& frame, std::uint64_t time_ns, Picture& out) {
  const TextLayout l = LayoutOf(frame);
  // What no cell covers is the black border of the monitor.
  const std::size_t picture_bytes = static_cast<std::size_t>(Picture::kWidth * Picture::kHeight * 3);
  out.rgb.resize(picture_bytes);
  if (l.columns * 9 * l.dot_width < Picture::kWidth || l.rows * l.font_height < Picture::kHeight)
    std::fill(out.rgb.begin(), out.rgb.end(), std::uint8_t{0});
  DrawCellRows(frame, time_ns, l, 0, l.rows, out);
}

void RasteriseCellRows(const Frame& frame, std::uint64_t time_ns, int first_row, int end_row, Picture& out) {
  const TextLayout l = LayoutOf(frame);
  first_row = std::clamp(first_row, 0, l.rows);
  end_row = std::clamp(end_row, first_row, l.rows);
  if (first_row < end_row) DrawCellRows(frame, time_ns, l, first_row, end_row, out);
}

namespace {

bool HasBlinkingCells(const Frame& frame) {
  for (int i = 0; i < frame.columns * frame.rows; ++i)
    if (frame.cells[static_cast<std::size_t>(i * 2 + 1)] & 0x80) return true;
  return false;
}

}  // namespace

RasterLook RasterLookAt(const Frame& frame, std::uint64_t time_ns) {
  RasterLook look;
  if (HasBlinkingCells(frame)) look.characters = CharacterBlinkOn(time_ns) ? RasterLook::kOn : RasterLook::kOff;
  look.cursor_drawn = frame.cursor_visible && (frame.cursor_start & 0x20) == 0 && CursorBlinkOn(time_ns);
  return look;
}

bool PictureBlinks(const Frame& frame) {
  return (frame.cursor_visible && (frame.cursor_start & 0x20) == 0) || HasBlinkingCells(frame);
}

}  // namespace vif
