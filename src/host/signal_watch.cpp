#include "host/signal_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <vector>

namespace vif {

namespace {

// Signals whose default action ends the process, sent from outside: the
// program hands the terminal back and exits with 128+N.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults: hand back, then on to the default action (a core dump).
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Raised by the program's own writes: the write's error says more.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
// Job control and the terminal's size.
constexpr int kAttentionSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH};

// What the handlers need. A signal handler reaches nothing else, so this is
// the process's one copy; it is changed only with every handled signal
// blocked, and one SignalWatch owns it at a time.
struct HandBackState {
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  const char* bytes = nullptr;
  std::size_t length = 0;
};
HandBackState g_hand_back;
volatile std::sig_atomic_t g_hand_back_armed = 0;
volatile std::sig_atomic_t g_whole_write_depth = 0;
volatile std::sig_atomic_t g_deferred_signo = 0;
int g_wake_write_fd = -1;
bool g_installed = false;
struct sigaction g_previous[_NSIG];  // the fault handlers pass on to these

// Lock-free atomics are safe to touch from a handler.
std::atomic<int> g_suspend{0};
std::atomic<int> g_resumed{0};
std::atomic<int> g_resized{0};
static_assert(std::atomic<int>::is_always_lock_free);


// Every signal a handler of ours may be running for, so that none of them
// interrupts another halfway.
sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  for (int s : kFaultSignals) sigaddset(&set, s);
  for (int s : kAttentionSignals) sigaddset(&set, s);
  return set;
}

// How long the hand-back may wait for a terminal that reads nothing (a
// suspended emulator, a frozen ssh link): then it gives up on the bytes, and
// the modes and the exit still happen.
constexpr int kHandBackLimitMs = 1000;

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A write to a terminal whose buffer is full sleeps until it is read, with
// every signal blocked in a handler: nothing would ever end it. So the
// hand-back writes through a description of its own of the same terminal,
// opened non-blocking: setting O_NONBLOCK on the one the program has would
// set it for the shell too, which shares it. -1 for anything but a
// terminal (only a terminal is reopened: a file would be written from its
// start) or where it cannot be opened.
int OpenNonBlockingTwin(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return -1;
  char path[32] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  for (unsigned n = static_cast<unsigned>(fd); count == 0 || n != 0; n /= 10)
    digits[count++] = static_cast<char>('0' + n % 10);
  char* at = path + 14;
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
  return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Writes as far as `fd` takes the bytes before `deadline_ms`.
void WriteUntil(int fd, const char* data, std::size_t length, std::int64_t deadline_ms) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const std::int64_t left_ms = deadline_ms - MonotonicMs();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left_ms > 0) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(left_ms));
      continue;
    }
    return;  // gone, or it read nothing in time: nothing more to be done for it
  }
}

// Pieces of bytes written to one file, all within one time limit.
struct Piece {
  const char* data;
  std::size_t length;
};
template <std::size_t N>
void WriteWithinLimit(int fd, const Piece (&pieces)[N]) {
  const std::int64_t deadline_ms = MonotonicMs() + kHandBackLimitMs;
  const int flags = fcntl(fd, F_GETFL);
  const int twin = flags >= 0 && (flags & O_NONBLOCK) == 0 ? OpenNonBlockingTwin(fd) : -1;
  for (const Piece& piece : pieces) WriteUntil(twin >= 0 ? twin : fd, piece.data, piece.length, deadline_ms);
  if (twin >= 0) close(twin);
}

void HandBack() {
  if (!g_hand_back_armed) return;
  // The string a cut frame left open is closed, so that the restore bytes
  // are read as themselves.
  const Piece pieces[] = {{kCloseCutString, sizeof kCloseCutString - 1}, {g_hand_back.bytes, g_hand_back.length}};
  WriteWithinLimit(g_hand_back.out_fd, pieces);
  tcsetattr(g_hand_back.in_fd, TCSANOW, &g_hand_back.saved);
}

extern "C" void OnEndingSignal(int signo) {
  if (g_whole_write_depth > 0) {  // a recording line is being written: after it
    // The first signal is the one that ended the program; later ones, while
    // it waits for the line, change nothing.
    if (g_deferred_signo == 0) g_deferred_signo = signo;
    return;
  }
  EndBySignal(signo);
}

extern "C" void OnFault(int signo, siginfo_t* info, void*) {
  HandBack();
  sigaction(signo, &g_previous[signo], nullptr);
  // A real fault happens again when the handler returns, and now takes its
  // old course; one that was sent (kill, raise, abort) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signo);
}

