// The page as a browser shows it: headless Chromium (driven by
// chromium_driver.mjs) against `vif-intro --export`. Run by make test when
// emscripten is there to build the page; skipped, and saying so, when not.
//   VIF_LOOK_DIR=DIR  also keeps the screenshots in DIR, to look at
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "app/options.h"
#include "app/play.h"
#include "config.h"
#include "export/export_files.h"
#include "png_read.h"

namespace vif::test {
namespace {

#ifndef VIF_WEB_PAGE
#define VIF_WEB_PAGE ""
#endif

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command; gives its exit status and the end of what it said on stderr.
int RunCommand(const std::string& command, const std::string& log, std::string& said) {
  const int status = std::system((command + " 2>" + Quoted(log)).c_str());
  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  said = s.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The number after "key": in the driver's JSON, or -1.
double NumberAfter(const std::string& json, const std::string& key) {
  const auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

class BrowserPage : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VIF_WEB_PAGE).empty())
      GTEST_SKIP() << "web tests skipped: this build was configured without the page (make test builds it when emcc is installed)";
    if (!VIF_HAVE_PNG) GTEST_SKIP() << "web tests skipped: no libpng to read the screenshots";
  }
  std::string Driver(const std::string& args) {
    return std::string(VIF_NODE) + " " + Quoted(std::string(VIF_TEST_DIR) + "/web/chromium_driver.mjs") + " " + args;
  }
  void Keep(const std::string& file, const std::string& name) {
    if (const char* look = std::getenv("VIF_LOOK_DIR"))
      std::system(("cp " + Quoted(file) + " " + Quoted(std::string(look) + "/" + name)).c_str());
  }
  // The first pixel where two pictures differ, or "".
  static std::string FirstDifference(const Picture& a, const Picture& b) {
    for (int y = 0; y < Picture::kHeight; ++y)
      for (int x = 0; x < Picture::kWidth; ++x)
        if (!(a.at(x, y) == b.at(x, y))) {
          std::ostringstream s;
          const Rgb8 p = a.at(x, y), q = b.at(x, y);
          s << "(" << x << "," << y << "): page " << int(p.r) << "," << int(p.g) << "," << int(p.b) << ", export "
            << int(q.r) << "," << int(q.g) << "," << int(q.b);
          return s.str();
        }
    return "";
  }
  ExportDirectory dir_;
};

TEST_F(BrowserPage, TestModeScreenshotsEqualTheExportOfTheSameMoment) {
  const struct {
    const char* name;
    const char* query;  // the page's
    const char* args;   // vif-intro's
  } moments[] = {
      {"sign", "virtual=1&at=10000", "--at 10000"},
      {"logo_page", "virtual=1&at=23000", "--at 23000"},
      {"closing_page", "virtual=1&key=6000:hello&key=30000:%5Cr", "--key 6000:hello --key '30000:\\r'"},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.name);
    const std::string shot = dir_.File(std::string(m.name) + "_page.png");
    const std::string exported = dir_.File(std::string(m.name) + "_export.png");
    std::string said;
    ASSERT_EQ(RunCommand(Driver("still " + Quoted(VIF_WEB_PAGE) + " " + Quoted(m.query) + " " + Quoted(shot)),
                  dir_.File("driver.log"), said),
              0)
        << said;
    ASSERT_EQ(RunCommand(std::string(VIF_INTRO_PROGRAM) + " --export " + Quoted(exported) + " " + m.args,
                  dir_.File("export.log"), said),
              0)
        << said;
    Keep(shot, std::string("web_") + m.name + ".png");
    Picture page, reference;
    std::string error;
    ASSERT_TRUE(ReadPng(shot, page, error)) << error;
    ASSERT_TRUE(ReadPng(exported, reference, error)) << error;
    EXPECT_EQ(FirstDifference(page, reference), "");
  }
}

