// What a picture view (the pixels, the symbols) writes of its own, after the
// cell renderer's DOS screen: each frame's bytes at its moment, inside
// synchronized output where the terminal has it, and counted; a beep and the
// hand-back counted too, but not as frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/cells/terminal_renderer.h"
#include "terminal/control_sequences.h"
#include "terminal/terminal_output.h"

namespace vif {

class ViewWrites {
 public:
  // `frame_ends`, for the benchmark: each frame's time and the bytes written
  // up to its end, the cells' included.
  ViewWrites(TerminalOutput& out, const TerminalRenderer& cells, bool synchronized,
             std::vector<std::pair<std::uint64_t, std::uint64_t>>* frame_ends)
      : out_(out), cells_(cells), synchronized_(synchronized), frame_ends_(frame_ends) {}

  void Frame(std::string& bytes, std::uint64_t time_ns) {
    if (synchronized_) {
      bytes.insert(0, control::kBeginSynchronized);
      bytes += control::kEndSynchronized;
    }
    Write(bytes, time_ns);
    ++frames_written_;
    if (frame_ends_) frame_ends_->emplace_back(time_ns, bytes_written_ + cells_.bytes_written());
  }
  void Write(std::string_view bytes, std::uint64_t time_ns) {
    out_.Write(bytes, time_ns);
    bytes_written_ += bytes.size();
  }

  std::uint64_t bytes_written() const { return bytes_written_; }
  std::uint64_t frames_written() const { return frames_written_; }

 private:
  TerminalOutput& out_;
  const TerminalRenderer& cells_;
  bool synchronized_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>>* frame_ends_;
  std::uint64_t bytes_written_ = 0;
  std::uint64_t frames_written_ = 0;
};

}  // namespace vif
