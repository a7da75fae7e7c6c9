// Input status register 1, port 0x3DA (read).
//   bit 3  vertical retrace in progress
//   bit 0  display disabled (here: the vertical blanking interval)
// The colour text modes scan 449 lines a frame at 70.086 Hz. Vertical
// blanking starts after the 400 visible lines; the retrace pulse starts at
// line 412 and lasts two lines, about 64 us a frame. The beam is modelled
// from the machine's clock: frame 0 starts when the machine is switched on.
#pragma once

#include <cstdint>

namespace vif {

class InputStatus {
 public:
  static constexpr std::uint16_t kPort = 0x3DA;
  static constexpr std::uint64_t kFrameNs = 14'268'185;  // 1 s / 70.086
  static constexpr int kLinesPerFrame = 449;
  static constexpr int kBlankStartLine = 400;
  static constexpr int kRetraceStartLine = 412;
  static constexpr int kRetraceLines = 2;

  static constexpr std::uint8_t kRetraceBit = 0x08;
  static constexpr std::uint8_t kDisplayDisabledBit = 0x01;

  // The register's value at `ns` after power-on.
  static std::uint8_t ValueAt(std::uint64_t ns);
  // The first moment after `ns` at which the value changes.
  static std::uint64_t NextChangeAfter(std::uint64_t ns);
  // The start of the first retrace at or after `ns`.
  static std::uint64_t NextRetraceStart(std::uint64_t ns);

  static constexpr std::uint64_t LineStartNs(int line) {
    return static_cast<std::uint64_t>(line) * kFrameNs / kLinesPerFrame;
  }
};

}  // namespace vif
