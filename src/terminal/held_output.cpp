#include "terminal/held_output.h"

namespace vif {

void HeldOutput::Write(std::string_view bytes, std::uint64_t time_ns) {
  if (!holding_) {
    out_.Write(bytes, time_ns);
    return;
  }
  bytes_.append(bytes);
  pieces_.push_back({bytes_.size(), time_ns});
}

void HeldOutput::Release() {
  holding_ = false;
  // Taken out first: a write that throws (a recording that can take no
  // more) leaves nothing held to be written twice.
  std::string bytes = std::move(bytes_);
  std::vector<Piece> pieces = std::move(pieces_);
  bytes_.clear();
  pieces_.clear();
  std::size_t begin = 0;
  for (const Piece& p : pieces) {
    out_.Write(std::string_view(bytes).substr(begin, p.end - begin), p.time_ns);
    begin = p.end;
  }
}

void DrawnAhead::Ready(const Frame& frame) {
  held_.Hold();
  ready_ = true;
  try {
    drawer_.Show(frame);
  } catch (...) {
    ready_ = false;
    held_.Release();
    throw;
  }
}

void DrawnAhead::Show(const Frame& frame) {
  if (ready_) {
    ready_ = false;
    held_.Release();
  } else {
    drawer_.Show(frame);
  }
}

}  // namespace vif
