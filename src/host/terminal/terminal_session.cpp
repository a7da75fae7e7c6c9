#include "host/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/terminal/terminal_replies.h"

namespace vif {

namespace {

// How long a terminal gets to carry out a resize request, and to answer the
// questions of one round.
constexpr int kResizeWaitMs = 500;
constexpr int kResizePollMs = 10;
constexpr int kQueryWaitMs = 300;
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// What a signal handler needs to hand the terminal back. Signal handlers
// reach it only here, so it lives outside any object; one session owns it
// at a time, and changes it only with the signals blocked.
struct HandBack {
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  const char* bytes = nullptr;
  std::size_t length = 0;
};
HandBack g_hand_back;
volatile std::sig_atomic_t g_hand_back_armed = 0;

// Writes everything, as far as the terminal takes it; async-signal-safe.
void WriteAll(int fd, const char* data, std::size_t length) {
  int stalls = 0;
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 100) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    return;  // the terminal is gone: nothing more to be done for it
  }
}

void WriteAll(int fd, std::string_view bytes) { WriteAll(fd, bytes.data(), bytes.size()); }

extern "C" void HandBackAndExit(int signo) {
  if (g_hand_back_armed) {
    WriteAll(g_hand_back.out_fd, g_hand_back.bytes, g_hand_back.length);
    tcsetattr(g_hand_back.in_fd, TCSANOW, &g_hand_back.saved);
  }
  _exit(128 + signo);
}

// Keeps the hand-back signals off while the session changes what they see.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(const int (&signals)[3]) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

std::uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
}

bool WindowSize(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open(int in_fd, int out_fd, std::string& error) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    error = "standard input and output must be a terminal (run it in a terminal, or use --headless)";
    return nullptr;
  }
  if (g_hand_back_armed) {
    error = "the terminal is taken over already; hand it back before taking it again";
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  session->in_fd_ = in_fd;
  session->out_fd_ = out_fd;
  if (tcgetattr(in_fd, &session->saved_) != 0) {
    error = std::string("cannot read the terminal's modes (") + std::strerror(errno) + "); run it in a terminal";
    session->restored_ = true;
    return nullptr;
  }

  // Raw: every byte as it is typed, nothing echoed, no signals from Ctrl-C
  // (it reaches the machine as Ctrl-Break), no output processing. Reads
  // return at once with what there is.
  termios raw = session->saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  SignalsBlocked blocked(kSignals);
  g_hand_back = HandBack{in_fd, out_fd, session->saved_, nullptr, 0};
  g_hand_back_armed = 1;
  struct sigaction action {};
  action.sa_handler = HandBackAndExit;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &session->previous_[i]);
  if (tcsetattr(in_fd, TCSANOW, &raw) != 0) {
    error = std::string("cannot set the terminal's modes (") + std::strerror(errno) + "); run it in a terminal";
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &session->previous_[i], nullptr);
    g_hand_back_armed = 0;
    session->restored_ = true;
    return nullptr;
  }
  return session;
}

TerminalSession::~TerminalSession() { Restore(); }

bool TerminalSession::EnsureSize(int columns, int rows, std::string& error) {
  int have_columns = 0, have_rows = 0;
  // A terminal that does not know its size (a serial line says 0x0) cannot
  // be checked; take it at its user's word.
  if (!WindowSize(out_fd_, have_columns, have_rows)) return true;
  if (have_columns >= columns && have_rows >= rows) return true;

  // Ask for the size with the window-manipulation request; many terminals
  // ignore it, so look again for a moment before giving up.
  const std::string request = "\x1B[8;" + std::to_string(std::max(rows, have_rows)) + ";" +
                              std::to_string(std::max(columns, have_columns)) + "t";
  WriteAll(out_fd_, request);
  const std::uint64_t give_up_ms = MonotonicMs() + kResizeWaitMs;
  while (MonotonicMs() < give_up_ms) {
    poll(nullptr, 0, kResizePollMs);
    if (WindowSize(out_fd_, have_columns, have_rows) && have_columns >= columns && have_rows >= rows) return true;
  }
  error = "the terminal is " + std::to_string(have_columns) + "x" + std::to_string(have_rows) +
          "; the show needs at least " + std::to_string(columns) + "x" + std::to_string(rows) +
          " (make the window larger)";
  return false;
}

TerminalInfo TerminalSession::Query() {
  TerminalInfo known;
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  known.term = term ? term : "";
  known.depth = ColourDepthFor(known.term, colorterm ? colorterm : "");
  known.erases_in_colour = ErasesInColour(known.term, std::getenv("TMUX") != nullptr);
  WindowSize(out_fd_, known.columns, known.rows);

  WriteAll(out_fd_, TerminalQueries(known.term));
  TerminalInfo info = known;
  std::string replies;
  const std::uint64_t give_up_ms = MonotonicMs() + kQueryWaitMs;
  for (;;) {
    const std::uint64_t now = MonotonicMs();
    if (now >= give_up_ms || replies.size() >= kMaxReplyBytes) break;
    pollfd p{in_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(give_up_ms - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[1024];
    const ssize_t n = read(in_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    replies.append(buffer, static_cast<std::size_t>(n));
    // The whole round is read again each time: a reply may come in pieces.
    info = known;
    if (ParseTerminalReplies(replies, info)) break;
  }
  // What was typed while the terminal answered is kept for the show.
  TerminalInfo again = known;
  ParseTerminalReplies(replies, again, &typed_);
  return info;
}

std::string TerminalSession::TakeTypedInput() { return std::exchange(typed_, {}); }

void TerminalSession::SetRestoreBytes(const std::string& bytes) {
  auto copy = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  SignalsBlocked blocked(kSignals);
  restore_bytes_.swap(copy);
  restore_length_ = bytes.size();
  if (!restored_) {
    g_hand_back.bytes = restore_bytes_.get();
    g_hand_back.length = restore_length_;
  }
}

void TerminalSession::Restore() {
  if (restored_) return;
  SignalsBlocked blocked(kSignals);
  restored_ = true;
  WriteAll(out_fd_, restore_bytes_.get(), restore_length_);
  tcsetattr(in_fd_, TCSANOW, &saved_);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  g_hand_back_armed = 0;
  g_hand_back = HandBack{};
}

}  // namespace vif
