// An animation of the screen being written to a file: pictures, each with
// the moment of the show it appears at.
#pragma once

#include <cstdint>
#include <string>

#include "render/picture.h"

namespace vif {

class AnimationWriter {
 public:
  virtual ~AnimationWriter() = default;
  // `picture` is on the screen from `time_ns` on. Times never go back; a
  // picture equal to the one shown adds nothing.
  virtual void Add(const Picture& picture, std::uint64_t time_ns) = 0;
  // The animation ends at `end_ns`: the last picture lasts until then, the
  // file is completed and renamed to its name. False on any failure, with
  // error() saying why in one line; the file is then not left behind.
  virtual bool Finish(std::uint64_t end_ns) = 0;
  virtual std::string error() const = 0;
};

}  // namespace vif
