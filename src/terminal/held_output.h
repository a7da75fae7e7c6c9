// A frame's bytes made ahead of its moment and written at it. Rasterising
// and encoding a whole new picture takes a millisecond or two, which would
// make the frame that late if it were done when the frame is due. On the
// real clock the host hands a frame over as soon as it is final (Ready) and
// again at its moment (Show): the front end draws it at Ready into a held
// output, and the bytes reach the terminal at Show, with nothing left to do
// but the write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_sink.h"
#include "terminal/terminal_output.h"

namespace vif {

// Passes every write on at once, except while held: then it keeps them, each
// with its own show time (a recording stamps them so), and Release writes
// them on in order, one write each as they came.
class HeldOutput : public TerminalOutput {
 public:
  explicit HeldOutput(TerminalOutput& out) : out_(out) {}

  void Write(std::string_view bytes, std::uint64_t time_ns) override;
  void Hold() { holding_ = true; }
  void Release();
  bool holding() const { return holding_; }

 private:
  struct Piece {
    std::size_t end;  // in bytes_
    std::uint64_t time_ns;
  };
  TerminalOutput& out_;
  bool holding_ = false;
  std::string bytes_;
  std::vector<Piece> pieces_;
};

// A terminal front end (`drawer`, which writes to `held`) whose frames are
// drawn at Ready and written at Show. A frame that was never made ready (the
// virtual clock) is drawn and written at Show. What the front end writes
// between the two (a blink turn, a redraw after a resize) follows the frame's
// bytes, in order.
class DrawnAhead : public FrameSink {
 public:
  DrawnAhead(FrameSink& drawer, HeldOutput& held) : drawer_(drawer), held_(held) {}

  void Ready(const Frame& frame) override;
  void Show(const Frame& frame) override;
  void Beep(std::uint64_t time_ns) override { drawer_.Beep(time_ns); }

 private:
  FrameSink& drawer_;
  HeldOutput& held_;
  bool ready_ = false;  // the frame Show puts out is drawn and held
};

}  // namespace vif
