#include "record/asciicast_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vif {
namespace {

class AsciicastRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vif-cast-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/show.cast";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::vector<std::string> Lines() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::unique_ptr<AsciicastRecorder> Open() {
    std::string error;
    auto r = AsciicastRecorder::Open(path_, 80, 50, "xterm-256color", error);
    EXPECT_NE(r, nullptr) << error;
    return r;
  }

  std::string dir_, path_;
};

TEST_F(AsciicastRecorderTest, WritesTheHeaderAndEachEventAsItComes) {
  const auto before = std::time(nullptr);
  auto r = Open();
  ASSERT_TRUE(r);
  r->Write("\033[1;1Hhi", 0);
  r->Write("x", 1'500'000'000);
  r->Write("y", 62'000'001'499);  // to the nearest microsecond
  r->Write("z", 62'000'001'500);

  // Read while the recorder is still open: every line is in the file already.
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      lines[0], m,
      std::regex(R"(\{"version": 2, "width": 80, "height": 50, "timestamp": (\d+), "env": \{"TERM": "xterm-256color"\}\})")))
      << lines[0];
  const auto stamp = std::stoll(m[1]);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, std::time(nullptr));
  EXPECT_EQ(lines[1], R"([0.000000, "o", "\u001b[1;1Hhi"])");
  EXPECT_EQ(lines[2], R"([1.500000, "o", "x"])");
  EXPECT_EQ(lines[3], R"([62.000001, "o", "y"])");
  EXPECT_EQ(lines[4], R"([62.000002, "o", "z"])");
}

TEST_F(AsciicastRecorderTest, EscapesForJson) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"\"quoted\" \\ back", R"(\"quoted\" \\ back)"},
      {"\n\r\t\b\f\a\x01\x1f\x7f", R"(\n\r\t\b\f\u0007\u0001\u001f\u007f)"},
      {"\xE2\x96\x88\xC2\xA1", "\xE2\x96\x88\xC2\xA1"},  // "█¡" stays UTF-8
      {"a\xFF" "b\xC0\xAF" "c\xED\xA0\x80", R"(a\ufffdb\ufffd\ufffdc\ufffd\ufffd\ufffd)"},  // not UTF-8
      {std::string("nul\0!", 5), R"(nul\u0000!)"},
  };
  auto r = Open();
  ASSERT_TRUE(r);
  for (const Case& c : cases) r->Write(c.bytes, 0);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1 + std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(lines[i + 1], "[0.000000, \"o\", \"" + cases[i].json + "\"]") << "case " << i;
}

TEST_F(AsciicastRecorderTest, KeepsACharacterCutBetweenWritesWhole) {
  {
    auto r = Open();
    ASSERT_TRUE(r);
    r->Write("A\xE2\x96", 1000);
    r->Write("\x88" "B", 2000);
    r->Write("\xE2", 3000);  // the program ends inside a character
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], R"([0.000001, "o", "A"])");
  EXPECT_EQ(lines[2], "[0.000002, \"o\", \"\xE2\x96\x88" "B\"]");
  EXPECT_EQ(lines[3], R"([0.000003, "o", "\ufffd"])");
}

TEST(AsciicastRecorder, SaysWhichFileCannotBeWrittenAndWhy) {
  std::string error;
  EXPECT_EQ(AsciicastRecorder::Open("/nonexistent-dir/show.cast", 80, 50, "xterm", error), nullptr);
  EXPECT_EQ(error, "cannot write the recording /nonexistent-dir/show.cast: No such file or directory");

  error.clear();
  EXPECT_EQ(AsciicastRecorder::Open("/dev/full", 80, 50, "xterm", error), nullptr);
  EXPECT_EQ(error, "cannot write the recording /dev/full: No space left on device");
}

}  // namespace
}  // namespace vif
