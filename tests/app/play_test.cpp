#include "app/play.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config.h"
#include "export/export_files.h"
#include "export/png_writer.h"
#include "export/read_gif.h"
#include "render/rasteriser.h"

namespace vif {
namespace {

Options HeadlessRecording(const std::string& path) {
  Options o;
  o.headless = true;
  o.keys.push_back({0, KeyEvent::Code(13)});
  o.record_path = path;
  return o;
}

TEST(PlayHeadless, ARecordingWrittenToItsEndIsASuccess) {
  const std::string path = testing::TempDir() + "play_whole_" + std::to_string(getpid()) + ".cast";
  PlayStats stats;
  EXPECT_EQ(PlayHeadless(HeadlessRecording(path), {{}, &stats}), kExitShowEnded);
  EXPECT_GT(stats.bytes_written, 100'000u);
  std::remove(path.c_str());
}

TEST(PlayHeadless, ARecordingCutShortIsReportedNotPassedOffAsSuccess) {
  // A file that may not grow past 4 KiB stands for a full disk: the header
  // and the first frames fit, the rest of the show does not.
  const std::string path = testing::TempDir() + "play_cut_" + std::to_string(getpid()) + ".cast";
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  testing::internal::CaptureStderr();
  const int code = PlayHeadless(HeadlessRecording(path));
  const std::string said = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  std::remove(path.c_str());
  EXPECT_EQ(code, kExitBadUse);
  EXPECT_NE(said.find("cannot write the recording"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line
}

// The frames the machine presents, for comparing an export against.
struct FrameLog : FrameSink {
  std::vector<Frame> frames;
  void Show(const Frame& f) override { frames.push_back(f); }
  // The frame on the screen at `time_ns`.
  const Frame& At(std::uint64_t time_ns) const {
    const Frame* on = &frames.front();
    for (const Frame& f : frames)
      if (f.time_ns <= time_ns) on = &f;
    return *on;
  }
};

Options Export(const std::string& path, std::optional<std::uint64_t> at_ms = std::nullopt) {
  Options o;
  o.headless = true;
  o.keys.push_back({0, KeyEvent::Code(13)});
  o.export_path = path;
  o.at_ms = at_ms;
  return o;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#if VIF_HAVE_PNG
TEST(PlayExport, AStillIsTheScreenAtItsMomentAsTheRasteriserDrawsIt) {
  test::ExportDirectory dir;
  FrameLog log;
  PlayStats stats;
  ASSERT_EQ(PlayExport(Export(dir.File("sign.png"), 10'000), {{&log}, &stats}), kExitShowEnded);
  Picture expected;
  RasteriseFrame(log.At(10'000'000'000), 10'000'000'000, expected);
  std::vector<std::uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePng(expected, png, error)) << error;
  EXPECT_EQ(Bytes(dir.File("sign.png")), png);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"sign.png"});
}
#endif

#if VIF_HAVE_GIF
TEST(PlayExport, TheWholeShowAsAGifLastsAsLongAsTheShowAndEndsOnItsLastScreen) {
  test::ExportDirectory dir;
  FrameLog log;
  PlayStats stats;
  ASSERT_EQ(PlayExport(Export(dir.File("show.gif")), {{&log}, &stats}), kExitShowEnded);
  const test::ReadGif gif = test::ReadGifFile(dir.File("show.gif"));
  // To the hundredth: the rounding is carried, not summed.
  EXPECT_EQ(gif.total_cs(), static_cast<int>((stats.show_ns + 5'000'000) / 10'000'000));
  EXPECT_GT(stats.show_ns, 20'000'000'000u);
  // Fewer frames than the machine presented (those of one moment, and fade
  // steps under 2 hundredths, give way), but every pass of the sign's.
  EXPECT_GT(gif.images.size(), 200u);
  EXPECT_LT(gif.images.size(), log.frames.size());
  Picture last;
  RasteriseFrame(log.frames.back(), stats.show_ns, last);
  EXPECT_TRUE(gif.screen == last);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"show.gif"});
}

TEST(PlayExport, ADiskThatFillsEndsTheExportWithExit2AndNoFile) {
  test::ExportDirectory dir;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    rlimit small{32 * 1024, 32 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    _exit(PlayExport(Export(dir.File("show.gif"))));
  }
  close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitBadUse);
  EXPECT_EQ(said, "vif-intro: cannot write " + dir.File("show.gif") + ": File too large\n");
  EXPECT_TRUE(dir.Entries().empty());
}
#endif

#if VIF_HAVE_PNG
TEST(PlayExport, ANameItCannotWriteIsOneLineAndExit2BeforeTheShowRuns) {
  test::ExportDirectory dir;
  std::ofstream(dir.File("plain")) << "a file, not a directory";
  ASSERT_EQ(symlink("/dev/full", dir.File("full.png").c_str()), 0);  // a device is never replaced
  for (const std::string& path : {dir.File("missing/show.png"), dir.File("plain/show.png"), dir.File("full.png")}) {
    FrameLog log;
    testing::internal::CaptureStderr();
    const int code = PlayExport(Export(path), {{&log}, nullptr});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitBadUse) << path;
    EXPECT_EQ(said.rfind("vif-intro: cannot write " + path + ": ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_TRUE(log.frames.empty()) << path;
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"full.png", "plain"}));
}
#endif

}  // namespace
}  // namespace vif
