#include "app/play.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace vif
