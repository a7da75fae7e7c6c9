// The first screen a picture view shows is the one DOS left: the terminal as
// the shell left it, which the cell renderer draws until the first mode set.
// What such a view (the pixels, the symbols) hands the cell renderer, and
// when; and the last frame, which the view draws again after a resize.
#pragma once

#include <cstdint>
#include <optional>

#include "display/frame.h"
#include "terminal/cells/terminal_renderer.h"

namespace vif {

class DosScreenFirst {
 public:
  // `mode_sets`: the DOS screen's; unset, the first frame's.
  DosScreenFirst(TerminalRenderer& cells, std::optional<std::uint32_t> mode_sets)
      : cells_(cells), mode_sets_(mode_sets) {}

  // Keeps `frame` as the last; true, and drawn by the cells, while it is the
  // DOS screen's and the view has drawn nothing of its own (`started`).
  bool Show(const Frame& frame, bool started) {
    if (!mode_sets_) mode_sets_ = frame.mode_sets;
    last_ = frame;
    if (started || frame.mode_sets != *mode_sets_) return false;
    cells_.Show(frame);
    return true;
  }
  // Before the view draws, a beep is the cells'; true then.
  bool Beep(std::uint64_t time_ns, bool started) {
    if (started) return false;
    cells_.Beep(time_ns);
    return true;
  }
  // The terminal is now `columns` x `rows` and shows nothing: before the view
  // draws, the cells draw the DOS screen again; true then.
  bool Redraw(int columns, int rows, bool started) {
    if (started) return false;
    cells_.ForgetScreen(columns, rows);
    if (last_) cells_.Show(*last_);
    return true;
  }

  TerminalRenderer& cells() { return cells_; }
  const TerminalRenderer& cells() const { return cells_; }
  const std::optional<Frame>& last() const { return last_; }

 private:
  TerminalRenderer& cells_;
  std::optional<std::uint32_t> mode_sets_;
  std::optional<Frame> last_;
};

}  // namespace vif
