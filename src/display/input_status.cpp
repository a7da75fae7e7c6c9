/*
 * Derives the status register from the time alone: the remainder within a frame is compared with
 * three edges, so nothing is stored between calls.
 */
#include "display/input_status.h"

#include <algorithm>
#include <array>

namespace vif {

namespace {

// Where, within a frame, the register changes (ns from the frame's start).
constexpr std::array<std::uint64_t, 3> kEdges = {
    InputStatus::LineStartNs(InputStatus::kBlankStartLine),
    InputStatus::LineStartNs(InputStatus::kRetraceStartLine),
    InputStatus::LineStartNs(InputStatus::kRetraceStartLine + InputStatus::kRetraceLines),
};

}  // namespace

std::uint8_t InputStatus::ValueAt(std::uint64_t ns) {
  const std::uint64_t in_frame = ns % kFrameNs;
  std::uint8_t v = 0;
  if (in_frame >= kEdges[0]) v |= kDisplayDisabledBit;
  if (in_frame >= kEdges[1] && in_frame < kEdges[2]) v |= kRetraceBit;
  return v;
}

std::uint64_t InputStatus::NextChangeAfter(std::uint64_t ns) {
  const std::uint64_t frame_start = ns - ns % kFrameNs;
  const std::uint64_t in_frame = ns % kFrameNs;
  // The edges rise, so the first one past in_frame is the nearest. The test is strict: at
  // 12,711,077 ns, exactly on the blanking edge, the answer is 13,092,410.
  for (std::uint64_t edge : kEdges)
    if (edge > in_frame) return frame_start + edge;
  return frame_start + kFrameNs;  // display enabled again at the next frame
}

std::uint64_t InputStatus::NextRetraceStart(std::uint64_t ns) {
  const std::uint64_t frame_start = ns - ns % kFrameNs;
  const std::uint64_t start = frame_start + kEdges[1];
  // A retrace starting exactly at ns counts; past that, the next frame's is taken.
  return start >= ns ? start : start + kFrameNs;
}

}  // namespace vif
