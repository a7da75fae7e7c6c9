/*
 * Translates between code page 437, Unicode and UTF-8, with one 256-entry table as the source for
 * both directions. Going out, a code indexes the table and its character is appended as UTF-8.
 * Coming in, bytes are decoded to a character, which is then searched for in a sorted reverse
 * table built from the first on first use. No partial input is kept between calls, so a caller
 * must hold an incomplete sequence until the rest arrives.
 */
#include "display/cp437.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vif {

const std::array<char32_t, 256> kCp437ToUnicode = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};

std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  // Typed text maps to the printable codes only: 32-254, and the few
  // look-alikes keyboards send for them.
  static const std::vector<std::pair<char32_t, std::uint8_t>> kTable = [] {
    std::vector<std::pair<char32_t, std::uint8_t>> t;
    // Code 255 stays out because its entry is a space, which 32 already gives; the no-break space
    // below maps to it instead.
    for (int code = 32; code < 255; ++code) t.emplace_back(kCp437ToUnicode[code], static_cast<std::uint8_t>(code));
    t.emplace_back(U'β', 0xE1);   // the same glyph as ß
    t.emplace_back(U'\u2126', 0xEA);  // ohm sign
    t.emplace_back(U'∈', 0xEE);
    t.emplace_back(U'\u00A0', 0xFF);  // no-break space
    std::sort(t.begin(), t.end());
    return t;
  }();
  // Pairing with 0 puts the key at or before any entry for this character. A miss lands on the
  // next higher character or the end, hence both tests.
  auto it = std::lower_bound(kTable.begin(), kTable.end(), std::make_pair(c, std::uint8_t{0}));
  if (it != kTable.end() && it->first == c) return it->second;
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example U+2588, the full block, becomes E2 96 88: its top 4 bits, then 6 and 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view codes) {
  std::string out;
  // Without the cast, a signed char would make codes from 0x80 up negative indexes.
  for (char c : codes) AppendUtf8(out, kCp437ToUnicode[static_cast<std::uint8_t>(c)]);
  return out;
}

int DecodeUtf8(std::string_view in, char32_t& out) {
  if (in.empty()) return 0;
  const auto b0 = static_cast<std::uint8_t>(in[0]);
  int len;
  char32_t c;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    // The bytes at hand are checked before more are asked for: E2 96 gives 0, but E2 41 gives -1
    // at once.
    if (i >= static_cast<int>(in.size())) return 0;
    const auto b = static_cast<std::uint8_t>(in[i]);
    if ((b & 0xC0) != 0x80) return -1;
    c = (c << 6) | (b & 0x3F);
  }
  // Each length has a smallest value, so overlong forms are refused: C0 80 decodes to 0, below
  // 0x80. Surrogates and values past 0x10FFFF fail too, and `out` is left untouched.
  const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  out = c;
  return len;
}

}  // namespace vif
