// Between the machine's frames and the terminal renderer: a frame is drawn
// only on a terminal that can hold it. While the terminal is smaller than
// the screen the show is on (the user made the window smaller), it says so
// in one line that fits, and holds the frames back; the show goes on. Once
// the terminal is large enough again, the screen is drawn whole.
#pragma once

#include <cstdint>
#include <optional>

#include "display/frame.h"
#include "host/frame_sink.h"
#include "terminal/terminal_output.h"
#include "terminal/cells/terminal_renderer.h"

namespace vif {

class SizeGuard : public FrameSink {
 public:
  // `renderer` draws on the terminal (and its recording); `terminal` is the
  // terminal alone, for the line, which is no part of the show. The line
  // offers --window as the way out where a window could open.
  SizeGuard(TerminalRenderer& renderer, TerminalOutput& terminal, int columns, int rows, bool offer_window = true);

  void Show(const Frame& frame) override;
  void Beep(std::uint64_t time_ns) override;

  // What the terminal showed was lost, at this size now (a resize, a return
  // from a suspend): `last` is drawn again whole, at `time_ns`, or the line
  // shown if it does not fit. Without a frame yet, only the size is kept.
  void Redraw(int columns, int rows, const std::optional<Frame>& last, std::uint64_t time_ns);
  // Frames are held back (too small, or the terminal is with the shell).
  bool holding() const { return holding_; }
  // The terminal is not the program's for now (continued in the
  // background): nothing is drawn until the next Redraw.
  void Hold() { holding_ = true; held_by_owner_ = true; }

 private:
  bool offer_window_;
  bool Fits(const Frame& frame) const { return frame.columns <= columns_ && frame.rows <= rows_; }
  void SayTooSmall(const Frame& frame, std::uint64_t time_ns);

  TerminalRenderer& renderer_;
  TerminalOutput& terminal_;
  int columns_;
  int rows_;
  bool holding_ = false;
  bool held_by_owner_ = false;
  bool forget_ = false;  // the renderer must forget the screen before it draws again
  int said_columns_ = 0, said_rows_ = 0;  // the screen size the line was shown for
};

}  // namespace vif
