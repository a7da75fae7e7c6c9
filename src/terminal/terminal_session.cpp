#include "terminal/terminal_session.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/signal_watch.h"
#include "terminal/questions/startup_questions.h"
#include "terminal/questions/terminal_setting.h"

namespace vif {

namespace {

// How long a terminal gets to carry out a resize request, and to answer the
// questions of one round.
constexpr int kResizeWaitMs = 500;
constexpr int kResizePollMs = 10;
constexpr int kQueryWaitMs = 300;
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

class RealSessionClock : public SessionClock {
 public:
  std::uint64_t NowMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
  }
  int Wait(int fd, int timeout_ms) override {
    if (fd < 0) return poll(nullptr, 0, timeout_ms);
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms);
  }
};

void WriteAll(int fd, std::string_view bytes) { vif::WriteAll(fd, bytes.data(), bytes.size()); }

// The text area in pixels, where the terminal fills in the ioctl's pixel
// fields (0 where it does not).
PixelSize WindowPixels(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_xpixel, ws.ws_ypixel};
}

bool WindowSize(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

// Whether this process may use the terminal now: a job in the background
// that touches it is stopped by the terminal (SIGTTIN, SIGTTOU). A terminal
// that is not the controlling one has no foreground at all.
bool InForeground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

// SIGTTOU held back: a job in the background may then still put the modes
// back (POSIX lets a process that blocks SIGTTOU do so), which every way out
// must do.
class TtouHeld {
 public:
  TtouHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~TtouHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TtouHeld(const TtouHeld&) = delete;
  TtouHeld& operator=(const TtouHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::string TerminalRefusal() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb")
    return "TERM=dumb places no text and has no colours; use another terminal";
  // The character set is the locale's; the program's own stays "C".
  const char* was = setlocale(LC_CTYPE, nullptr);
  const std::string previous = was ? was : "C";
  setlocale(LC_CTYPE, "");
  const std::string charset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, previous.c_str());
  if (charset != "UTF-8")
    return "characters are " + charset + " here, not UTF-8: set LANG=C.UTF-8";
  return {};
}

std::string TooSmallLine(int need_columns, int need_rows, int have_columns, int have_rows, int width,
                         bool offer_window) {
  const std::string need = std::to_string(need_columns) + "x" + std::to_string(need_rows);
  const std::string have = std::to_string(have_columns) + "x" + std::to_string(have_rows);
  // The way out: a larger terminal, or the window where one could open.
  const std::string ways = offer_window ? ": enlarge the terminal or use --window" : ": enlarge the terminal";
  const std::string way = offer_window ? ": enlarge it or use --window" : ": enlarge it";
  const std::string candidates[] = {
      "the show needs " + need + ", not " + have + ways,
      "the show needs " + need + ", not " + have + way,
      "the show needs " + need + ", not " + have,
      "needs " + need + ", not " + have,
      "needs " + need,
  };
  for (const std::string& c : candidates)
    if (static_cast<int>(c.size()) <= width) return c;
  return candidates[std::size(candidates) - 1].substr(0, static_cast<std::size_t>(std::max(width, 0)));
}

std::unique_ptr<TerminalSession> TerminalSession::Open(int in_fd, int out_fd, std::string& error,
                                                       SessionClock* clock) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    error = "standard input and output must be a terminal (run it in a terminal, or use --headless)";
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  session->restored_ = true;  // nothing to hand back until the modes are changed
  session->in_fd_ = in_fd;
  session->out_fd_ = out_fd;
  if (clock == nullptr) {
    session->own_clock_ = std::make_unique<RealSessionClock>();
    clock = session->own_clock_.get();
  }
  session->clock_ = clock;
  if (tcgetattr(in_fd, &session->saved_) != 0) {
    error = std::string("cannot read the terminal's modes (") + std::strerror(errno) + "); run it in a terminal";
    return nullptr;
  }
  session->signals_ = SignalWatch::Install(true);
  if (!session->signals_) {
    error = "the terminal is taken over already; hand it back before taking it again";
    return nullptr;
  }

  // Raw: every byte as it is typed, nothing echoed, no output processing;
  // reads return at once with what there is. The terminal keeps one signal
  // key, its suspend key (Ctrl-Z), so that the shell's job control works;
  // Ctrl-C and Ctrl-\ arrive as keys (Ctrl-C is the PC's Ctrl-Break), and
  // keys typed before a Ctrl-Z are not flushed.
  termios raw = session->saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  session->raw_ = raw;

  session->signals_->SetHandBack(in_fd, out_fd, session->saved_, nullptr, 0);
  if (tcsetattr(in_fd, TCSANOW, &raw) != 0) {
    error = std::string("cannot set the terminal's modes (") + std::strerror(errno) + "); run it in a terminal";
    session->signals_.reset();
    return nullptr;
  }
  session->restored_ = false;
  return session;
}

