// The pages keep their texts in the source as they look on the screen, in
// UTF-8, and the compiler turns each into the code page 437 bytes the VGA
// shows. Only the glyphs the pages use beyond printable ASCII are known here;
// a text with any other character does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vif {

struct Cp437Glyph {
  char32_t unicode;
  std::uint8_t code;
};

inline constexpr std::array<Cp437Glyph, 4> kPageGlyphs{{
    {U'Æ', 146},
    {U'¡', 173},
    {U'░', 176},
    {U'°', 248},
}};

// A text of at most `Capacity` code page 437 codes, made at compile time.
template <std::size_t Capacity>
class Cp437Text {
 public:
  template <std::size_t N>
  consteval Cp437Text(const char (&utf8)[N]) {  // NOLINT: meant to convert
    std::size_t i = 0;
    while (i + 1 < N) {  // the literal's closing NUL is not part of the text
      const auto lead = static_cast<unsigned char>(utf8[i]);
      char32_t c = 0;
      std::size_t follow = 0;
      if (lead < 0x80) {
        c = lead;
      } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        follow = 1;
      } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        follow = 2;
      } else {
        throw "not a character the pages use";
      }
      if (i + follow + 1 >= N) throw "UTF-8 cut short";
      for (std::size_t k = 1; k <= follow; ++k) {
        const auto next = static_cast<unsigned char>(utf8[i + k]);
        if ((next & 0xC0) != 0x80) throw "not UTF-8";
        c = (c << 6) | (next & 0x3F);
      }
      i += follow + 1;
      Append(ToCode(c));
    }
  }

  constexpr std::string_view view() const { return {codes_.data(), size_}; }
  constexpr std::size_t size() const { return size_; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT

 private:
  static consteval std::uint8_t ToCode(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
    for (const Cp437Glyph& g : kPageGlyphs)
      if (g.unicode == c) return g.code;
    throw "no code page 437 code for this glyph in the pages' table";
  }
  consteval void Append(std::uint8_t code) {
    if (size_ == Capacity) throw "text longer than its room";
    codes_[size_++] = static_cast<char>(code);
  }

  std::array<char, Capacity> codes_{};
  std::size_t size_ = 0;
};

}  // namespace vif
