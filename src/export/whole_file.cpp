/*
 * Writes a file under a temporary name and renames it into place once its data is synced and
 * closed. Open, Write and Commit run in that order. A failed system call in them goes through
 * Fail, which words the error and discards the temporary file.
 */
#include "export/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vif {

WholeFile::~WholeFile() { Discard(); }

bool WholeFile::Fail(const std::string& what, int err, std::string& error) {
  error = "cannot " + what + " " + path_ + ": " + std::strerror(err);
  Discard();
  return false;
}

bool WholeFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  std::vector<char> name(path.begin(), path.end());
  const char kSuffix[] = ".part-XXXXXX";
  // The size counts the terminating zero, which mkostemp needs; it then replaces the six X's in
  // place.
  name.insert(name.end(), kSuffix, kSuffix + sizeof kSuffix);
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail("write", errno, error);
  temp_path_ = name.data();
  // mkstemp makes the file private; the finished file gets the mode any new
  // file gets here.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old one goes back at once. A mask of 022 gives
  // mode 0644.
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool WholeFile::Write(const void* data, std::size_t size, std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": not open";
    return false;
  }
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("write", errno, error);
    if (n == 0) return Fail("write", ENOSPC, error);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WholeFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": not open";
    return false;
  }
  if (fsync(fd_) != 0) return Fail("write", errno, error);
  const int fd = fd_;
  // Cleared before the close, so that a failure's Discard does not close the descriptor twice.
  fd_ = -1;
  if (close(fd) != 0) return Fail("write", errno, error);
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) return Fail("write", errno, error);
  temp_path_.clear();
  return true;
}

void WholeFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

}  // namespace vif
