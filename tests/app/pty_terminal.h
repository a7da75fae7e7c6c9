// The show played on a real pseudo-terminal, as a shell runs it: the test
// is the terminal on the master side; a small shell holds the slave side as
// its controlling terminal and runs the program in a process group of its
// own in the foreground, so the terminal sends it SIGTSTP for Ctrl-Z and
// SIGWINCH for a resize, and the shell reports when it stops and how it ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/options.h"
#include "app/play.h"

namespace vif::test {

// How the terminal answers the program's start-up questions.
enum class Answers {
  kAtOnce,   // cursor on row 1, colours, synchronized output, the fence
  kLate,     // the same, long after the program stopped waiting, the cursor report first on its own
  kNever,
};

struct PtyRun {
  Options options;
  int columns = 80;
  int rows = 50;
  std::uint32_t speedup = 8;  // the show's clock against the real one
  Answers answers = Answers::kAtOnce;
  // The terminal carries out the program's resize requests (CSI 8;R;C t), as
  // xterm does when its window ops are allowed.
  bool obeys_resize = false;
  // The terminal draws sixel pictures: its device attributes list 4, and the
  // window-size ioctl gives its text area in pixels, 10x20 a cell.
  bool sixel = false;
  // Runs in the program's process just before it plays (a file-size limit, say).
  std::function<void()> before_play;
};

class PtyTerminal {
 public:
  struct End {
    bool exited = false;
    int code = -1;    // exit code, if exited
    int signo = 0;    // the signal that killed it, if not
  };

  explicit PtyTerminal(PtyRun run) : run_(std::move(run)) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(run_.columns);
    ws.ws_row = static_cast<unsigned short>(run_.rows);
    if (run_.sixel) {
      ws.ws_xpixel = static_cast<unsigned short>(run_.columns * 10);
      ws.ws_ypixel = static_cast<unsigned short>(run_.rows * 20);
    }
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
    tcgetattr(slave_, &modes_before_);
    int report[2], err[2];
    if (pipe(report) != 0 || pipe(err) != 0) ADD_FAILURE() << "pipe";
    shell_ = fork();
    if (shell_ == 0) Shell(report[1], err[1]);  // never returns
    close(report[1]);
    close(err[1]);
    report_fd_ = report[0];
    err_fd_ = err[0];
    reader_ = std::thread([this] { Read(); });
    // The shell says which process runs the show.
    Event e;
    if (!NextEvent(e, 10'000) || e.kind != 'p') ADD_FAILURE() << "the shell did not start the program";
    program_ = e.value;
  }

  ~PtyTerminal() {
    if (!ended_) {
      if (program_ > 0) kill(program_, SIGKILL);
      WaitEnd(10'000);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (shell_ > 0) waitpid(shell_, nullptr, 0);
    for (int fd : {master_, slave_, report_fd_, err_fd_})
      if (fd >= 0) close(fd);
  }

  // Everything the program wrote to the terminal so far.
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::size_t OutputSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.size();
  }
  // Waits until `text` is in the output at or after `from`; false after `timeout_ms`.
  bool WaitFor(std::string_view text, std::size_t from = 0, int timeout_ms = 30'000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      return output_.size() > from && output_.find(text, from) != std::string::npos;
    });
  }
  // Waits until `text` shows up `count` times.
  bool WaitForCount(std::string_view text, int count, int timeout_ms = 30'000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return Count(output_, text) >= count; });
  }
  static int Count(const std::string& s, std::string_view text) {
    int n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
    return n;
  }

  void Type(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        ADD_FAILURE() << "typing into the terminal failed";
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);  // the terminal sends SIGWINCH to its foreground
  }
  void Signal(int signo) { kill(program_, signo); }
  // The terminal's size now, columns x rows.
  std::pair<int, int> Size() const {
    winsize ws{};
    ioctl(master_, TIOCGWINSZ, &ws);
    return {ws.ws_col, ws.ws_row};
  }

  // Until everything the program wrote is in Output(): nothing waits to be
  // read and nothing more has come for a while.
  void Settle() {
    for (int i = 0; i < 200; ++i) {
      const std::size_t before = OutputSize();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pollfd p{master_, POLLIN, 0};
      if (OutputSize() == before && poll(&p, 1, 0) == 0) return;
    }
  }