TEST_F(BrowserPage, ARealTimeRunWithATypedEnterReachesTheClosingPageInTheShowsTime) {
  const std::string result = dir_.File("live.json"), shot = dir_.File("live_end.png");
  std::string said;
  ASSERT_EQ(RunCommand(Driver("live " + Quoted(VIF_WEB_PAGE) + " " + Quoted(result) + " --shot " + Quoted(shot)),
                       dir_.File("driver.log"), said),
            0)
      << said;
  std::ifstream in(result);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(NumberAfter(json, "exitCode"), 0);

  // Enter typed at once, as a key press on the page: the shortest show, on
  // the program's timeline to the microsecond; the page's clock is past its
  // end, not far, and never held it up.
  std::string error;
  const auto options = ParseOptions({"--headless"}, error);
  ASSERT_TRUE(options) << error;
  const double program_ms = static_cast<double>(ShowLengthNs(*options)) / 1e6;
  const double show_ms = NumberAfter(json, "showMs"), page_ms = NumberAfter(json, "pageMs");
  EXPECT_NEAR(show_ms, program_ms, 0.001);
  EXPECT_EQ(NumberAfter(json, "heldUpMs"), 0);
  EXPECT_GE(page_ms, show_ms);
  EXPECT_LT(page_ms, show_ms + 1000) << "the page ran the show late";

  // The closing page, with the cursor in one blink phase or the other.
  Keep(shot, "web_live_end.png");
  Picture page;
  ASSERT_TRUE(ReadPng(shot, page, error)) << error;
  const auto end_ms = static_cast<std::uint64_t>(program_ms) + 1;  // the first whole ms after the end
  bool matched = false;
  std::string differences;
  for (std::uint64_t at : {end_ms, end_ms + 115}) {  // 8 display frames apart
    const std::string exported = dir_.File("end_" + std::to_string(at) + ".png");
    ASSERT_EQ(RunCommand(std::string(VIF_INTRO_PROGRAM) + " --export " + Quoted(exported) + " --at " + std::to_string(at),
                         dir_.File("export.log"), said),
              0)
        << said;
    Picture reference;
    ASSERT_TRUE(ReadPng(exported, reference, error)) << error;
    const std::string d = FirstDifference(page, reference);
    matched = matched || d.empty();
    differences += d + "; ";
  }
  EXPECT_TRUE(matched) << differences;
}

TEST_F(BrowserPage, SaysWhatIsWrongWithItsAddressInOneLine) {
  std::string said;
  EXPECT_EQ(RunCommand(Driver("still " + Quoted(VIF_WEB_PAGE) + " 'virtual=1&at=soon' " + Quoted(dir_.File("x.png"))),
                       dir_.File("driver.log"), said),
            1);
  EXPECT_NE(said.find("vif-intro: at= takes whole milliseconds from 0 to 86400000, not 'soon'"), std::string::npos)
      << said;
}

TEST_F(BrowserPage, RefusesWhatTheCommandLineRefusesInItsOwnLineAndThrowsNothing) {
  const struct {
    const char* query;
    std::string line;
  } cases[] = {
      {"virtual=1&key=5000:%5Cx03",
       "vif-intro: the --key script never types Enter (\\r), nor Ctrl-Break before the tall screen"},
      {"key=0:abc", "vif-intro: the --key script never types Enter (\\r)"},
      {"virtual=1&at=12%00345", "vif-intro: at= takes whole milliseconds from 0 to 86400000, not '12\\x00345'"},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(RunCommand(Driver("still " + Quoted(VIF_WEB_PAGE) + " '" + c.query + "' " + Quoted(dir_.File("x.png"))),
                         dir_.File("driver.log"), said),
              1)
        << c.query;
    // The page's one line is the first thing that went wrong on it: no
    // exception before it.
    EXPECT_NE(said.find("chromium_driver: the page failed: " + c.line), std::string::npos) << c.query << ": " << said;
  }
}

}  // namespace
}  // namespace vif::test