extern "C" void OnAttention(int signo) {
  const int saved_errno = errno;
  if (signo == SIGCONT) g_resumed.store(1);
  else if (signo == SIGWINCH) g_resized.store(1);
  else g_suspend.store(1);
  if (g_wake_write_fd >= 0) {
    const char byte = 1;
    (void)!write(g_wake_write_fd, &byte, 1);  // a full pipe wakes as well
  }
  errno = saved_errno;
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    const sigset_t set = HandledSignals();
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// The signals this watch took over, to give back.
std::vector<int> g_taken;

void TakeOver(int signo, void (*handler)(int), int flags) {
  struct sigaction current {};
  if (sigaction(signo, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;  // someone chose already
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = HandledSignals();
  action.sa_flags = flags;
  if (sigaction(signo, &action, &g_previous[signo]) == 0) g_taken.push_back(signo);
}

void TakeFault(int signo) {
  struct sigaction current {};
  if (sigaction(signo, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;  // a sanitizer's, say
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_mask = HandledSignals();
  action.sa_flags = SA_SIGINFO;
  if (sigaction(signo, &action, &g_previous[signo]) == 0) g_taken.push_back(signo);
}

}  // namespace

std::unique_ptr<SignalWatch> SignalWatch::Install(bool attention) {
  if (g_installed) return nullptr;
  std::unique_ptr<SignalWatch> watch(new SignalWatch());
  if (pipe2(watch->wake_fds_, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
  SignalsBlocked blocked;
  g_installed = true;
  g_taken.clear();
  g_hand_back_armed = 0;
  g_deferred_signo = 0;
  g_suspend.store(0);
  g_resumed.store(0);
  g_resized.store(0);
  g_wake_write_fd = watch->wake_fds_[1];
  // No SA_RESTART: a write blocked on a full pipe returns, so a signal that
  // waits for a recording line is not held up by a reader that stopped.
  for (int s : kEndingSignals) TakeOver(s, OnEndingSignal, 0);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) TakeOver(s, OnEndingSignal, 0);
  for (int s : kFaultSignals) TakeFault(s);
  for (int s : kWriteSignals) TakeOver(s, SIG_IGN, 0);
  if (attention)
    for (int s : kAttentionSignals) TakeOver(s, OnAttention, SA_RESTART);
  return watch;
}

SignalWatch::~SignalWatch() {
  {
    SignalsBlocked blocked;
    for (int s : g_taken) sigaction(s, &g_previous[s], nullptr);
    g_taken.clear();
    g_hand_back_armed = 0;
    g_hand_back = HandBackState{};
    g_wake_write_fd = -1;
    g_installed = false;
    // A note taken with the handlers gone would stay for the next watch.
    g_suspend.store(0);
    g_resumed.store(0);
    g_resized.store(0);
  }
  for (int fd : wake_fds_)
    if (fd >= 0) close(fd);
}

void SignalWatch::SetHandBack(int in_fd, int out_fd, const termios& saved, const char* bytes, std::size_t length) {
  SignalsBlocked blocked;
  g_hand_back = HandBackState{in_fd, out_fd, saved, bytes, length};
  g_hand_back_armed = 1;
}

void SignalWatch::ClearHandBack() {
  SignalsBlocked blocked;
  g_hand_back_armed = 0;
  g_hand_back = HandBackState{};
}

bool SignalWatch::pending() const { return g_suspend.load() || g_resumed.load() || g_resized.load(); }

SignalNotes SignalWatch::Take() {
  // The pipe first: a signal after this leaves its byte for the next wait.
  char drain[64];
  while (read(wake_fds_[0], drain, sizeof drain) > 0) {
  }
  SignalNotes notes;
  notes.suspend = g_suspend.exchange(0) != 0;
  notes.resumed = g_resumed.exchange(0) != 0;
  notes.resized = g_resized.exchange(0) != 0;
  return notes;
}

WholeWrite::WholeWrite() { g_whole_write_depth = g_whole_write_depth + 1; }

WholeWrite::~WholeWrite() {
  g_whole_write_depth = g_whole_write_depth - 1;
  if (g_whole_write_depth == 0 && g_deferred_signo != 0) EndBySignal(g_deferred_signo);
}

bool WholeWrite::EndPending() { return g_deferred_signo != 0; }

void EndBySignal(int signo) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);  // SIGTTOU too: the modes go back even from the background
  HandBack();
  _exit(128 + signo);
}

void StopAsJobControlDoes(int signo) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction previous {};
  sigaction(signo, &default_action, &previous);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signo);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &just_this, &mask);
  raise(signo);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(signo, &previous, nullptr);
}

void WriteAll(int fd, const char* data, std::size_t length) {
  const Piece pieces[] = {{data, length}};
  WriteWithinLimit(fd, pieces);
}

}  // namespace vif
