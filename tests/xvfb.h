// An X server of a test's own: Xvfb on a display number it picks itself,
// 24-bit colour so a screenshot holds the exact pixels drawn; stopped with
// the object. The benchmark starts one the same way.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace vif::test {

class XvfbServer {
 public:
  // Null, with the reason in `why_not`, when Xvfb is not installed or does
  // not come up.
  static std::unique_ptr<XvfbServer> Start(std::string& why_not, const char* screen = "1280x1024x24") {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
      why_not = "no pipe for Xvfb";
      return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      why_not = "cannot fork Xvfb";
      return nullptr;
    }
    if (pid == 0) {
      // The write end stays open across exec: Xvfb writes its display number there.
      fcntl(ready[1], F_SETFD, 0);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::unique_ptr<XvfbServer> server(new XvfbServer(pid));
    std::string number;
    for (int waited_ms = 0; waited_ms < 20'000;) {
      pollfd p{ready[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        waited_ms += 100;
        continue;
      }
      char c;
      const ssize_t n = read(ready[0], &c, 1);
      if (n <= 0) break;
      if (c == '\n') {
        close(ready[0]);
        server->display_ = ":" + number;
        return server;
      }
      number.push_back(c);
    }
    close(ready[0]);
    why_not = "Xvfb is not installed or did not start (apt-get install xvfb)";
    return nullptr;
  }

  ~XvfbServer() {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  explicit XvfbServer(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace vif::test
