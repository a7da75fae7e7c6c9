#include "show/effects/fade_to_black.h"

#include "display/dac_palette.h"
#include "display/input_status.h"

namespace vif {

namespace {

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
  while ((machine.In(InputStatus::kPort) & InputStatus::kRetraceBit) != 0) {
  }
  while ((machine.In(InputStatus::kPort) & InputStatus::kRetraceBit) == 0) {
  }
}

void ReadDacEntry(Machine& machine, std::uint8_t index, std::uint8_t& red, std::uint8_t& green,
                  std::uint8_t& blue) {
  machine.Out(DacPalette::kReadIndexPort, index);
  red = machine.In(DacPalette::kDataPort);
  green = machine.In(DacPalette::kDataPort);
  blue = machine.In(DacPalette::kDataPort);
}

void WriteDacEntry(Machine& machine, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) {
  machine.Out(DacPalette::kWriteIndexPort, index);
  machine.Out(DacPalette::kDataPort, red);
  machine.Out(DacPalette::kDataPort, green);
  machine.Out(DacPalette::kDataPort, blue);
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
