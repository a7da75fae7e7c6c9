#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/play.h"
#include "config.h"
#include "display/frame.h"
#include "export/export_files.h"
#include "encode/png_still.h"
#include "export/read_gif.h"
#include "play_files.h"
#include "pty_terminal.h"
#include "render/rasteriser.h"
#include "terminal/playback_terminal.h"
#include "test_pc.h"

namespace vif::test {
namespace {

// Headless --------------------------------------------------------------------

TEST(PlayHeadless, TheRecordingPlaysBackToEveryFrameTheMachineShowed) {
  // The whole show with a typed line, recorded; then the file is read back
  // into a terminal that must look as the machine did at every moment.
  const std::string path = testing::TempDir() + "play_whole_" + std::to_string(getpid()) + ".cast";
  Options options = HeadlessRecording(path);
  options.keys = test::Keys({"12000:x\\b\\r"});
  test::FrameLog log;
  PlayStats stats;
  ASSERT_EQ(PlayHeadless(options, {{&log}, &stats}), kExitShowEnded);

  std::ifstream file(path);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line.rfind("{\"version\": 2, \"width\": 80, \"height\": 50, ", 0), 0u) << line;
  std::vector<CastEvent> events;
  std::uint64_t bytes = 0;
  while (std::getline(file, line)) {
    CastEvent e;
    ASSERT_TRUE(ParseCastEvent(line, e)) << line;
    bytes += e.bytes.size();
    events.push_back(std::move(e));
  }
  std::remove(path.c_str());
  EXPECT_EQ(bytes, stats.bytes_written);

  test::PlaybackTerminal terminal(80, 50);
  std::size_t next_event = 0;
  int moments = 0;
  for (std::size_t f = 0; f < log.frames.size(); ++f) {
    const Frame& frame = log.frames[f];
    const std::uint64_t at_us = (frame.time_ns + 500) / 1000;
    // Frames of one moment are seen as its last.
    if (f + 1 < log.frames.size() && (log.frames[f + 1].time_ns + 500) / 1000 == at_us) continue;
    while (next_event < stats.frames_written && events[next_event].time_us <= at_us)
      terminal.Feed(events[next_event++].bytes);
    ++moments;
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 80; ++c) {
        const test::SeenCell expected = r < frame.rows ? test::Seen(frame, c, r) : test::SeenCell{U' ', 0, 0};
        ASSERT_EQ(test::Seen(terminal.at(c, r)), expected) << "at " << at_us << " us, cell " << c << "," << r;
      }
  }
  EXPECT_GT(moments, 300);
  // The hand-back, the last event: the closing page above the cursor on
  // row 21, the terminal's own colours from there down.
  EXPECT_EQ(next_event + 1, events.size());
  while (next_event < events.size()) terminal.Feed(events[next_event++].bytes);
  EXPECT_TRUE(terminal.cursor_shown());
  EXPECT_EQ(terminal.row(), 20);
  EXPECT_EQ(test::Seen(terminal.at(0, 20)), (test::SeenCell{U' ', 0, test::PlaybackTerminal::kOwnBg}));
  EXPECT_EQ(terminal.at(0, 0).glyph, U'i');
}

TEST(PlayHeadless, ARecordingCutShortEndsTheShowAtOnceAndStaysWholeLineByLine) {
  // A file that may not grow past 4 KiB stands for a full disk: the header
  // and the first frames fit, the rest of the show does not. The signal the
  // limit raises is ignored: the failed write is what says so.
  const std::string path = TempPath("cut.cast");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  struct Last : FrameSink {
    std::uint64_t time_ns = 0;
    void Show(const Frame& f) override { time_ns = f.time_ns; }
  } last;
  testing::internal::CaptureStderr();
  const int code = PlayHeadless(HeadlessRecording(path), {{&last}, nullptr});
  const std::string said = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  const std::string cast = ReadFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(code, kExitBadUse);
  EXPECT_EQ(said, "vif-intro: cannot write the recording " + path + ": File too large (the file-size limit)\n");
  EXPECT_LT(last.time_ns, 5'000'000'000u) << "ended at once, not at the show's end";
  EXPECT_EQ(WhatIsWrongWithTheRecording(cast), "");
  EXPECT_LE(cast.size(), 4096u);
}

TEST(PlayHeadless, AScriptThatRunsOutWhileTheSignWaitsStopsAtOnce) {
  // The only key is a Ctrl-Break after the switch to 80x50, which ignores
  // it: the sign would wait for a key for ever. (The command line refuses
  // such a script; the run stops by itself all the same.)
  struct Runaway : FrameSink {
    void Show(const Frame& f) override {
      if (f.time_ns > 120'000'000'000ull) throw std::runtime_error("still playing two minutes in");
    }
  } runaway;
  Options o;
  o.headless = true;
  o.keys.push_back({5000, KeyEvent::Break()});
  testing::internal::CaptureStderr();
  int code = -1;
  EXPECT_NO_THROW(code = PlayHeadless(o, {{&runaway}, nullptr}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitBadUse);
  EXPECT_EQ(said, "vif-intro: the show waits for a key after the last --key; add an Enter, such as --key 30000:\\r\n");
}

TEST(PlayHeadless, AThousandKeysBeforeTheEnterAreAllKept) {
  Options o;
  o.headless = true;
  for (int i = 0; i < 1'100; ++i) o.keys.push_back({0, KeyEvent::Code('k')});
  o.keys.push_back({6000, KeyEvent::Code(13)});
  struct Last : FrameSink {
    Frame frame;
    void Show(const Frame& f) override { frame = f; }
  } last;
  EXPECT_EQ(PlayHeadless(o, {{&last}, nullptr}), kExitShowEnded);
  // The echo wrapped to row 2 (126 characters), which the closing page leaves.
  std::string row2;
  for (int c = 0; c < 47; ++c) row2.push_back(static_cast<char>(last.frame.character(c, 1)));
  EXPECT_EQ(row2, std::string(46, 'k') + ' ');
}

}  // namespace
}  // namespace vif::test

// Exports ---------------------------------------------------------------------

namespace vif {
namespace {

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
