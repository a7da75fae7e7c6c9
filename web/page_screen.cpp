#include "web/page_screen.h"

#include <cstring>

#include "display/cell_look.h"
#include "render/rasteriser.h"

namespace vif {

namespace {

// What can change the picture of a still frame: the cursor's blink and the
// characters' blink, one bit each.
std::uint64_t BlinkPhase(std::uint64_t time_ns) {
  return (CursorBlinkOn(time_ns) ? 1u : 0u) | (CharacterBlinkOn(time_ns) ? 2u : 0u);
}

bool FrameBlinks(const Frame& frame) {
  if (frame.cursor_visible) return true;
  const int cells = frame.columns * frame.rows;
  for (int i = 0; i < cells; ++i)
    if (ResolveAttribute(frame.cells[static_cast<std::size_t>(i) * 2 + 1]).blink) return true;
  return false;
}

}  // namespace

PageScreen::PageScreen() : rgba_(static_cast<std::size_t>(Picture::kWidth * Picture::kHeight * 4), 0) {
  for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 0xFF;
}

void PageScreen::Show(const Frame& frame) {
  frame_ = frame;
  frame_drawn_ = false;
  blinks_ = FrameBlinks(frame);
}

PageScreen::Lines PageScreen::Draw(std::uint64_t time_ns) {
  if (!frame_) return {};
  const std::uint64_t phase = BlinkPhase(time_ns);
  if (frame_drawn_ && (!blinks_ || phase == drawn_phase_)) return {};
  RasteriseFrame(*frame_, time_ns, picture_);
  frame_drawn_ = true;
  drawn_phase_ = phase;
  ++pictures_drawn_;

  // RGB to RGBA, line by line, noting the lines that changed: most frames of
  // the show change a row of cells or the colours, and the canvas takes only
  // the band between the first and the last changed line.
  Lines changed{Picture::kHeight, 0};
  const std::uint8_t* from = picture_.rgb.data();
  std::uint8_t* to = rgba_.data();
  for (int y = 0; y < Picture::kHeight; ++y) {
    bool line_changed = false;
    for (int x = 0; x < Picture::kWidth; ++x, from += 3, to += 4) {
      if (to[0] != from[0] || to[1] != from[1] || to[2] != from[2]) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        line_changed = true;
      }
    }
    if (line_changed) {
      if (y < changed.first) changed.first = y;
      changed.end = y + 1;
    }
  }
  return changed;
}

}  // namespace vif
