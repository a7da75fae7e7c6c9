#include "terminal/fd_output.h"

#include <poll.h>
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
}

}  // namespace vif
