// Code page 437 and Unicode: the glyph each code shows on a PC screen, and
// the code a typed character has, if it has one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vif {

// Codes the show and the front ends name.
constexpr std::uint8_t kFullBlock = 0xDB;       // █
constexpr std::uint8_t kLowerHalfBlock = 0xDC;  // ▄
constexpr std::uint8_t kUpperHalfBlock = 0xDF;  // ▀

// The Unicode character a PC shows for each code, the graphic characters of
// 1-31 and 127 included; 0 and 255 show as blanks.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code whose glyph is `c`, or nothing. Control characters have none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// Appends the UTF-8 form of `c`.
void AppendUtf8(std::string& out, char32_t c);
// UTF-8 of the glyph of each code.
std::string Cp437ToUtf8(std::string_view codes);

// Decodes one UTF-8 character from the front of `in`; returns the number of
// bytes it takes, 0 if more bytes are needed, and -1 if the bytes are not UTF-8.
int DecodeUtf8(std::string_view in, char32_t& out);

}  // namespace vif
