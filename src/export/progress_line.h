// The line an export keeps up to date on a terminal's stderr while it works:
// "vif-intro: writing show.gif, 12.5 s of 31.2 s", rewritten in place with a
// carriage return and wiped when the export ends. Only for a terminal: a
// log file or a pipe gets nothing.
#pragma once

#include <cstdint>
#include <string>

namespace vif {

class ProgressLine {
 public:
  // Writes to `fd`, which must be a terminal; `total_ns` is how long the
  // show runs, 0 if not known (the line then shows the time done only).
  ProgressLine(int fd, std::string what, std::uint64_t total_ns) : fd_(fd), what_(std::move(what)), total_ns_(total_ns) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The export has reached `done_ns` of the show. Rewrites the line when the
  // shown tenth of a second changes.
  void Update(std::uint64_t done_ns);
  // Wipes the line, leaving the cursor where the line began.
  void Clear();

  // The text of the line for `done_ns`, without the carriage return.
  std::string Text(std::uint64_t done_ns) const;

 private:
  void WriteAll(const std::string& bytes);

  int fd_;
  std::string what_;
  std::uint64_t total_ns_;
  std::int64_t shown_tenths_ = -1;
  bool written_ = false;
};

}  // namespace vif
