// The picture the 80x50 screen opens with, as the program carries it: one
// read-only block, a header of three 16-bit little-endian words (width in
// cells, height in rows, length of the cell data in bytes) and then the cells,
// row by row from the top, each a character code and an attribute byte, ready
// to be moved into colour text memory as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vif {

inline constexpr std::size_t kPictureHeaderBytes = 6;
inline constexpr std::size_t kPictureAssetBytes = 16'006;

extern const std::array<std::uint8_t, kPictureAssetBytes> PictureAsset;

// Where a picture block is found: its first cell and each of its header
// words. The program holds one set of these for its own picture, filled in
// when it is loaded like the rest of its data.
struct PictureReferences {
  const std::uint8_t* first_cell;
  const std::uint8_t* width;   // a 16-bit little-endian word
  const std::uint8_t* height;  // a 16-bit little-endian word
  const std::uint8_t* length;  // a 16-bit little-endian word
};

extern const PictureReferences PictureAssetReferences;

constexpr std::uint16_t ReadPictureWord(const std::uint8_t* word) {
  return static_cast<std::uint16_t>(word[0] | word[1] << 8);
}

}  // namespace vif
