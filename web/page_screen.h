// The canvas's picture: the latest frame the machine showed, drawn by the
// rasteriser when the page's display refreshes, as RGBA for the canvas's
// ImageData. Only what changed is drawn again: a new frame, or a turn of the
// blink phase while the cursor or a blinking character is on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/frame.h"
#include "host/frame_sink.h"
#include "render/picture.h"

namespace vif {

class PageScreen : public FrameSink {
 public:
  PageScreen();

  void Show(const Frame& frame) override;

  // The scan lines [first, end) that changed in the RGBA picture.
  struct Lines {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
  };
  // Brings the RGBA picture up to what the VGA shows at `time_ns` (the
  // moment sets the blink phase).
  Lines Draw(std::uint64_t time_ns);

  // When the picture next changes by itself after `time_ns` (a turn of the
  // blink), if it can.
  std::optional<std::uint64_t> NextTurnNs(std::uint64_t time_ns) const;

  // Picture::kWidth x Picture::kHeight pixels, 4 bytes each (alpha 255).
  const std::uint8_t* rgba() const { return rgba_.data(); }
  std::uint64_t pictures_drawn() const { return pictures_drawn_; }

 private:
  std::optional<Frame> frame_;
  bool frame_drawn_ = false;
  bool blinks_ = false;             // the frame has something that blinks
  std::uint64_t drawn_phase_ = 0;   // the blink phase it was drawn in
  Picture picture_;
  Picture previous_;  // the picture rgba_ holds, as RGB
  std::vector<std::uint8_t> rgba_;
  std::uint64_t pictures_drawn_ = 0;
};

}  // namespace vif
