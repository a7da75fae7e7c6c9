// Loaded into a program under measurement (LD_PRELOAD): notes when each of
// its write() and writev() calls to one file returned, CLOCK_MONOTONIC, and
// how many bytes had gone to it by then, and at exit leaves the list in a
// file. Set VIF_WRITE_TIMES to the file's path; VIF_WRITE_TIMES_FD names a
// descriptor of the file (1 if unset). The file is what that descriptor
// refers to, not the number: the program writes some of its bytes (the
// start-up questions, the hand-back) through a description of its own of
// the terminal, opened apart so that it need not block. With the terminal's own read times this tells
// how long the pseudo-terminal took to deliver what the program wrote, apart
// from how late the program wrote it.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Written {
  std::uint64_t end;
  std::uint64_t time_ns;
};
constexpr int kMaxWrites = 1 << 16;
Written g_written[kMaxWrites];
int g_count = 0;
std::uint64_t g_total = 0;

int WatchedFd() {
  static const int fd = [] {
    const char* v = std::getenv("VIF_WRITE_TIMES_FD");
    return v ? std::atoi(v) : 1;
  }();
  return fd;
}

struct FileId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileId IdOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

bool Watched(int fd) {
  static const FileId watched = IdOf(WatchedFd());
  if (fd == WatchedFd()) return true;
  if (!watched.known) return false;
  const FileId id = IdOf(fd);
  return id.known && id.device == watched.device && id.inode == watched.inode;
}

void Note(int fd, ssize_t n) {
  if (n <= 0 || g_count == kMaxWrites || !Watched(fd)) return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  g_total += static_cast<std::uint64_t>(n);
  g_written[g_count++] = {g_total, static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
                                       static_cast<std::uint64_t>(ts.tv_nsec)};
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void LeaveList() {
  const char* path = std::getenv("VIF_WRITE_TIMES");
  if (!path) return;
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  for (int i = 0; i < g_count; ++i)
    std::fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(g_written[i].end),
                 static_cast<unsigned long long>(g_written[i].time_ns));
  std::fclose(f);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t n = real(fd, data, size);
  Note(fd, n);
  return n;
}

extern "C" ssize_t writev(int fd, const iovec* iov, int count) {
  static const auto real = Next<ssize_t (*)(int, const iovec*, int)>("writev");
  const ssize_t n = real(fd, iov, count);
  Note(fd, n);
  return n;
}
