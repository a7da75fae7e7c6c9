/*
 * Passes a frame to the renderer only when it fits the size last given; otherwise a line goes
 * straight to the terminal, and beeps are dropped too. That line overwrites the picture, so the
 * next frame that fits makes the renderer forget its screen before it draws. Redraw lifts either
 * kind of hold and replays the last frame through Show, which decides afresh.
 */
#include "terminal/cells/size_guard.h"

#include <string>
#include <string_view>

#include "terminal/terminal_session.h"

namespace vif {

SizeGuard::SizeGuard(TerminalRenderer& renderer, TerminalOutput& terminal, int columns, int rows, bool offer_window)
    : offer_window_(offer_window), renderer_(renderer), terminal_(terminal), columns_(columns), rows_(rows) {}

void SizeGuard::Show(const Frame& frame) {
  if (held_by_owner_) return;
  if (!Fits(frame)) {
    // Said once for each run of frames of one size, not on every frame.
    if (!holding_ || said_columns_ != frame.columns || said_rows_ != frame.rows) SayTooSmall(frame, frame.time_ns);
    holding_ = true;
    forget_ = true;
    return;
  }
  holding_ = false;
  if (forget_) {
    forget_ = false;
    renderer_.ForgetScreen(columns_, rows_);
  }
  renderer_.Show(frame);
}

void SizeGuard::Beep(std::uint64_t time_ns) {
  if (!holding_) renderer_.Beep(time_ns);
}

void SizeGuard::Redraw(int columns, int rows, const std::optional<Frame>& last, std::uint64_t time_ns) {
  columns_ = columns;
  rows_ = rows;
  held_by_owner_ = false;
  holding_ = false;
  said_columns_ = said_rows_ = 0;
  forget_ = true;
  if (!last) return;
  Frame again = *last;
  // The copy carries the time of the redraw, not the time it was first shown.
  again.time_ns = time_ns;
  Show(again);
}

void SizeGuard::SayTooSmall(const Frame& frame, std::uint64_t time_ns) {
  said_columns_ = frame.columns;
  said_rows_ = frame.rows;
  // From the top-left of a cleared screen, in the terminal's own colours,
  // the cursor hidden; cut to the width so that it never wraps.
  std::string line = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  constexpr std::string_view kProgram = "vif-intro: ";
  constexpr int kRoomForTheName = 60;  // narrower, the words matter more than the name
  // One column stays free: 80 columns give 79, and the 11 of the name leave 68 for the words.
  const int width = columns_ > 0 ? columns_ - 1 : 0;
  if (width >= kRoomForTheName) {
    line += kProgram;
    line += TooSmallLine(frame.columns, frame.rows, columns_, rows_, width - static_cast<int>(kProgram.size()), offer_window_);
  } else {
    line += TooSmallLine(frame.columns, frame.rows, columns_, rows_, width, offer_window_);
  }
  terminal_.Write(line, time_ns);
}

}  // namespace vif
