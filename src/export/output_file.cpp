#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vif {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

// The signals that end a process by default and that a user sends to stop an
// export: the temporary file goes with the process. (SIGKILL cannot be
// caught; what it leaves is a hidden ".name.XXXXXX" file, never the target.)
constexpr std::array<int, 5> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What the signal handler removes. A handler may use only what it can read
// without locks, so the names are kept in fixed arrays; at most a few
// exports run at once in one process (one in the program, a few in tests).
constexpr std::size_t kSlots = 4;
constexpr std::size_t kNameBytes = 4096;
char g_pending_names[kSlots][kNameBytes];
volatile std::sig_atomic_t g_pending_used[kSlots];
int g_live_files = 0;
struct sigaction g_previous_actions[kEndingSignals.size()];
struct sigaction g_previous_file_size_action;

extern "C" void RemovePendingAndDie(int signo) {
  for (std::size_t i = 0; i < kSlots; ++i)
    if (g_pending_used[i]) unlink(g_pending_names[i]);
  signal(signo, SIG_DFL);
  raise(signo);
}

// Keeps the handler from seeing a slot while it changes.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

bool Remember(const std::string& name) {
  if (name.size() >= kNameBytes) return false;
  EndingSignalsBlocked blocked;
  std::size_t slot = 0;
  while (slot < kSlots && g_pending_used[slot]) ++slot;
  if (slot == kSlots) return false;
  std::memcpy(g_pending_names[slot], name.c_str(), name.size() + 1);
  g_pending_used[slot] = 1;
  if (g_live_files++ == 0) {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
      sigaction(kEndingSignals[i], &action, &g_previous_actions[i]);
    // A write past the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, which
    // would end the process with the temporary file in place; ignored, the
    // write fails with EFBIG instead and the export says so.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &g_previous_file_size_action);
  }
  return true;
}

void Forget(const std::string& name) {
  EndingSignalsBlocked blocked;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (g_pending_used[i] && name == g_pending_names[i]) {
      g_pending_used[i] = 0;
      if (--g_live_files == 0) {
        for (std::size_t s = 0; s < kEndingSignals.size(); ++s)
          sigaction(kEndingSignals[s], &g_previous_actions[s], nullptr);
        sigaction(SIGXFSZ, &g_previous_file_size_action, nullptr);
      }
      return;
    }
  }
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest name the file system of `directory` takes, in bytes.
std::size_t LongestName(const std::string& directory) {
  const long name_max = pathconf(directory.c_str(), _PC_NAME_MAX);
  return name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
}

// The hidden temporary name for `base`: ".base.XXXXXX", with the name cut
// short (never inside a UTF-8 character) where the whole would be longer
// than `longest`: any name that can be written can be written this way.
std::string TemporaryName(const std::string& base, std::size_t longest) {
  constexpr std::size_t kAdded = 8;  // "." before, ".XXXXXX" after
  std::size_t keep = base.size();
  if (keep + kAdded > longest) {
    keep = longest > kAdded ? longest - kAdded : 0;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;  // a continuation byte
  }
  std::string name = ".";
  name.append(base, 0, keep);
  name += ".XXXXXX";
  return name;
}

// The permissions the file gets: those of the file it replaces, or for a new
// file what the umask leaves of 0666 (mkstemp makes it 0600). A replaced
// file's owner and group are kept where the process may; a group it cannot
// keep gets no more than others have, so no group that could not read the
// old file can read the new one. Set-ID and sticky bits are never carried
// over to a picture.
void SetMode(int fd, const struct stat* replaced) {
  if (replaced == nullptr) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  mode_t mode = replaced->st_mode & 0777;
  if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
    struct stat now {};
    if (fstat(fd, &now) != 0 || now.st_gid != replaced->st_gid) mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
  }
  fchmod(fd, mode);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = "cannot write '" + path + "': that names a directory, not a file";
    return nullptr;
  }
  // Through a symbolic link, the file it points at is replaced, not the link.
  std::string target = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool replaces = stat(target.c_str(), &st) == 0;
  if (replaces && !S_ISREG(st.st_mode)) {
    error = "cannot write " + path + ": it exists and is not a regular file";
    return nullptr;
  }
  // A name too long for the file system is refused now, not at the rename.
  const std::string directory = DirectoryOf(target);
  const std::string base = BaseOf(target);
  const std::size_t longest = LongestName(directory);
  if (base.size() > longest) {
    error = "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
    return nullptr;
  }
  std::string temporary = directory + "/" + TemporaryName(base, longest);
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  SetMode(fd, replaces ? &st : nullptr);
  if (!Remember(temporary)) {
    close(fd);
    unlink(temporary.c_str());
    error = "cannot write " + path + ": too many exports at once, or the name is too long";
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(target, temporary, fd));
}

OutputFile::OutputFile(std::string path, std::string temporary_path, int fd)
    : path_(std::move(path)),
      temporary_path_(std::move(temporary_path)),
      fd_(fd),
      buffer_(new char[kBufferBytes]) {}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  unlink(temporary_path_.c_str());
  Forget(temporary_path_);
}

std::string OutputFile::error() const {
  if (error_ == 0) return {};
  return "cannot write " + path_ + ": " + std::strerror(error_);
}

bool OutputFile::Write(const void* bytes, std::size_t size) {
  if (error_ != 0) return false;
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    if (buffered_ == kBufferBytes && !Flush()) return false;
    const std::size_t n = std::min(size, kBufferBytes - buffered_);
    std::memcpy(buffer_.get() + buffered_, p, n);
    buffered_ += n;
    p += n;
    size -= n;
  }
  return true;
}

bool OutputFile::Flush() {
  std::size_t done = 0;
  while (done < buffered_ && error_ == 0) {
    const ssize_t n = ::write(fd_, buffer_.get() + done, buffered_ - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error_ = n < 0 ? errno : EIO;
    }
  }
  buffered_ = 0;
  return error_ == 0;
}

bool OutputFile::Commit() {
  if (committed_ || fd_ < 0) return false;
  if (error_ == 0) Flush();
  if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
  if (close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && rename(temporary_path_.c_str(), path_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    Discard();
    return false;
  }
  committed_ = true;
  Forget(temporary_path_);
  return true;
}

}  // namespace vif
