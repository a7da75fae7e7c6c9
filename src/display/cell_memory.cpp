/*
 * Writes into the text screen's bytes; each offset wraps at the array's size, so a block running
 * past the end continues at byte 0.
 */
#include "display/cell_memory.h"

namespace vif {

void CellMemory::Write(std::size_t offset, std::uint8_t value) {
  bytes_[offset % kSizeBytes] = value;
  changed = true;
}

void CellMemory::Write(std::size_t offset, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) bytes_[offset++ % kSizeBytes] = b;
  changed = true;
}

void CellMemory::Fill(std::size_t offset, std::size_t count_cells, std::uint8_t character,
                      std::uint8_t attribute) {
  // The offset counts bytes, the loop cells: 80 cells from 160 fill bytes 160-319.
  for (std::size_t i = 0; i < count_cells; ++i) {
    bytes_[(offset + 2 * i) % kSizeBytes] = character;
    bytes_[(offset + 2 * i + 1) % kSizeBytes] = attribute;
  }
  changed = true;
}

}  // namespace vif
