/*
 * Builds, during static initialisation, the table that gives each code page 437 code its UTF-8
 * bytes and the shape that tells which of its colours can be seen.
 */
#include "terminal/cells/shown_cell.h"

#include <algorithm>
#include <string>

#include "display/cp437.h"

namespace vif {

namespace {

std::array<TerminalGlyph, 256> MakeGlyphs() {
  std::array<TerminalGlyph, 256> table{};
  for (int code = 0; code < 256; ++code) {
    std::string utf8;
    AppendUtf8(utf8, kCp437ToUnicode[code]);
    // UTF-8 needs at most four bytes a character, the size of `bytes`.
    std::copy(utf8.begin(), utf8.end(), table[code].bytes.begin());
    table[code].size = static_cast<std::uint8_t>(utf8.size());
    if (kCp437ToUnicode[code] == U' ') table[code].shape = GlyphShape::kBlank;
  }
  table[kFullBlock].shape = GlyphShape::kFullBlock;
  return table;
}

}  // namespace

const std::array<TerminalGlyph, 256> kTerminalGlyphs = MakeGlyphs();

}  // namespace vif
