// Where the terminal front end's bytes go: the terminal itself, a recording,
// or both. Each write carries the machine time it belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/show_end.h"

namespace vif {

// Thrown by an output that can take no more (a recording whose file or
// pipe refuses a write): the show ends at once, and `message` says why.
struct OutputFailed : ShowEnd {
  explicit OutputFailed(std::string line) : ShowEnd(kExitBadUse, std::move(line)) {}
};

class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual void Write(std::string_view bytes, std::uint64_t time_ns) = 0;
};

// Sends every write to several outputs, in order.
class TeeOutput : public TerminalOutput {
 public:
  void Add(TerminalOutput* out) { outs_.push_back(out); }
  void Write(std::string_view bytes, std::uint64_t time_ns) override {
    for (TerminalOutput* o : outs_) o->Write(bytes, time_ns);
  }

 private:
  std::vector<TerminalOutput*> outs_;
};

}  // namespace vif
