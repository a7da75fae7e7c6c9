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
  virtual void Show(const Frame& frame) = 0;
  virtual void Beep(std::uint64_t /*time_ns*/) {}
};

// The one place a host hands its frames to: every sink gets every frame, in
// the order they were added. It keeps the last frame, so a front end that
// lost its screen (a resize, a return from suspend) can be shown it again.
class FrameFanOut : public FrameSink {
 public:
  void Add(FrameSink* sink) { sinks_.push_back(sink); }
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
