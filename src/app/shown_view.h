// The views the terminal shows the show in, each one object: the text cells,
// the VGA's pictures, or the picture in symbols in the terminal's cells, the
// last two with the recording of an 80x50 terminal beside them; and where
// the terminal draws no pictures, the cells or the symbols as its size says.
// A view is one sink among the host's: it draws every frame, draws the whole
// screen again when the terminal lost what it showed, and hands the terminal
// back at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/tall_recording.h"
#include "host/frame_sink.h"
#include "host/real_host.h"
#include "record/asciicast_recorder.h"
#include "terminal/questions/view_choice.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_session.h"

namespace vif {

// What a view is made of: the terminal's answers and what was chosen from
// them.
struct ShownViewPlan {
  int out_fd = -1;
  TerminalInfo info;        // at the terminal's size now
  ViewDecision decision;    // the cells, or pictures in which protocol
  std::uint8_t startup_attribute = 0x07;  // the colour the machine powered on with
  bool offer_window = false;              // a line that says the terminal is too small offers --window
  // The cells' bytes go there as well, a recording started at the
  // terminal's size; null: none.
  AsciicastRecorder* cell_recording = nullptr;
  // Beside the pictures, a recording started; null: none.
  TallRecording* tall_recording = nullptr;
  // The mode sets of the screen DOS left, for a view made later in the show
  // (the view changed with the terminal's size); unset: the first frame's.
  std::optional<std::uint32_t> dos_mode_sets;
  // For the benchmark: each picture's time and the bytes written up to its end.
  std::vector<std::pair<std::uint64_t, std::uint64_t>>* frame_ends = nullptr;
};

class ShownView : public FrameSink {
 public:
  // What the terminal showed was lost (a resize, a return from a suspend):
  // the screen is drawn again whole at `columns` x `rows`, the size the
  // terminal has now.
  virtual void Redraw(int columns, int rows, RealHost& host) = 0;
  // The terminal is not the program's for now (continued in the background).
  virtual void Hold() = 0;
  // Writes the hand-back to the terminal and the recording; the session then
  // only puts the modes (and the size) back.
  virtual void Restore() = 0;
  // Bytes and frames written to the terminal.
  virtual std::uint64_t bytes_written() const = 0;
  virtual std::uint64_t frames_written() const = 0;
};

// The view `plan` asks for, on the terminal `session` holds; the bytes that
// hand the terminal back are kept with the session from here on. A view
// whose screen changes between frames (a blinking cursor in a picture) is
// woken by the waits of `typed`.
std::unique_ptr<ShownView> MakeShownView(const ShownViewPlan& plan, TerminalSession& session, TerminalInput& typed);

}  // namespace vif
