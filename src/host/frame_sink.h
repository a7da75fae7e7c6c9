// Something that shows frames: the terminal, the recorder, a test's probe.
#pragma once

#include <cstdint>

#include "display/frame.h"

namespace vif {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Show(const Frame& frame) = 0;
  virtual void Beep(std::uint64_t /*time_ns*/) {}
};

}  // namespace vif
