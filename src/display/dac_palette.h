// The VGA's DAC: 256 colour entries of three 6-bit components, reached through
// three ports.
//   0x3C7 (write)      read index: the next three reads of 0x3C9 give red, green, blue
//   0x3C8 (write/read) write index: the next three writes to 0x3C9 set red, green, blue
//   0x3C9 (read/write) data; after the third component the index moves on by one
// Writing either index register restarts the component count. A written colour
// is latched and takes effect when its blue component arrives, as on the VGA.
#pragma once

#include <array>
#include <cstdint>

namespace vif {

struct DacColour {
  std::uint8_t red = 0, green = 0, blue = 0;  // 0-63 each
  friend bool operator==(const DacColour&, const DacColour&) = default;
};

class DacPalette {
 public:
  static constexpr int kEntries = 256;
  static constexpr std::uint16_t kReadIndexPort = 0x3C7;
  static constexpr std::uint16_t kWriteIndexPort = 0x3C8;
  static constexpr std::uint16_t kDataPort = 0x3C9;

  DacPalette() { LoadDefault(); }

  // The palette a text mode set loads: entries 0-63 in the 6-bit rgbRGB scheme
  // (levels 00/2A for the low bits, 15/3F with the high bits), 64-255 black.
  void LoadDefault();
  static const std::array<DacColour, kEntries>& Default();

  void OutReadIndex(std::uint8_t index);   // port 0x3C7 write
  void OutWriteIndex(std::uint8_t index);  // port 0x3C8 write
  void OutData(std::uint8_t value);        // port 0x3C9 write
  std::uint8_t InData();                   // port 0x3C9 read
  std::uint8_t InState() const;            // port 0x3C7 read: 0 after a write index, 3 after a read index
  std::uint8_t InWriteIndex() const { return write_index_; }  // port 0x3C8 read

  const DacColour& entry(int index) const { return entries_[index & 0xFF]; }
  const std::array<DacColour, kEntries>& entries() const { return entries_; }

  bool changed = false;  // set by every entry written; cleared by the machine

 private:
  std::array<DacColour, kEntries> entries_{};
  std::uint8_t read_index_ = 0;
  std::uint8_t write_index_ = 0;
  int read_component_ = 0;
  int write_component_ = 0;
  std::uint8_t latch_[3]{};
  bool last_index_was_read_ = false;
};

}  // namespace vif
