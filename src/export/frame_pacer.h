// Pictures at moments of the show to frames that last whole ticks of a
// file's clock: hundredths of a second in a GIF, 1/90000 s in an MP4,
// milliseconds in a WebM. A frame starts at its moment rounded to the
// nearest tick, so the rounding is carried rather than summed: the frames
// add up to the show's length to the tick.
//
// A picture that would last fewer than `min_ticks` gives way to the next
// one, which takes its start: a viewer that cannot show it for that short a
// time sees the later state a moment early instead of a stretched frame.
#pragma once

#include <cstdint>
#include <optional>

#include "render/picture.h"

namespace vif {

class FramePacer {
 public:
  struct PacedFrame {
    const Picture* picture;  // valid until the next call
    std::int64_t start_tick;
    std::int64_t ticks;
  };

  FramePacer(std::int64_t ticks_per_second, std::int64_t min_ticks)
      : ticks_per_second_(ticks_per_second), min_ticks_(min_ticks) {}

  // The tick nearest to `time_ns`.
  std::int64_t TickOf(std::uint64_t time_ns) const {
    // Whole seconds apart, so the product cannot overflow.
    const auto seconds = static_cast<std::int64_t>(time_ns / 1'000'000'000);
    const auto rest_ns = static_cast<std::int64_t>(time_ns % 1'000'000'000);
    return seconds * ticks_per_second_ + (rest_ns * ticks_per_second_ + 500'000'000) / 1'000'000'000;
  }

  // `picture` shows from `time_ns` on. Gives the frame before it once its
  // length is known.
  std::optional<PacedFrame> Add(const Picture& picture, std::uint64_t time_ns) {
    const std::int64_t tick = TickOf(time_ns);
    if (!has_pending_) {
      pending_ = picture;
      pending_start_ = tick;
      has_pending_ = true;
      return std::nullopt;
    }
    if (picture == pending_) return std::nullopt;
    if (tick - pending_start_ < min_ticks_) {
      pending_ = picture;  // too short to show: the later picture takes its place
      return std::nullopt;
    }
    std::swap(done_, pending_);
    pending_ = picture;
    const PacedFrame frame{&done_, pending_start_, tick - pending_start_};
    pending_start_ = tick;
    return frame;
  }

  // The end of the animation: gives the last frame, lasting until `end_ns`.
  std::optional<PacedFrame> Finish(std::uint64_t end_ns) {
    if (!has_pending_) return std::nullopt;
    has_pending_ = false;
    std::swap(done_, pending_);
    const std::int64_t end_tick = TickOf(end_ns);
    return PacedFrame{&done_, pending_start_, end_tick > pending_start_ ? end_tick - pending_start_ : 0};
  }

 private:
  std::int64_t ticks_per_second_;
  std::int64_t min_ticks_;
  Picture pending_;
  Picture done_;
  std::int64_t pending_start_ = 0;
  bool has_pending_ = false;
};

}  // namespace vif
