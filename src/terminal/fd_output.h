// Terminal bytes to a file descriptor: the terminal itself, or a pipe.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/terminal_output.h"

namespace vif {

class FdOutput : public TerminalOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}

  // One write() for the whole frame, so the terminal sees it at once; the
  // rest is written after a signal or a short write, waiting for room if the
  // descriptor is non-blocking. Once the descriptor fails (the terminal went
  // away), later writes are dropped.
  void Write(std::string_view bytes, std::uint64_t time_ns) override;

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }  // errno of the failed write, 0 if none

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace vif