TerminalSession::~TerminalSession() { Restore(); }

bool TerminalSession::Size(int& columns, int& rows) const { return WindowSize(out_fd_, columns, rows); }

PixelSize TerminalSession::TextAreaPixels() const { return WindowPixels(out_fd_); }

std::string TerminalSession::AskToGrow(int columns, int rows, int have_columns, int have_rows) {
  const std::string request = "\x1B[8;" + std::to_string(std::max(rows, have_rows)) + ";" +
                              std::to_string(std::max(columns, have_columns)) + "t";
  WriteAll(out_fd_, request);
  grown_from_ = {have_columns, have_rows};
  // What to ask for at the end: the size the terminal had.
  return "\x1B[8;" + std::to_string(have_rows) + ";" + std::to_string(have_columns) + "t";
}

void TerminalSession::AskToGrow(int columns, int rows) {
  int have_columns = 0, have_rows = 0;
  if (!WindowSize(out_fd_, have_columns, have_rows)) return;
  if (have_columns >= columns && have_rows >= rows) return;
  grow_back_ = AskToGrow(columns, rows, have_columns, have_rows);
}

void TerminalSession::NoteSize(int columns, int rows) {
  // It grows on the request, whether or not to the size asked; a terminal
  // made larger by hand meanwhile is asked back too, as no one can tell.
  if (!size_back_.empty() || grow_back_.empty()) return;
  if (columns == grown_from_.columns && rows == grown_from_.rows) return;
  size_back_ = grow_back_;
  ArmHandBack();
}

bool TerminalSession::EnsureSize(int columns, int rows, std::string& error, bool offer_window) {
  int have_columns = 0, have_rows = 0;
  // A terminal that does not know its size (a serial line says 0x0) cannot
  // be checked; take it at its user's word.
  if (!WindowSize(out_fd_, have_columns, have_rows)) return true;
  if (have_columns >= columns && have_rows >= rows) return true;

  // Ask for the size with the window-manipulation request; many terminals
  // ignore it, so look again for a moment before giving up.
  grow_back_ = AskToGrow(columns, rows, have_columns, have_rows);
  const std::uint64_t give_up_ms = clock_->NowMs() + kResizeWaitMs;
  while (clock_->NowMs() < give_up_ms) {
    clock_->Wait(-1, kResizePollMs);
    int now_columns = 0, now_rows = 0;
    if (!WindowSize(out_fd_, now_columns, now_rows)) continue;
    NoteSize(now_columns, now_rows);
    if (now_columns >= columns && now_rows >= rows) return true;
  }
  WindowSize(out_fd_, have_columns, have_rows);
  constexpr int kLineWidth = 80;
  constexpr std::string_view kProgram = "vif-intro: ";  // the line's start, as it is printed
  error = TooSmallLine(columns, rows, have_columns, have_rows, kLineWidth - static_cast<int>(kProgram.size()),
                       offer_window);
  return false;
}

