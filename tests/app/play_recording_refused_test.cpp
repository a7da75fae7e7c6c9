// A recording that refuses its very first bytes, the header: a pipe whose
// reader has gone, a file-size limit smaller than the header. Such a write
// raises SIGPIPE or SIGXFSZ, which end a program that has not set them
// aside without a word; the run must end as it does when the recording is
// refused later in the show, with 2 and one line that names the file, and
// leave no part of a line in it. vif-intro runs as a child, headless and in
// a window.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "export/export_files.h"
#include "host/show_end.h"
#include "play_files.h"
#include "window_child.h"
#include "xvfb.h"

namespace vif::test {
namespace {

using namespace std::chrono_literals;

enum class Run { kHeadless, kWindow };
enum class Refusal { kReaderGone, kSizeLimit };

struct Case {
  Run run;
  Refusal refusal;
};

std::string Name(const Case& c) {
  return std::string(c.run == Run::kHeadless ? "Headless" : "Window") +
         (c.refusal == Refusal::kReaderGone ? "IntoAPipeWhoseReaderHasGone" : "UnderAFileSizeLimitBelowTheHeader");
}

class RecordingRefusedAtItsHeader : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (GetParam().run == Run::kHeadless) return;
    if (!VIF_HAVE_SDL2) GTEST_SKIP() << "built without SDL2: no window";
    std::string why_not;
    server_ = XvfbServer::Start(why_not);
    if (!server_) GTEST_SKIP() << why_not;
  }

  std::unique_ptr<XvfbServer> server_;
};

TEST_P(RecordingRefusedAtItsHeader, EndsWithTwoAndOneLineThatNamesTheFile) {
  const Case c = GetParam();
  // The pipe's read end is closed before the program starts, so its first
  // write is the one refused. The limit holds for the child's stderr too (a
  // file): it lies between the line there (83 bytes, the recording named
  // in a directory of its own) and the header (102), which the file takes in
  // part only.
  const bool pipe_case = c.refusal == Refusal::kReaderGone;
  ExportDirectory dir;
  const std::string path = pipe_case ? "/dev/stdout" : "r.cast";
  std::vector<std::string> args;
  std::optional<std::string> display;
  if (c.run == Run::kWindow) {
    args = {"--window", "--scale", "1"};
    display = server_->display();
  } else {
    args = {"--headless"};
  }
  args.insert(args.end(), {"--record", path});
  Child child(args, display, dir.path(), [pipe_case] {
    if (pipe_case) {
      int fds[2];
      if (pipe(fds) != 0) _exit(125);
      close(fds[0]);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[1]);
    } else {
      rlimit limit{96, 96};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
  });
  EXPECT_EQ(child.WaitExit(30s), kExitBadUse) << child.State();
  const std::string why = pipe_case ? "Broken pipe (the program reading it has quit)"
                                    : "File too large (the file-size limit)";
  EXPECT_EQ(child.Stderr(), "vif-intro: cannot write the recording " + path + ": " + why + "\n");
  if (!pipe_case) {
    EXPECT_EQ(ReadFile(dir.File(path)), "") << "the part of the header the file took is taken out";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordingRefusedAtItsHeader,
                         testing::Values(Case{Run::kHeadless, Refusal::kReaderGone},
                                         Case{Run::kHeadless, Refusal::kSizeLimit},
                                         Case{Run::kWindow, Refusal::kReaderGone},
                                         Case{Run::kWindow, Refusal::kSizeLimit}),
                         [](const testing::TestParamInfo<Case>& i) { return Name(i.param); });

}  // namespace
}  // namespace vif::test
