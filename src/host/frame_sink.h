// Something that shows frames: the terminal, the recorder, a window, an
// export, a test's probe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/frame.h"

namespace vif {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // On the real clock a frame is final some time before its moment on the
  // show's timeline (a fade step's palette traffic puts it 2 ms after the
  // retrace edge, and the machine has moved on to its next wait long before
  // real time gets there). The host hands it over twice: Ready as soon as it
  // is final, Show at its moment. A sink that takes time to make what it
  // shows (rasterising, encoding) makes it in Ready and only puts it out in
  // Show, so that none of the making is added to the frame's lateness. On the
  // virtual clock, and for a sink that ignores Ready, Show does all of it.
  virtual void Ready(const Frame& /*frame*/) {}
  virtual void Show(const Frame& frame) = 0;
  virtual void Beep(std::uint64_t /*time_ns*/) {}
};

// The one place a host hands its frames to: every sink gets every frame, in
// the order they were added. It keeps the last frame, so a front end that
// lost its screen (a resize, a return from suspend) can be shown it again.
class FrameFanOut : public FrameSink {
 public:
  void Add(FrameSink* sink) { sinks_.push_back(sink); }
  // A ready frame is the last one already: what a front end draws again
  // from here on (a resize while the frame waits for its moment) is that one.
  void Ready(const Frame& frame) override {
    last_ = frame;
    for (FrameSink* s : sinks_) s->Ready(frame);
  }
  void Show(const Frame& frame) override {
    last_ = frame;
    for (FrameSink* s : sinks_) s->Show(frame);
  }
  void Beep(std::uint64_t time_ns) override {
    for (FrameSink* s : sinks_) s->Beep(time_ns);
  }
  const std::optional<Frame>& last() const { return last_; }

 private:
  std::vector<FrameSink*> sinks_;
  std::optional<Frame> last_;
};

}  // namespace vif
