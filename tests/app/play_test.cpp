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
#include "display/cp437.h"
#include "export/export_files.h"
#include "export/png_writer.h"
#include "export/read_gif.h"
#include "host/terminal/playback_terminal.h"
#include "render/rasteriser.h"
#include "test_pc.h"

namespace vif {
namespace {

Options HeadlessRecording(const std::string& path) {
  Options o;
  o.headless = true;
  o.keys.push_back({0, KeyEvent::Code(13)});
  o.record_path = path;
  return o;
}

// One output event of an asciicast v2 file: its time in microseconds and
// its bytes, the JSON string decoded.
struct CastEvent {
  std::uint64_t time_us = 0;
  std::string bytes;
};

// Reads `[seconds, "o", "text"]`; false if the line is not such an event.
bool ParseCastEvent(const std::string& line, CastEvent& event) {
  std::size_t i = line.find('[');
  const std::size_t dot = line.find('.', i);
  const std::size_t comma = line.find(", \"o\", \"", i);
  if (i != 0 || dot == std::string::npos || comma == std::string::npos || comma - dot != 7) return false;
  event.time_us = std::stoull(line.substr(1, dot - 1)) * 1'000'000 + std::stoull(line.substr(dot + 1, 6));
  event.bytes.clear();
  for (i = comma + 8; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      event.bytes.push_back(line[i]);
      continue;
    }
    const char e = line[++i];
    switch (e) {
      case 'n': event.bytes.push_back('\n'); break;
      case 'r': event.bytes.push_back('\r'); break;
      case 't': event.bytes.push_back('\t'); break;
      case 'b': event.bytes.push_back('\b'); break;
      case 'f': event.bytes.push_back('\f'); break;
      case 'u': {
        const auto code = static_cast<char32_t>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        AppendUtf8(event.bytes, code);
        break;
      }
      default: event.bytes.push_back(e); break;
    }
  }
  return line.substr(std::min(i, line.size())) == "\"]";
}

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
