#include "terminal/fd_output.h"

#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace vif {

void FdOutput::Write(std::string_view bytes, std::uint64_t /*time_ns*/) {
  if (error_ != 0) return;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd_, POLLOUT, 0};
      if (::poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
    }
    error_ = n < 0 ? errno : EIO;
    return;
  }
  // The kernel moves what was written to the terminal's side in a worker it
  // often wakes on this same processor, where it waits until the program
  // sleeps or its slice ends; a frame that is followed by more work (the
  // show's end, a new screen made right after its moment) would reach the
  // terminal that much later. The processor goes to the worker now.
  sched_yield();
}

}  // namespace vif
