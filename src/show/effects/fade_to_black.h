#pragma once

#include <cstdint>

#include "display/machine.h"
#include "show/show.h"

namespace vif {

// Waits for the start of the next vertical retrace (port 0x3DA, bit 3). Called
// during a retrace it waits for the one after; there is no time-out.
void WaitRetrace(Machine& machine);

// One DAC entry through the ports: the index goes to 0x3C7 (read) or 0x3C8
// (write), then three accesses of 0x3C9 carry red, green and blue. The index
// is set every time, so neither relies on the DAC moving it on.
void ReadDacEntry(Machine& machine, std::uint8_t index, std::uint8_t& red, std::uint8_t& green,
                  std::uint8_t& blue);
void WriteDacEntry(Machine& machine, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue);

// Darkens every DAC entry but entry 0 to black, one step a frame.
void FadeToBlack(Show& show);

}  // namespace vif
