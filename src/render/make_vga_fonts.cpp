// Build-time tool: rasterises the IBM ROM fonts, as TrueType conversions,
// into the character generator's two fonts in code page 437 order, written
// as a C++ source of tables, so the program carries its glyphs and reads no
// font file when it runs.
//
//   make_vga_fonts OUT.cpp FONT8X16.ttf FONT8X8.ttf
//
// The conversions draw each ROM dot as a square of the outline grid, an em
// as tall as the ROM's cell. At that size in pixels (16 and 8) every square
// is one whole pixel, so FreeType's monochrome rendering gives the ROM's bits
// back. The tool checks that rather than trusting it: each glyph must render
// with no shaded pixel, the same in grey and in monochrome, inside the 8-dot
// cell, and the cell's rows must be the em's (the full block fills them all).
// Each code's glyph is found through the font's Unicode table by the
// character the code shows on a PC; 0 and 255 show a blank, as in the ROM.
// A missing glyph, a font that is not whole pixels at its size or an
// unreadable file stops the build with one line.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/cp437.h"

namespace {

constexpr int kCellDots = 8;  // the character generator's glyphs are 8 dots wide

std::string CodeName(int code) {
  char s[64];
  std::snprintf(s, sizeof s, "code 0x%02X (U+%04X)", code, static_cast<unsigned>(vif::kCp437ToUnicode[code]));
  return s;
}

struct Table {
  int height;
  std::array<std::vector<std::uint8_t>, 256> glyphs;
};

// One FreeType face at the size of its ROM cell.
class RomFont {
 public:
  RomFont(FT_Library library, std::string path, int height) : path_(std::move(path)), height_(height) {
    if (FT_New_Face(library, path_.c_str(), 0, &face_) != 0) throw std::runtime_error("cannot read the font " + path_);
    if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) Fail("has no Unicode table");
    if (!FT_IS_SCALABLE(face_)) Fail("has no outlines");
    // The em is the ROM's cell: ascent and descent in whole pixels that add
    // up to its height, so the cell's top line is the em's top.
    const long em = face_->units_per_EM;
    const long ascent = face_->ascender, descent = -face_->descender;
    if (ascent + descent != em || ascent * height_ % em != 0)
      Fail("does not put its " + std::to_string(height_) + "-line cell on whole pixels (ascent " +
           std::to_string(ascent) + ", descent " + std::to_string(descent) + " of " + std::to_string(em) + ")");
    ascent_lines_ = static_cast<int>(ascent * height_ / em);
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(height_)) != 0)
      Fail("cannot be set to " + std::to_string(height_) + " pixels");
  }
  ~RomFont() { FT_Done_Face(face_); }
  RomFont(const RomFont&) = delete;
  RomFont& operator=(const RomFont&) = delete;

  const std::string& path() const { return path_; }

  // The glyph of `code` as the character generator holds it: a byte a line.
  std::vector<std::uint8_t> Glyph(int code) const {
    const FT_UInt index = FT_Get_Char_Index(face_, vif::kCp437ToUnicode[code]);
    if (index == 0) Fail("has no glyph for " + CodeName(code));
    const std::vector<std::uint8_t> grey = Render(code, index, FT_RENDER_MODE_NORMAL);
    const std::vector<std::uint8_t> mono = Render(code, index, FT_RENDER_MODE_MONO);
    if (grey != mono) Fail("draws " + CodeName(code) + " differently in grey and in monochrome");
    return mono;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw std::runtime_error(path_ + " " + what); }

  // Renders one glyph unhinted (hinting could only move an outline that
  // already sits on the pixel grid) and places its bitmap in the cell: the
  // cell's top line is `ascent_lines_` above the baseline.
  std::vector<std::uint8_t> Render(int code, FT_UInt index, FT_Render_Mode mode) const {
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face_->glyph, mode) != 0)
      Fail("cannot render " + CodeName(code));
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->advance.x != kCellDots * 64)
      Fail("is not 8 dots wide at " + std::to_string(height_) + " pixels: " + CodeName(code) + " advances " +
           std::to_string(slot->advance.x / 64) + "");
    const FT_Bitmap& bitmap = slot->bitmap;
    std::vector<std::uint8_t> lines(static_cast<std::size_t>(height_));
    for (unsigned y = 0; y < bitmap.rows; ++y) {
      const std::uint8_t* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
      for (unsigned x = 0; x < bitmap.width; ++x) {
        bool on;
        if (mode == FT_RENDER_MODE_MONO) {
          on = (row[x / 8] >> (7 - x % 8) & 1) != 0;
        } else {
          if (row[x] != 0 && row[x] != 255)
            Fail("is not whole pixels at " + std::to_string(height_) + " pixels: " + CodeName(code) +
                 " has a shaded pixel");
          on = row[x] == 255;
        }
        if (!on) continue;
        const int line = ascent_lines_ - slot->bitmap_top + static_cast<int>(y);
        const int dot = slot->bitmap_left + static_cast<int>(x);
        if (line < 0 || line >= height_ || dot < 0 || dot >= kCellDots)
          Fail("draws " + CodeName(code) + " outside its 8x" + std::to_string(height_) + " cell");
        lines[static_cast<std::size_t>(line)] |= static_cast<std::uint8_t>(0x80 >> dot);
      }
    }
    return lines;
  }

  std::string path_;
  int height_;
  int ascent_lines_ = 0;
  FT_Face face_ = nullptr;
};

Table Build(const RomFont& font, int height) {
  Table t{height, {}};
  for (int code = 0; code < 256; ++code) t.glyphs[code] = font.Glyph(code);
  // The full block lights every line of the cell: the cell's rows are the
  // ROM's, not shifted up or down.
  for (int line = 0; line < height; ++line)
    if (t.glyphs[vif::kFullBlock][line] != 0xFF)
      throw std::runtime_error(font.path() + ": the full block does not fill the 8x" + std::to_string(height) +
                               " cell, so its lines are not the ROM's");
  return t;
}

void Write(std::ofstream& out, const char* name, const Table& t) {
  out << "const std::array<std::array<std::uint8_t, " << t.height << ">, 256> " << name << " = {{\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (int line = 0; line < t.height; ++line) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", t.glyphs[code][line]);
      out << hex << (line + 1 < t.height ? ", " : "");
    }
    out << "},  // " << code << "\n";
  }
  out << "}};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_vga_fonts OUT.cpp FONT8X16.ttf FONT8X8.ttf\n");
    return 2;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_vga_fonts: FreeType does not start\n");
    return 1;
  }
  int status = 0;
  try {
    Table t16{}, t8{};
    {
      const RomFont font16(library, argv[2], 16);
      const RomFont font8(library, argv[3], 8);
      t16 = Build(font16, 16);
      t8 = Build(font8, 8);
    }
    const std::string path = argv[1];
    const std::string temp = path + ".part";
    {
      std::ofstream out(temp, std::ios::trunc);
      out << "// Generated at build time by make_vga_fonts, rasterised by FreeType from\n"
             "//   "
          << argv[2] << "\n//   " << argv[3]
          << "\n// Do not edit: the build writes it anew.\n"
             "#include \"render/vga_font.h\"\n\nnamespace vif {\n\n";
      Write(out, "kFont8x16", t16);
      Write(out, "kFont8x8", t8);
      out << "}  // namespace vif\n";
      out.close();
      if (!out) throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_vga_fonts: %s\n", e.what());
    status = 1;
  }
  FT_Done_FreeType(library);
  return status;
}
