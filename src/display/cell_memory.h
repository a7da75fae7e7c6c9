// The colour text screen's memory at segment 0xB800: cells of two bytes,
// character code then attribute, 160-byte rows. The visible page starts at
// byte 0 (the display start is never moved); the rest holds what is written
// there but is never shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vif {

class CellMemory {
 public:
  static constexpr std::size_t kSizeBytes = 32 * 1024;  // the colour text window B800:0000-7FFF
  static constexpr std::size_t kRowBytes = 160;

  std::uint8_t Read(std::size_t offset) const { return bytes_[offset % kSizeBytes]; }
  void Write(std::size_t offset, std::uint8_t value);
  // A block copy, as a REP MOVSB into video memory would do it.
  void Write(std::size_t offset, std::span<const std::uint8_t> bytes);
  void Fill(std::size_t offset, std::size_t count_cells, std::uint8_t character, std::uint8_t attribute);

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Set by every write; the machine clears it when it has told the host.
  bool changed = false;

 private:
  std::array<std::uint8_t, kSizeBytes> bytes_{};
};

}  // namespace vif
