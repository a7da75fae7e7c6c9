// The live DOS screen: in a terminal, the screen DOS left when the show
// starts is the terminal as the shell left it. Until the first mode set the
// renderer draws only the cells the show writes there, from the shell's
// cursor on; the cells DOS would show blank are the shell's text, the
// start-up attribute is the terminal's own colours, and the DAC's fade
// lowers those colours too (OSC 10, 11 and 4, where the terminal told them).
// A line end on the last row scrolls the shell's lines with the show's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/frame.h"
#include "terminal/cells/frame_writer.h"
#include "terminal/cells/shown_cell.h"
#include "terminal/questions/terminal_info.h"
#include "terminal/control_sequences.h"

namespace vif {

class LiveDosScreen {
 public:
  // The palette, default foreground and default background back to the
  // terminal's own.
  static constexpr std::string_view kResetTerminalColours = control::kResetTerminalColours;

  // The terminal's own colours given back: each one it answered, as it
  // wrote it, then the resets (for those it did not answer, and where the
  // answer was rounded).
  static std::string OwnColoursBack(const TerminalInfo& terminal);

  // `terminal` as the start-up queries found it.
  explicit LiveDosScreen(const TerminalInfo& terminal);

  // The cell DOS leaves on a screen it cleared: the shell's text stands for
  // all of them, so such a cell is never drawn until something else was there.
  static bool LeftBlank(std::uint8_t code, std::uint8_t attribute) { return code == ' ' && attribute == 0x07; }

  // The terminal told its own colours, so the start-up attribute shows in
  // them and the fade reaches them.
  bool own_colours_known() const { return own_colours_known_; }

  // Takes the terminal as it is for the machine's first frame: every cell
  // the shell's, the cursor where the shell left it. Returns the terminal
  // row of the machine's first: the machine's cursor row on the shell's.
  int Enter(const Frame& frame, FrameWriter& writer) const;

  // The DAC lowered by `steps` of 64: the terminal's own colours go down
  // with it.
  void Fade(int steps, std::string& out);
  // The screen ends (a mode set): the terminal is itself again.
  void Leave(std::string& out);

  // How many rows the DOS screen scrolled between what the terminal shows
  // (`shown`) and what it should (`next`), in an area of `columns` x
  // `rows`: every cell the show wrote moved up by the same rows, and more
  // may have been written since. 0 if it did not.
  static int ScrolledRows(const ShownCells& shown, const ShownCells& next, int columns, int rows);
  // Scrolls the terminal's rows of the area (from terminal row
  // `row_offset`, `rows` of them) up by `n`, the shell's text with them:
  // the new lines come in the terminal's own background.
  static void Scroll(FrameWriter& writer, std::string& out, int n, int row_offset, int rows);

 private:
  const TerminalInfo& terminal_;
  bool own_colours_known_ = false;
  int fade_steps_ = 0;               // how far the terminal's own colours are lowered now
  bool own_colours_changed_ = false;  // OSC 4/10/11 sent since the last reset
};

}  // namespace vif