  // The shell saw the program stop; what it wrote before it stopped is in
  // the output.
  bool WaitStopped(int timeout_ms = 10'000) {
    Event e;
    while (NextEvent(e, timeout_ms)) {
      if (e.kind == 's') {
        Settle();
        return true;
      }
      if (e.kind == 'x' || e.kind == 'k') {  // ended instead: for WaitEnd
        PutBack(e);
        return false;
      }
    }
    return false;
  }
  // As fg does: the program goes on in the foreground.
  void Continue() { kill(program_, SIGCONT); }

  End WaitEnd(int timeout_ms = 60'000) {
    Event e;
    while (!ended_ && NextEvent(e, timeout_ms)) {
      if (e.kind == 'x') end_ = {true, e.value, 0}, ended_ = true;
      if (e.kind == 'k') end_ = {false, -1, e.value}, ended_ = true;
    }
    if (!ended_) {
      ADD_FAILURE() << "the program did not end";
      return end_;
    }
    Settle();
    // What it said on stderr is whole once it has ended.
    char buffer[4096];
    for (ssize_t n; (n = read(err_fd_, buffer, sizeof buffer)) > 0;) stderr_.append(buffer, static_cast<std::size_t>(n));
    return end_;
  }
  const std::string& Stderr() const { return stderr_; }

  termios Modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  const termios& ModesBefore() const { return modes_before_; }
  // As the shell sets them while it has the terminal.
  void SetModes(const termios& modes) const { tcsetattr(slave_, TCSANOW, &modes); }

 private:
  struct Event {
    char kind;  // p program started, s stopped, c continued, x exited, k killed by a signal
    int value;
  };

