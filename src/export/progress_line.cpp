#include "export/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vif {

namespace {

constexpr std::uint64_t kTenthNs = 100'000'000;

void AppendSeconds(std::string& out, std::uint64_t ns) {
  const std::uint64_t tenths = ns / kTenthNs;
  out += std::to_string(tenths / 10);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
  out += " s";
}

}  // namespace

std::string ProgressLine::Text(std::uint64_t done_ns) const {
  std::string text = "vif-intro: writing " + what_ + ", ";
  AppendSeconds(text, total_ns_ > 0 ? std::min(done_ns, total_ns_) : done_ns);
  if (total_ns_ > 0) {
    text += " of ";
    AppendSeconds(text, total_ns_);
  }
  return text;
}

void ProgressLine::Update(std::uint64_t done_ns) {
  const auto tenths = static_cast<std::int64_t>(done_ns / kTenthNs);
  if (tenths == shown_tenths_) return;
  shown_tenths_ = tenths;
  // Carriage return, the line, and erase to the end of the line: a shorter
  // line leaves nothing of the longer one before it.
  std::string line = "\r";
  line += Text(done_ns);
  line += "\x1b[K";
  WriteAll(line);
  written_ = true;
}

void ProgressLine::Clear() {
  if (!written_) return;
  WriteAll("\r\x1b[K");
  written_ = false;
}

void ProgressLine::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else return;  // the terminal went away: the export goes on without its line
  }
}

}  // namespace vif
