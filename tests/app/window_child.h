// vif-intro run as a child on a display, for the window's tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"

namespace vif::test {

// vif-intro run as a child, its stderr kept in a file.
class Child {
 public:
  // In `cwd`, when one is given; `before`: run in the child just before the
  // program starts (a file-size limit, say).
  Child(const std::vector<std::string>& args, const std::optional<std::string>& display, const std::string& cwd = {},
        const std::function<void()>& before = {}) {
    char name[] = "/tmp/vif-window-test-XXXXXX";
    err_fd_ = mkstemp(name);
    unlink(name);
    pid_ = fork();
    if (pid_ == 0) {
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(125);
      dup2(err_fd_, STDERR_FILENO);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      // Under the sanitizers the display libraries (GL above all) leave
      // allocations behind at exit that are not this program's to free.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      if (display) setenv("DISPLAY", display->c_str(), 1);
      else unsetenv("DISPLAY");
      std::vector<char*> argv;
      static std::string program = VIF_INTRO_PROGRAM;
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (before) before();
      execv(program.c_str(), argv.data());
      _exit(126);
    }
  }
  ~Child() {
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(err_fd_);
  }

  pid_t pid() const { return pid_; }
  bool Running() {
    Reap(WNOHANG);
    return !status_;
  }
  // The exit code once it has ended within `limit` (minus the signal's
  // number if a signal killed it), or nothing.
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!status_) return std::nullopt;
    if (WIFSIGNALED(*status_)) return -WTERMSIG(*status_);
    return WEXITSTATUS(*status_);
  }
  // How it stands, for a failure message.
  std::string State() {
    if (Running()) return "still running";
    if (WIFSIGNALED(*status_)) return "killed by signal " + std::to_string(WTERMSIG(*status_));
    return "ended with exit code " + std::to_string(WEXITSTATUS(*status_)) + ", stderr: " + Stderr();
  }
  std::string Stderr() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(err_fd_, buf, sizeof buf, at)) > 0; at += n) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

 private:
  void Reap(int flags) {
    if (status_) return;
    int status = 0;
    if (waitpid(pid_, &status, flags) == pid_) status_ = status;
  }
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::optional<int> status_;
};

}  // namespace vif::test
