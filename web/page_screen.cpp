#include "web/page_screen.h"

#include <bit>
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

constexpr std::size_t kLineBytes = static_cast<std::size_t>(Picture::kWidth) * 3;

bool LinesDiffer(const std::uint8_t* a, const std::uint8_t* b) {
  static_assert(kLineBytes % 8 == 0);
  for (std::size_t i = 0; i < kLineBytes; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return true;
  }
  return false;
}

// One line of RGB to RGBA (alpha 255): a word a pixel, the word read from
// the RGB line taking the next pixel's red along, which the alpha replaces.
void LineToRgba(const std::uint8_t* rgb, std::uint8_t* rgba) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x < Picture::kWidth - 1; ++x, rgb += 3, rgba += 4) {
      std::uint32_t word;
      std::memcpy(&word, rgb, 4);
      word |= 0xFF000000u;
      std::memcpy(rgba, &word, 4);
    }
  }
  for (; x < Picture::kWidth; ++x, rgb += 3, rgba += 4) {
    rgba[0] = rgb[0];
    rgba[1] = rgb[1];
    rgba[2] = rgb[2];
    rgba[3] = 0xFF;
  }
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

std::optional<std::uint64_t> PageScreen::NextTurnNs(std::uint64_t time_ns) const {
  if (!frame_ || !blinks_) return std::nullopt;
  return NextBlinkTurnNs(time_ns);
}

PageScreen::Lines PageScreen::Draw(std::uint64_t time_ns) {
  if (!frame_) return {};
  const std::uint64_t phase = BlinkPhase(time_ns);
  if (frame_drawn_ && (!blinks_ || phase == drawn_phase_)) return {};
  RasteriseFrame(*frame_, time_ns, picture_);
  frame_drawn_ = true;
  drawn_phase_ = phase;
  ++pictures_drawn_;

  // Only the lines that changed are turned into RGBA: most frames of the
  // show change a row of cells, or the colours; the canvas then takes the
  // band between the first and the last changed line.
  Lines changed{Picture::kHeight, 0};
  for (int y = 0; y < Picture::kHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kLineBytes;
    if (!LinesDiffer(picture_.rgb.data() + at, previous_.rgb.data() + at)) continue;
    LineToRgba(picture_.rgb.data() + at, rgba_.data() + static_cast<std::size_t>(y) * Picture::kWidth * 4);
    if (y < changed.first) changed.first = y;
    changed.end = y + 1;
  }
  std::swap(picture_, previous_);
  return changed;
}

}  // namespace vif
