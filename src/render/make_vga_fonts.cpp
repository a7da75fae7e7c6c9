// Build-time tool: turns Linux console fonts (PSF, gzipped, with a Unicode
// table) into the character generator's two fonts in code page 437 order,
// written as a C++ source of tables, so the program carries its glyphs and
// reads no font file when it runs.
//
//   make_vga_fonts OUT.cpp FONT8X16 FONT8X8 FILL8X8
//
// Each code's glyph is found through the font's Unicode table by the
// character the code shows on a PC. FILL8X8 is a font of 8x8 designs in a
// taller cell (the 8x9 console font): it gives the glyphs the 8x8 font lacks
// or draws with another character's glyph, from its top 8 lines, and only
// when the lines below those are empty.
// Missing glyphs or unreadable fonts stop the build with one line.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/cp437.h"

namespace {

struct ConsoleFont {
  std::string path;
  int height = 0;  // scan lines a glyph (all of these fonts are 8 dots wide)
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::map<char32_t, int> glyph_of;  // the first glyph that shows a character
};

std::vector<std::uint8_t> ReadGzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> buffer{};
  int n;
  while ((n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
  const bool failed = n < 0;
  gzclose(f);
  if (failed) throw std::runtime_error("cannot read " + path);
  return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
}

// Decodes one UTF-8 character of a PSF2 Unicode table.
char32_t NextUtf8(const std::vector<std::uint8_t>& d, std::size_t& at) {
  const std::uint8_t b = d[at++];
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0Fu : more == 1 ? b & 0x1Fu : b;
  while (more-- > 0 && at < d.size()) c = c << 6 | (d[at++] & 0x3Fu);
  return c;
}

ConsoleFont LoadFont(const std::string& path) {
  const std::vector<std::uint8_t> d = ReadGzip(path);
  ConsoleFont font;
  font.path = path;
  std::size_t count = 0, glyph_bytes = 0, glyphs_at = 0;
  bool psf2 = false, has_table = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    count = (d[2] & 0x01) ? 512 : 256;
    has_table = (d[2] & 0x06) != 0;
    glyph_bytes = d[3];
    font.height = d[3];
    glyphs_at = 4;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {  // PSF2
    psf2 = true;
    glyphs_at = Le32(d, 8);
    has_table = (Le32(d, 12) & 1) != 0;
    count = Le32(d, 16);
    glyph_bytes = Le32(d, 20);
    font.height = static_cast<int>(Le32(d, 24));
    if (Le32(d, 28) != 8) throw std::runtime_error(path + " is not 8 dots wide");
  } else {
    throw std::runtime_error(path + " is not a PSF console font");
  }
  if (!has_table) throw std::runtime_error(path + " has no Unicode table");
  if (glyph_bytes != static_cast<std::size_t>(font.height) || d.size() < glyphs_at + count * glyph_bytes)
    throw std::runtime_error(path + " is cut short");
  for (std::size_t g = 0; g < count; ++g) {
    const auto* at = d.data() + glyphs_at + g * glyph_bytes;
    font.glyphs.emplace_back(at, at + glyph_bytes);
  }

  // The table: for each glyph, the characters it shows, then (after a
  // sequence mark) combining sequences, which a code page cannot use.
  std::size_t at = glyphs_at + count * glyph_bytes;
  for (std::size_t g = 0; g < count && at < d.size(); ++g) {
    bool in_sequence = false;
    while (at < d.size()) {
      char32_t c;
      if (psf2) {
        if (d[at] == 0xFF) { ++at; break; }
        if (d[at] == 0xFE) { ++at; in_sequence = true; continue; }
        c = NextUtf8(d, at);
      } else {
        if (at + 1 >= d.size()) { at = d.size(); break; }
        c = static_cast<char32_t>(d[at] | d[at + 1] << 8);
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) { in_sequence = true; continue; }
      }
      if (!in_sequence) font.glyph_of.emplace(c, static_cast<int>(g));
    }
  }
  return font;
}

const std::vector<std::uint8_t>* Find(const ConsoleFont& font, char32_t c) {
  auto it = font.glyph_of.find(c);
  return it == font.glyph_of.end() ? nullptr : &font.glyphs[static_cast<std::size_t>(it->second)];
}

std::string CodeName(int code) {
  char s[64];
  std::snprintf(s, sizeof s, "code 0x%02X (U+%04X)", code, static_cast<unsigned>(vif::kCp437ToUnicode[code]));
  return s;
}

struct Table {
  int height;
  std::array<std::vector<std::uint8_t>, 256> glyphs;
  std::vector<std::string> notes;  // where a glyph came from, when not the font itself
};

// Copies the top `height` lines of a glyph of the fill font. The lines
// below must be empty, or (for box lines and blocks, which reach the cell's
// edge) repeat the last line kept.
std::vector<std::uint8_t> FromFill(const ConsoleFont& fill, int code, int height) {
  const std::vector<std::uint8_t>* g = Find(fill, vif::kCp437ToUnicode[code]);
  if (g == nullptr || fill.height < height) throw std::runtime_error(fill.path + " has no glyph for " + CodeName(code));
  for (int line = height; line < fill.height; ++line)
    if ((*g)[line] != 0 && (*g)[line] != (*g)[height - 1])
      throw std::runtime_error(fill.path + ": the glyph for " + CodeName(code) + " is taller than " +
                               std::to_string(height) + " lines");
  return {g->begin(), g->begin() + height};
}

Table Build(const ConsoleFont& font, int height, const ConsoleFont* fill) {
  Table t{height, {}, {}};
  if (font.height != height) throw std::runtime_error(font.path + " is not " + std::to_string(height) + " lines high");
  std::array<bool, 256> from_fill{};
  for (int code = 0; code < 256; ++code) {
    // Codes 0 and 255 show as blanks on a PC; the table names them spaces.
    if (const auto* g = Find(font, vif::kCp437ToUnicode[code])) {
      t.glyphs[code] = *g;
    } else if (fill == nullptr) {
      throw std::runtime_error(font.path + " has no glyph for " + CodeName(code));
    } else {
      from_fill[code] = true;
    }
  }
  // A font may draw a character it has no design for with another's glyph
  // (Uni2-VGA8 draws the double box lines with the single ones, and alpha
  // with the sharp s). Every code of the code page has a design of its own,
  // so codes that would share a glyph all take the fill font's; that may
  // uncover another pair (a box corner the font also put in place of a
  // Greek capital), so round again until no two codes share a glyph.
  std::array<bool, 256> filled{};
  for (bool changed = true; changed;) {
    changed = false;
    for (int code = 0; code < 256; ++code) {
      if (!from_fill[code] || filled[code]) continue;
      t.glyphs[code] = FromFill(*fill, code, height);
      t.notes.push_back(CodeName(code) + " from " + fill->path);
      filled[code] = true;
    }
    if (fill == nullptr) break;
    std::map<std::string, std::vector<int>> codes_of;
    for (int code = 1; code < 255; ++code)
      if (code != ' ') codes_of[std::string(t.glyphs[code].begin(), t.glyphs[code].end())].push_back(code);
    for (const auto& [glyph, codes] : codes_of) {
      if (codes.size() < 2) continue;
      for (int code : codes) {
        if (from_fill[code]) continue;
        from_fill[code] = true;
        changed = true;
      }
    }
  }
  return t;
}

void Write(std::ofstream& out, const char* name, const Table& t) {
  for (const std::string& n : t.notes) out << "// " << name << ": " << n << "\n";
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
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_vga_fonts OUT.cpp FONT8X16 FONT8X8 FILL8X8\n");
    return 2;
  }
  try {
    const ConsoleFont font16 = LoadFont(argv[2]);
    const ConsoleFont font8 = LoadFont(argv[3]);
    const ConsoleFont fill8 = LoadFont(argv[4]);
    const Table t16 = Build(font16, 16, nullptr);
    const Table t8 = Build(font8, 8, &fill8);

    const std::string path = argv[1];
    const std::string temp = path + ".part";
    {
      std::ofstream out(temp, std::ios::trunc);
      out << "// Generated at build time by make_vga_fonts from the console fonts\n"
             "//   "
          << font16.path << "\n//   " << font8.path << "\n//   " << fill8.path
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
    return 1;
  }
  return 0;
}
