// The emulated PC as the show sees it: the VGA's cell memory, DAC and status
// register behind their I/O ports, the BIOS video services behind the
// software-interrupt call, the BIOS keyboard, and the clock. A host makes one
// and hands it time, keys and a place to show the screen.
#pragma once

#include <cstdint>

#include "display/cell_memory.h"
#include "display/dac_palette.h"
#include "display/frame.h"
#include "display/keyboard.h"
#include "display/machine_host.h"
#include "display/registers.h"
#include "display/video_bios.h"

namespace vif {

// How DOS left the screen when the program starts.
struct PowerOnState {
  std::uint8_t video_mode = 3;
  bool font_8x8 = false;  // 80x50 instead of 80x25
  int cursor_column = 0;  // 0-based
  int cursor_row = 0;
  std::uint8_t fill_character = ' ';
  std::uint8_t fill_attribute = 0x07;
};

class Machine {
 public:
  explicit Machine(MachineHost& host, const PowerOnState& state = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // I/O ports: the DAC (0x3C7, 0x3C8, 0x3C9) and input status (0x3DA).
  // Other ports read 0xFF and ignore writes, as an empty bus does.
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  // The software-interrupt call: INT 10h reaches the video BIOS; other
  // vectors have no handler here and leave the registers as they were.
  void Intr(std::uint8_t vector, Registers& regs);

  CellMemory& cell_memory() { return cells_; }
  const CellMemory& cell_memory() const { return cells_; }
  DacPalette& dac() { return dac_; }
  const DacPalette& dac() const { return dac_; }
  VideoBios& video_bios() { return bios_; }
  const VideoBios& video_bios() const { return bios_; }
  Keyboard& keyboard() { return keyboard_; }
  MachineHost& host() { return host_; }

  std::uint64_t NowNs() { return host_.NowNs(); }
  // Shows what changed, then waits until the deadline.
  void WaitUntilNs(std::uint64_t deadline_ns);
  // Shows what changed, then waits until a key is queued.
  void WaitForKey();
  void PollKeys() { host_.PollKeys(keyboard_); }
  void Beep() { host_.Beep(); }

  // Tells the host if anything visible changed since it was last told.
  void Present();
  Frame Snapshot() const;

 private:
  MachineHost& host_;
  CellMemory cells_;
  DacPalette dac_;
  VideoBios bios_{cells_, dac_};
  Keyboard keyboard_;
  // Status-register polling: a read that repeats the previous one, with no
  // change of the signal since, waits for the next change instead of spinning.
  bool last_access_was_status_ = false;
  std::uint64_t last_status_read_ns_ = 0;
  std::uint8_t last_status_ = 0;
};

}  // namespace vif
