// The whole show as an APNG, written by the program as a user runs it, read
// back and held against the show: its recording (the moments the terminal
// was written to) and the rasteriser's picture of every frame.
#include "config.h"

#if VIF_HAVE_APNG

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "display/machine.h"
#include "export/apng_writer.h"
#include "display/text_console.h"
#include "render/changed_rect.h"
#include "export_files.h"
#include "host/virtual_host.h"
#include "read_apng.h"
#include "render/rasteriser.h"
#include "show/intro/run_intro.h"
#include "show/show.h"

namespace vif {
namespace {

// Runs the program with `args`; its exit code.
int RunProgram(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>("vif-intro")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execv(VIF_INTRO_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The moments of a recording's events, in microseconds (as it writes them).
std::set<std::int64_t> RecordingMomentsUs(const std::string& path) {
  std::set<std::int64_t> moments;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("[", 0) == 0) moments.insert(std::llround(std::stod(line.substr(1)) * 1e6));
  return moments;
}

struct FrameLog : FrameSink {
  std::vector<Frame> frames;
  void Show(const Frame& f) override {
    // Of the frames of one moment, the last is the one seen.
    if (!frames.empty() && frames.back().time_ns == f.time_ns) frames.back() = f;
    else frames.push_back(f);
  }
};

std::int64_t RoundedMs(std::uint64_t ns) { return static_cast<std::int64_t>((ns + 500'000) / 1'000'000); }

TEST(ApngExport, HoldsEveryFrameOfTheShowAtItsMomentAsTheRasteriserDrawsIt) {
  test::ExportDirectory dir;
  ASSERT_EQ(RunProgram({"--headless", "--record", dir.File("show.cast")}), 0);
  ASSERT_EQ(RunProgram({"--export", dir.File("show.apng")}), 0);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"show.apng", "show.cast"}));
  const std::set<std::int64_t> recorded_us = RecordingMomentsUs(dir.File("show.cast"));

  // The same show here, Enter at 0 ms as the program types it: every frame.
  VirtualHost host({{0, KeyEvent::Code(13)}});
  Machine machine(host);
  TextConsole console(machine);
  FrameLog log;
  host.AddSink(&log);
  Show show(machine, console);
  try {
    RunIntro(show);
  } catch (const ProgramExit&) {
  }
  const std::uint64_t end_ns = host.NowNs();
  ASSERT_GT(end_ns, 20'000'000'000u);

  // The frames as the show draws them: each moment whose picture differs
  // from the one before. (With Enter at 0 ms no blinking cursor or
  // character is held on the screen, so the pictures change only at
  // frames.)
  std::size_t next_moment = 0;
  Picture expected;
  std::vector<std::int64_t> starts_ms;
  auto next_expected = [&]() -> bool {
    Picture drawn;
    while (next_moment < log.frames.size()) {
      const Frame& f = log.frames[next_moment++];
      RasteriseFrame(f, f.time_ns, drawn);
      if (starts_ms.empty() || !(drawn == expected)) {
        expected = std::move(drawn);
        starts_ms.push_back(RoundedMs(f.time_ns));
        // The terminal was written to at that moment too.
        EXPECT_EQ(recorded_us.count(static_cast<std::int64_t>((f.time_ns + 500) / 1000)), 1u) << f.time_ns;
        return true;
      }
    }
    return false;
  };

  int wrong_pictures = 0, wrong_rects = 0;
  // The picture each frame is drawn over: the one before, or, after a
  // frame whose dispose op is "previous", the one that frame was drawn over.
  Picture under, under_next;
  const test::ReadApng read =
      test::ReadApngFile(dir.File("show.apng"), [&](std::size_t i, const test::ApngFrame& frame, const Picture& canvas) {
        if (!next_expected()) return;
        if (!(canvas == expected)) ++wrong_pictures;
        if (i > 0) under = std::move(under_next);
        // Only what changed is sent.
        if (i > 0 && !(frame.rect == ChangedRect(under, expected))) ++wrong_rects;
        under_next = frame.dispose == ApngWriter::kDisposePrevious ? under : expected;
      });
  ASSERT_EQ(read.error, "");
  EXPECT_FALSE(next_expected()) << "the APNG has fewer frames than the show draws";
  EXPECT_EQ(read.frames.size(), starts_ms.size());
  EXPECT_GT(read.frames.size(), 300u);
  EXPECT_EQ(wrong_pictures, 0);
  EXPECT_EQ(wrong_rects, 0);

  // Every frame starts at its moment to the millisecond; the last lasts
  // until the end, and the whole as long as the show.
  std::int64_t start_ms = 0;
  for (std::size_t i = 0; i < read.frames.size() && i < starts_ms.size(); ++i) {
    EXPECT_EQ(start_ms, starts_ms[i]) << "frame " << i;
    start_ms += read.frames[i].delay_ms();
  }
  EXPECT_EQ(read.total_ms(), RoundedMs(end_ns));
  // The distinct moments the terminal was written to are the show's frames
  // and the moments whose writes changed nothing the VGA shows.
  EXPECT_GE(recorded_us.size(), read.frames.size());
  EXPECT_EQ(read.num_plays, 1u);
  EXPECT_EQ(read.colour_type, 3);  // a palette: the show, fades and all, has far fewer than 256 colours
}

}  // namespace
}  // namespace vif

#endif  // VIF_HAVE_APNG
