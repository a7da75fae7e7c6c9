#include "effects/fade_to_black.h"

namespace vif {

namespace {

constexpr std::uint16_t kInputStatusPort = 0x3DA;
constexpr std::uint8_t kVerticalRetraceBit = 0x08;

constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;

// Components are 6-bit, so 63 steps take any colour to black; the 64th finds
// nothing left to lower but still takes its frame.
constexpr std::uint8_t kFadeSteps = 64;
// Entry 0 is the black that colour 0 (every black background) shows; the
// fade leaves it alone.
constexpr std::uint8_t kFirstFadedEntry = 1;
constexpr std::uint8_t kLastFadedEntry = 255;
constexpr unsigned kStepPauseMs = 10;

void LowerTowardsBlack(std::uint8_t& component) {
  if (component > 0) --component;
}

}  // namespace

void WaitRetrace(Machine& machine) {
  // Out of the retrace we may have been called in, then up to the next rising edge.
  while ((machine.In(kInputStatusPort) & kVerticalRetraceBit) != 0) {
  }
  while ((machine.In(kInputStatusPort) & kVerticalRetraceBit) == 0) {
  }
}

void ReadDacEntry(Machine& machine, std::uint8_t index, std::uint8_t& red, std::uint8_t& green,
                  std::uint8_t& blue) {
  machine.Out(kDacReadIndexPort, index);
  red = machine.In(kDacDataPort);
  green = machine.In(kDacDataPort);
  blue = machine.In(kDacDataPort);
}

void WriteDacEntry(Machine& machine, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) {
  machine.Out(kDacWriteIndexPort, index);
  machine.Out(kDacDataPort, red);
  machine.Out(kDacDataPort, green);
  machine.Out(kDacDataPort, blue);
}

void FadeToBlack(Show& show) {
  // No copy of the palette is kept: each step reads every colour back from
  // the DAC, so the fade starts from whatever the screen shows.
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  for (std::uint8_t step = 1; step <= kFadeSteps; ++step) {
    // The retrace paces the fade at one step a frame, the palette traffic
    // starting while the beam is off the picture.
    WaitRetrace(show.machine);
    for (std::uint8_t entry = kFirstFadedEntry;; ++entry) {
      ReadDacEntry(show.machine, entry, red, green, blue);
      LowerTowardsBlack(red);
      LowerTowardsBlack(green);
      LowerTowardsBlack(blue);
      WriteDacEntry(show.machine, entry, red, green, blue);
      if (entry == kLastFadedEntry) break;  // an 8-bit counter cannot pass 255
    }
    show.console.PauseMs(kStepPauseMs);
  }
}

}  // namespace vif
