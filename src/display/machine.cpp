/*
 * Routes port accesses to the DAC or the status register and interrupt 10h to the video BIOS, and
 * leaves time and keys to the host. Changes to the cells, DAC and BIOS raise flags; Present turns
 * these into one Snapshot for the host. Both waits present first, so the screen is up to date
 * while time passes.
 */
#include "display/machine.h"

#include <algorithm>
#include <cstring>

#include "display/input_status.h"

namespace vif {

Machine::Machine(MachineHost& host, const PowerOnState& state) : host_(host) {
  // The mode set comes first because it blanks the cells, homes the cursor and goes back to 25
  // rows, which would undo the steps below.
  bios_.SetMode(state.video_mode);
  if (state.font_8x8) bios_.LoadFont8x8();
  cells_.Fill(0, CellMemory::kSizeBytes / 2, state.fill_character, state.fill_attribute);
  // Clamped after the font is chosen: row 40 stays 40 with 50 rows but becomes 24 with 25.
  bios_.SetCursorPosition(std::clamp(state.cursor_column, 0, bios_.columns() - 1),
                          std::clamp(state.cursor_row, 0, bios_.rows() - 1));
}

std::uint8_t Machine::In(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  bool status_read = false;
  switch (port) {
    case DacPalette::kReadIndexPort:
      value = dac_.InState();
      break;
    case DacPalette::kWriteIndexPort:
      value = dac_.InWriteIndex();
      break;
    case DacPalette::kDataPort:
      value = dac_.InData();
      break;
    case InputStatus::kPort: {
      status_read = true;
      std::uint64_t now = host_.NowNs();
      value = InputStatus::ValueAt(now);
      // A polling loop: the same value again, and the beam has not crossed an
      // edge since the last read. Sleep to the next edge rather than spin;
      // the loop sees the change exactly when it would have.
      if (last_access_was_status_ && value == last_status_ &&
          InputStatus::NextChangeAfter(last_status_read_ns_) > now) {
        WaitUntilNs(InputStatus::NextChangeAfter(now));
        // The host may return after the deadline, so the time and the value are both taken again.
        now = host_.NowNs();
        value = InputStatus::ValueAt(now);
      }
      last_status_read_ns_ = now;
      last_status_ = value;
      break;
    }
    default:
      break;
  }
  // An access to another port breaks the run, so a loop that does other port work between status
  // reads is not put to sleep.
  last_access_was_status_ = status_read;
  host_.ChargePortAccess();
  return value;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case DacPalette::kReadIndexPort:
      dac_.OutReadIndex(value);
      break;
    case DacPalette::kWriteIndexPort:
      dac_.OutWriteIndex(value);
      break;
    case DacPalette::kDataPort:
      dac_.OutData(value);
      break;
    default:
      break;
  }
  last_access_was_status_ = false;
  host_.ChargePortAccess();
}

void Machine::Intr(std::uint8_t vector, Registers& regs) {
  Registers cpu = regs;  // loaded into the CPU
  if (vector == 0x10) bios_.Int10(cpu);
  // Set for every vector, handled or not.
  cpu.Flags = 0x0202;  // as IRET leaves them: interrupts on, reserved bit 1
  regs = cpu;          // and stored back, flags included
}

void Machine::WaitUntilNs(std::uint64_t deadline_ns) {
  Present();
  host_.WaitUntilNs(deadline_ns, keyboard_);
}

void Machine::WaitForKey() {
  Present();
  host_.WaitForKey(keyboard_);
}

void Machine::Present() {
  if (!cells_.changed && !dac_.changed && !bios_.changed) return;
  // Cleared before the host is called, so a change made during that call is left for the next
  // Present.
  cells_.changed = dac_.changed = bios_.changed = false;
  host_.Present(Snapshot());
}

Frame Machine::Snapshot() const {
  Frame f;
  f.columns = bios_.columns();
  f.rows = std::min(bios_.rows(), Frame::kMaxRows);
  f.font_height = bios_.font_height();
  f.video_mode = bios_.mode();
  f.mode_sets = bios_.mode_sets();
  // Rows are packed at the current width, as Frame's accessors expect: 40x25 copies 2000 bytes and
  // 80x50 copies 8000.
  std::memcpy(f.cells.data(), cells_.bytes().data(), static_cast<std::size_t>(f.columns * f.rows * 2));
  for (int i = 0; i < 16; ++i) f.colours[i] = dac_.entry(kColourToDacEntry[i]);
  f.cursor_column = bios_.cursor_column();
  f.cursor_row = bios_.cursor_row();
  f.cursor_visible = bios_.cursor_visible();
  f.cursor_start = bios_.cursor_start();
  f.cursor_end = bios_.cursor_end();
  f.time_ns = host_.NowNs();
  return f;
}

}  // namespace vif
