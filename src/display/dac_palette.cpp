/*
 * Holds the DAC's colours and steps through them as port accesses arrive: an index write picks an
 * entry, and each third data access moves on to the next. Reads and writes keep separate indexes
 * and component counts, so they can interleave without disturbing each other.
 */
#include "display/dac_palette.h"

namespace vif {

namespace {

std::array<DacColour, DacPalette::kEntries> MakeDefault() {
  std::array<DacColour, DacPalette::kEntries> p{};
  // Entry bits: 0 blue 2/3, 1 green 2/3, 2 red 2/3, 3 blue 1/3, 4 green 1/3, 5 red 1/3.
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int hi_bit, int lo_bit) {
      // Entry 20 has bits 2 and 4 set, giving red 0x2A, green 0x15 and blue 0, a brown.
      return static_cast<std::uint8_t>(((i >> hi_bit) & 1) * 0x2A + ((i >> lo_bit) & 1) * 0x15);
    };
    p[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  return p;
}

}  // namespace

const std::array<DacColour, DacPalette::kEntries>& DacPalette::Default() {
  static const auto kDefault = MakeDefault();
  return kDefault;
}

void DacPalette::LoadDefault() {
  entries_ = Default();
  changed = true;
}

void DacPalette::OutReadIndex(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
  last_index_was_read_ = true;
}

void DacPalette::OutWriteIndex(std::uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
  last_index_was_read_ = false;
}

void DacPalette::OutData(std::uint8_t value) {
  latch_[write_component_++] = value & 0x3F;
  if (write_component_ == 3) {
    entries_[write_index_] = {latch_[0], latch_[1], latch_[2]};
    changed = true;
    // The index is 8 bits wide, so it wraps from 255 to 0.
    ++write_index_;
    write_component_ = 0;
  }
}

std::uint8_t DacPalette::InData() {
  const DacColour& c = entries_[read_index_];
  const std::uint8_t v = read_component_ == 0 ? c.red : read_component_ == 1 ? c.green : c.blue;
  if (++read_component_ == 3) {
    ++read_index_;
    read_component_ = 0;
  }
  return v;
}

std::uint8_t DacPalette::InState() const { return last_index_was_read_ ? 3 : 0; }

}  // namespace vif
