// The ways a show can end before the show itself ends it: the input went
// (a terminal hung up, a window closed), an output refused a write, a key
// script ran out while the show waited for a key. Each is a ShowEnd, which
// knows the program's exit code and the one line that says why, so the
// runner, and main for whatever escapes a run, turn every one of them into
// the same exit the same way.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vif {

// The program's exit codes.
constexpr int kExitShowEnded = 0;
constexpr int kExitUnexpected = 1;
constexpr int kExitBadUse = 2;
// The terminal or the window was closed under the show: as a program ends
// when its terminal hangs up, by SIGHUP (128 + 1).
constexpr int kExitHungUp = 129;
constexpr int kExitWindowClosed = kExitHungUp;
// Ctrl-Break before the tall screen: DOS's exit code of a broken program.
constexpr int kExitCtrlBreak = 255;

class ShowEnd : public std::exception {
 public:
  ShowEnd(int exit_code, std::string line) : exit_code_(exit_code), line_(std::move(line)) {}
  int exit_code() const noexcept { return exit_code_; }
  // What to say on stderr, without the program's name; empty: nothing.
  const std::string& line() const noexcept { return line_; }
  const char* what() const noexcept override { return line_.c_str(); }

 private:
  int exit_code_;
  std::string line_;
};

}  // namespace vif
