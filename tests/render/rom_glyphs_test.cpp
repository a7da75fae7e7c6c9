// The program's glyphs against the IBM ROM fonts themselves: FreeType's own
// rasterisation of the two font files (hinted, monochrome, placed by the
// size's ascender), done here apart from the font maker, and compared with
// the tables the program carries and with every glyph cell of the stills
// `vif-intro --export` writes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "config.h"
#include "display/cell_look.h"
#include "display/cp437.h"
#include "export/export_files.h"
#include "png_read.h"
#include "render/vga_font.h"
#include "show_frames.h"

namespace vif::test {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

struct RomFont {
  int height = 0;
  std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
  std::string error;  // why the file could not be rasterised, or ""
};

RomFont Rasterise(const char* path, int height) {
  RomFont font;
  font.height = height;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0 ||
      FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) != 0) {
    font.error = std::string("FreeType cannot open ") + path;
  } else {
    const int top = static_cast<int>(face->size->metrics.ascender / 64);
    for (int code = 0; code < 256 && font.error.empty(); ++code) {
      if (FT_Load_Char(face, kCp437ToUnicode[code], FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        font.error = "FreeType cannot render code " + std::to_string(code);
        break;
      }
      const FT_GlyphSlot g = face->glyph;
      for (unsigned y = 0; y < g->bitmap.rows; ++y)
        for (unsigned x = 0; x < g->bitmap.width; ++x) {
          if ((g->bitmap.buffer[y * static_cast<unsigned>(g->bitmap.pitch) + x / 8] >> (7 - x % 8) & 1) == 0) continue;
          const int line = top - g->bitmap_top + static_cast<int>(y), dot = g->bitmap_left + static_cast<int>(x);
          if (line < 0 || line >= height || dot < 0 || dot > 7) {
            font.error = "code " + std::to_string(code) + " reaches outside its cell";
            break;
          }
          font.glyphs[code][line] |= static_cast<std::uint8_t>(0x80 >> dot);
        }
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
  return font;
}

const RomFont& Rom8x16() {
  static const RomFont font = Rasterise(VIF_FONT_8X16_FILE, 16);
  return font;
}
const RomFont& Rom8x8() {
  static const RomFont font = Rasterise(VIF_FONT_8X8_FILE, 8);
  return font;
}

TEST(RomGlyphs, TheProgramsFontsAreFreeTypesRasterisationOfTheRomFontFiles) {
  ASSERT_EQ(Rom8x16().error, "");
  ASSERT_EQ(Rom8x8().error, "");
  for (int code = 0; code < 256; ++code) {
    for (int line = 0; line < 16; ++line)
      EXPECT_EQ(kFont8x16[code][line], Rom8x16().glyphs[code][line]) << "8x16 code " << code << " line " << line;
    for (int line = 0; line < 8; ++line)
      EXPECT_EQ(kFont8x8[code][line], Rom8x8().glyphs[code][line]) << "8x8 code " << code << " line " << line;
  }
}

struct Mismatch {
  int glyph_cells = 0;  // cells whose foreground and background differ
  int cells = 0;        // of those, the cells that differ from the ROM's glyph
  int pixels = 0;
  std::string first;
};

// Every cell of `picture` against the ROM's glyph of its code in the frame's
// colours, the ninth dot as the VGA makes it. The cursor's cell is left out.
Mismatch CompareWithRom(const Frame& frame, const Picture& picture) {
  const RomFont& rom = frame.font_height == 8 ? Rom8x8() : Rom8x16();
  Mismatch m;
  for (int row = 0; row < frame.rows; ++row)
    for (int column = 0; column < frame.columns; ++column) {
      if (frame.cursor_visible && row == frame.cursor_row && column == frame.cursor_column) continue;
      const CellLook look = LookOfCell(frame, column, row);
      if (look.foreground == look.background) continue;
      ++m.glyph_cells;
      int wrong = 0;
      for (int line = 0; line < rom.height; ++line) {
        const std::uint8_t bits = rom.glyphs[look.code][line];
        for (int dot = 0; dot < 9; ++dot) {
          const bool on = dot < 8 ? (bits >> (7 - dot) & 1) != 0 : look.code >= 0xC0 && look.code <= 0xDF && (bits & 1);
          if (picture.at(column * 9 + dot, row * rom.height + line) != (on ? look.foreground : look.background)) ++wrong;
        }
      }
      if (wrong == 0) continue;
      if (m.cells++ == 0)
        m.first = "column " + std::to_string(column + 1) + ", row " + std::to_string(row + 1) + ", code " +
                  std::to_string(look.code);
      m.pixels += wrong;
    }
  return m;
}

TEST(RomGlyphs, EveryGlyphCellOfTheExportedSignLogoAndClosingPagesIsTheRomsGlyph) {
  if (!VIF_HAVE_PNG) GTEST_SKIP() << "no libpng in this build to read the stills";
  ASSERT_EQ(Rom8x16().error, "");
  ASSERT_EQ(Rom8x8().error, "");
  const struct {
    const char* name;
    const char* at;  // --at, or the end of the show
    int rows;
  } stills[] = {{"sign", "8000", 50}, {"logo_page", "23000", 50}, {"closing_page", nullptr, 25}};
  ExportDirectory dir;
  for (const auto& s : stills) {
    SCOPED_TRACE(s.name);
    const std::string png = dir.File(std::string(s.name) + ".png");
    const std::string command = std::string(VIF_INTRO_PROGRAM) + " --export '" + png + "'" +
                                (s.at != nullptr ? std::string(" --at ") + s.at : std::string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    Picture picture;
    std::string error;
    ASSERT_TRUE(ReadPng(png, picture, error)) << error;

    const Frame& frame = s.at != nullptr ? FrameAt(ShowFrames(), std::strtoull(s.at, nullptr, 10) * kMs) : ShowFrames().frames.back();
    ASSERT_EQ(frame.rows, s.rows);
    ASSERT_EQ(FadeDepth(frame), 0) << "the still is to be at full brightness";
    const Mismatch m = CompareWithRom(frame, picture);
    EXPECT_GT(m.glyph_cells, 1000);
    EXPECT_EQ(m.cells, 0) << m.cells << " of " << m.glyph_cells << " glyph cells (" << m.pixels
                          << " pixels) differ from the ROM's glyphs, the first at " << m.first;
  }
}

}  // namespace
}  // namespace vif::test