TerminalInfo TerminalSession::Query(TerminalView wanted, const TerminalSetting& setting) {
  TerminalInfo info;
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  info.term = term ? term : "";
  info.depth = ColourDepthFor(info.term, colorterm ? colorterm : "");
  info.erases_in_colour = ErasesInColour(info.term, std::getenv("TMUX") != nullptr);
  WindowSize(out_fd_, info.columns, info.rows);
  info.pictures.text_area = WindowPixels(out_fd_);

  StartupQuestions questions(wanted, setting, std::move(info));
  for (std::string round = questions.NextRound(); !round.empty(); round = questions.NextRound())
    replies_outstanding_ = !AskRound(round, questions);
  return questions.info();
}

bool TerminalSession::AskRound(std::string_view round, StartupQuestions& questions) {
  WriteAll(out_fd_, round);
  std::string replies;
  const std::uint64_t give_up_ms = clock_->NowMs() + kQueryWaitMs;
  for (;;) {
    const std::uint64_t now = clock_->NowMs();
    if (now >= give_up_ms || replies.size() >= kMaxReplyBytes) break;
    const int ready = clock_->Wait(in_fd_, static_cast<int>(give_up_ms - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;  // the clock says whether the time is up
    char buffer[1024];
    const ssize_t n = read(in_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    replies.append(buffer, static_cast<std::size_t>(n));
    if (questions.Read(replies)) break;
  }
  // What was typed while the terminal answered is kept for the show.
  return questions.Read(replies, &typed_);
}

std::string TerminalSession::TakeTypedInput() { return std::exchange(typed_, {}); }

void TerminalSession::SetRestoreBytes(const std::string& bytes) {
  auto copy = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  restore_bytes_.swap(copy);
  restore_length_ = bytes.size();
  ArmHandBack();
}

void TerminalSession::ArmHandBack() {
  const std::size_t length = restore_length_ + size_back_.size();
  auto bytes = std::make_unique<char[]>(length + 1);
  if (restore_length_ > 0) std::memcpy(bytes.get(), restore_bytes_.get(), restore_length_);
  std::memcpy(bytes.get() + restore_length_, size_back_.data(), size_back_.size());
  // The handler must never see the old bytes freed: point it at the new
  // ones first. Handed back (stopped, or ended), there is nothing to arm.
  if (!restored_ && signals_) signals_->SetHandBack(in_fd_, out_fd_, saved_, bytes.get(), length);
  ending_bytes_.swap(bytes);
}

void TerminalSession::HandBack() {
  TtouHeld held;
  WriteAll(out_fd_, std::string_view(restore_bytes_.get(), restore_length_));
  tcsetattr(in_fd_, TCSANOW, &saved_);
}

void TerminalSession::Restore(RestoreBytes bytes) {
  if (restored_) return;
  signals_->ClearHandBack();
  restored_ = true;
  TtouHeld held;
  if (bytes == RestoreBytes::kWrite) WriteAll(out_fd_, std::string_view(restore_bytes_.get(), restore_length_));
  WriteAll(out_fd_, size_back_);
  tcsetattr(in_fd_, TCSANOW, &saved_);
  signals_.reset();
  // The kernel hands what was written on to the terminal's side in a worker
  // of its own; a program that goes straight on to tearing itself down can
  // keep that worker waiting for milliseconds (measured: the show's last
  // frame reached the terminal 1 to 3 ms later). It gets the processor
  // first, so the show's end is on screen at its moment.
  sched_yield();
}

bool TerminalSession::Suspend() {
  if (restored_) return false;
  // Handed back, the terminal is the shell's: a signal that ends the program
  // while it is stopped (kill %1) must not set the modes under the shell.
  signals_->ClearHandBack();
  HandBack();
  StopAsJobControlDoes(SIGTSTP);
  return TakeBack();
}

bool TerminalSession::TakeBack() {
  if (restored_) return false;
  // Continued in the background (bg): the shell has the terminal; wait in
  // the stopped state for fg, as a background job that reads does.
  if (!InForeground(in_fd_)) StopAsJobControlDoes(SIGTTOU);
  if (!InForeground(in_fd_)) return false;
  signals_->SetHandBack(in_fd_, out_fd_, saved_, ending_bytes_.get(), restore_length_ + size_back_.size());
  tcsetattr(in_fd_, TCSANOW, &raw_);
  return true;
}

}  // namespace vif
