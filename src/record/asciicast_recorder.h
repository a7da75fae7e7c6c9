// A recording of what the terminal front end writes, as an asciicast v2
// file: a header line, then one line per write with its time. Each line is
// written as it comes, so a recording cut short still plays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/terminal_output.h"

namespace vif {

class AsciicastRecorder : public TerminalOutput {
 public:
  // Creates the file at `path` for writing, without waiting: a pipe that no
  // program reads yet is refused rather than waited on. On failure returns
  // null and says in `error`, in one line, which file and why.
  static std::unique_ptr<AsciicastRecorder> Open(const std::string& path, std::string& error);
  // Open, then Start: the header is written at once, so only where SIGPIPE
  // and SIGXFSZ are set aside already (see SignalWatch); before that a
  // refused write ends the program without a word.
  static std::unique_ptr<AsciicastRecorder> Open(const std::string& path, int width, int height,
                                                 const std::string& term, std::string& error);
  ~AsciicastRecorder() override;
  AsciicastRecorder(const AsciicastRecorder&) = delete;
  AsciicastRecorder& operator=(const AsciicastRecorder&) = delete;

  // Writes the header: a terminal of `width` x `height` whose $TERM is
  // `term`. False if it cannot be written (error() says why).
  bool Start(int width, int height, const std::string& term);

  // One output event at `time_ns` from the start. The bytes are UTF-8; a
  // character cut at the end of a write is completed by the next one, and
  // bytes that are not UTF-8 are recorded as U+FFFD. Each line is written
  // whole, a signal that ends the program waiting for it. The first write
  // that fails throws OutputFailed (the show cannot be recorded to its end,
  // so it ends now); later events are dropped.
  void Write(std::string_view bytes, std::uint64_t time_ns) override;

  // False once a write to the file has failed.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  AsciicastRecorder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Writes line_; false (and error_ set) if the file takes no more.
  bool WriteLine();

  int fd_;
  std::string path_;
  std::string pending_;  // the first bytes of a character whose rest has not come yet
  std::string line_;
  std::string error_;
  std::uint64_t last_time_ns_ = 0;
};

}  // namespace vif