  [[noreturn]] void Shell(int report, int err) {
    // Nothing of the test's but the terminal and the two pipes: a pipe the
    // test holds open must close when the test closes it.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != slave_ && fd != report && fd != err) close(fd);
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      // Into the foreground, as a shell's child does before it runs the job.
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(slave_, getpid());
      sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      setenv("LC_ALL", "C.UTF-8", 1);
      if (run_.before_play) run_.before_play();
      PlayHooks hooks;
      hooks.clock_speedup = run_.speedup;
      const int code = PlayInTerminal(STDIN_FILENO, STDOUT_FILENO, run_.options, hooks);
      std::fflush(stderr);
      _exit(code);
    }
    setpgid(program, program);
    Report(report, 'p', program);
    for (;;) {
      int status = 0;
      if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
        if (errno == EINTR) continue;
        _exit(1);
      }
      if (WIFSTOPPED(status)) Report(report, 's', WSTOPSIG(status));
      if (WIFCONTINUED(status)) Report(report, 'c', 0);
      if (WIFEXITED(status)) {
        Report(report, 'x', WEXITSTATUS(status));
        _exit(0);
      }
      if (WIFSIGNALED(status)) {
        Report(report, 'k', WTERMSIG(status));
        _exit(0);
      }
    }
  }
  static void Report(int fd, char kind, int value) {
    const Event e{kind, value};
    (void)!write(fd, &e, sizeof e);
  }

  bool NextEvent(Event& e, int timeout_ms) {
    if (!put_back_.empty()) {
      e = put_back_.front();
      put_back_.pop_front();
      return true;
    }
    pollfd p{report_fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    return read(report_fd_, &e, sizeof e) == static_cast<ssize_t>(sizeof e);
  }
  void PutBack(const Event& e) { put_back_.push_front(e); }

  // The terminal's side: takes everything the program writes, and answers
  // its questions as run_.answers says.
  void Read() {
    bool answered = false;
    std::chrono::steady_clock::time_point asked{};
    char buffer[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      const int ready = poll(&p, 1, 10);
      if (ready > 0) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
          if (n < 0 && errno == EINTR) continue;
          if (ended_ || stop_) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the slave side is not open yet, or again
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        if (asked == std::chrono::steady_clock::time_point{} && output_.find("\x1b[c") != std::string::npos)
          asked = std::chrono::steady_clock::now();
        if (run_.obeys_resize) ObeyResizes();
        changed_.notify_all();
      }
      if (answered || asked == std::chrono::steady_clock::time_point{} || run_.answers == Answers::kNever) continue;
      const auto late = std::chrono::milliseconds(run_.answers == Answers::kLate ? 800 : 0);
      if (std::chrono::steady_clock::now() - asked < late) continue;
      answered = true;
      // Row 1, column 5: the same bytes as Ctrl-F3.
      const std::string cursor = run_.answers == Answers::kLate ? "\x1b[1;5R" : "\x1b[1;1R";
      Type(cursor);
      if (run_.answers == Answers::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Type(std::string("\x1b]10;rgb:cccc/cccc/cccc\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2026;2$y") +
           (run_.sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c"));
    }
  }

  // Carries out the resize requests that have come whole since the last look.
  void ObeyResizes() {
    for (std::size_t at; (at = output_.find("\x1b[8;", resize_scanned_)) != std::string::npos;) {
      const std::size_t end = output_.find('t', at);
      if (end == std::string::npos) return;  // the rest is still to come
      resize_scanned_ = end + 1;
      int rows = 0, columns = 0;
      if (std::sscanf(output_.c_str() + at, "\x1b[8;%d;%dt", &rows, &columns) == 2) Resize(columns, rows);
    }
    resize_scanned_ = std::max(resize_scanned_, output_.size() > 8 ? output_.size() - 8 : 0);
  }

  PtyRun run_;
  std::size_t resize_scanned_ = 0;
  int master_ = -1, slave_ = -1;
  int report_fd_ = -1, err_fd_ = -1;
  pid_t shell_ = -1, program_ = -1;
  termios modes_before_{};
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  std::string stderr_;
  std::deque<Event> put_back_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  End end_;
};

inline bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The last position of `what` in `s`, or -1.
inline long Last(const std::string& s, std::string_view what) {
  const std::size_t at = s.rfind(what);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

// What the terminal was told, read back at the end: no mode left on, the
// cursor shown, colours and palette back to the terminal's own. Empty if
// so; else what is wrong.
inline std::string WhatWasNotHandedBack(const std::string& out) {
  std::string wrong;
  if (Last(out, "\x1b[?25l") > Last(out, "\x1b[?25h")) wrong += "the cursor is left hidden; ";
  if (Last(out, "\x1b[?2026h") > Last(out, "\x1b[?2026l")) wrong += "synchronized output is left on; ";
  // The last colour set, then an SGR 0 after it.
  const long colour = std::max({Last(out, "38;2;"), Last(out, "48;2;"), Last(out, "38;5;"), Last(out, "48;5;")});
  if (colour > Last(out, "\x1b[0m")) wrong += "colours are left set; ";
  // The terminal's own colours, lowered by the fade, reset after the last change.
  const long palette = std::max({Last(out, "\x1b]10;rgb:"), Last(out, "\x1b]11;rgb:"), Last(out, "\x1b]4;")});
  for (std::string_view reset : {"\x1b]104", "\x1b]110", "\x1b]111"})
    if (palette > Last(out, reset)) wrong += "the palette is left changed; ";
  return wrong;
}

// An asciicast v2 output event, whole: [seconds, "o", "JSON string"].
inline bool WholeEvent(std::string_view l) {
  std::size_t i = 0;
  auto digits = [&](std::size_t at_least, std::size_t exactly = 0) {
    const std::size_t from = i;
    while (i < l.size() && l[i] >= '0' && l[i] <= '9') ++i;
    return exactly ? i - from == exactly : i - from >= at_least;
  };
  auto literal = [&](std::string_view t) {
    if (l.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  };
  if (!literal("[") || !digits(1) || !literal(".") || !digits(0, 6) || !literal(", \"o\", \"")) return false;
  while (i < l.size() && l[i] != '"') {
    const auto c = static_cast<unsigned char>(l[i]);
    if (c < 0x20) return false;
    if (c == '\\') {
      if (++i >= l.size()) return false;
      if (l[i] == 'u') {
        for (int k = 0; k < 4; ++k)
          if (++i >= l.size() || !std::isxdigit(static_cast<unsigned char>(l[i]))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(l[i]) == std::string_view::npos) {
        return false;
      }
    }
    ++i;
  }
  return l.substr(i) == "\"]";
}

// asciicast v2, line by line: a header object, then whole output events.
// Empty if so; else the first line that is not.
inline std::string WhatIsWrongWithTheRecording(const std::string& text) {
  if (text.empty()) return "the recording is empty";
  if (text.back() != '\n') return "the last line is cut short";
  std::size_t start = 0;
  int line = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view l = std::string_view(text).substr(start, end - start);
    const bool whole = line == 0 ? l.substr(0, 24) == "{\"version\": 2, \"width\": " && l.substr(l.size() - 2) == "}}"
                                 : WholeEvent(l);
    if (!whole) return "line " + std::to_string(line + 1) + " is not whole: " + std::string(l.substr(0, 80));
    start = end + 1;
    ++line;
  }
  return "";
}

}  // namespace vif::test
