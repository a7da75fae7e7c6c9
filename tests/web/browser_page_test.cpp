// The page as a browser shows it: headless Chromium (driven by
// chromium_driver.mjs) against `vif-intro --export`. Run by make test when
// emscripten is there to build the page; skipped, and saying so, when not.
//   VIF_LOOK_DIR=DIR  also keeps the screenshots in DIR, to look at
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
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
  // Whether `shot` is the closing page of a show `program_ms` long, its
  // cursor in one blink phase or the other, as --export draws it.
  void ExpectClosingPage(const std::string& shot, double program_ms) {
    Picture page;
    std::string error, said;
    ASSERT_TRUE(ReadPng(shot, page, error)) << error;
    const auto end_ms = static_cast<std::uint64_t>(program_ms) + 1;  // the first whole ms after the end
    bool matched = false;
    std::string differences;
    for (std::uint64_t at : {end_ms, end_ms + 115}) {  // 8 display frames apart
      const std::string exported = dir_.File("end_" + std::to_string(at) + ".png");
      ASSERT_EQ(RunCommand(std::string(VIF_INTRO_PROGRAM) + " --export " + Quoted(exported) + " --at " +
                               std::to_string(at) + " --key " + Quoted(key_),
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
  // The show's length with the key script `key` (as --key takes it), in ms.
  double ShowMs(const std::string& key) {
    key_ = key;
    std::string error;
    const auto options = ParseOptions({"--headless", "--key", key}, error);
    EXPECT_TRUE(options) << error;
    return options ? static_cast<double>(ShowLengthNs(*options)) / 1e6 : 0;
  }
  ExportDirectory dir_;
  std::string key_ = "0:\\r";  // the script the last ShowMs was of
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
  ExpectClosingPage(shot, program_ms);
}

// On a touch screen: the first tap starts the show and types nothing, a
// later one is Enter. Tapped 19 s in, Enter ends the sign's second pass
// (32 s); had the first tap been Enter too, the first pass (25 s).
TEST_F(BrowserPage, OnATouchScreenTheFirstTapStartsTheShowAndALaterOneIsEnter) {
  const double after_first_pass_ms = ShowMs("0:\\r");
  const double a_little_late_ms = ShowMs("21000:\\r");
  const double program_ms = ShowMs("19000:\\r");
  ASSERT_NE(program_ms, after_first_pass_ms) << "the taps must fall in different passes of the sign";
  ASSERT_EQ(program_ms, a_little_late_ms) << "a tap a little late ends the same pass";
  const std::string result = dir_.File("tap.json"), shot = dir_.File("tap_end.png");
  std::string said;
  ASSERT_EQ(RunCommand(Driver("live " + Quoted(VIF_WEB_PAGE) + " " + Quoted(result) + " --touch --enter-at 19000 --shot " +
                              Quoted(shot)),
                       dir_.File("driver.log"), said),
            0)
      << said;
  std::ifstream in(result);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(NumberAfter(json, "exitCode"), 0);
  EXPECT_NEAR(NumberAfter(json, "showMs"), program_ms, 0.001) << "the show did not end where a tap at 19 s ends it";
  Keep(shot, "web_tap_end.png");
  ExpectClosingPage(shot, program_ms);
}

// How many device pixels a dot of the picture takes: the largest whole
// number that fits, unless the width is what limits it and that would leave
// more than a quarter of the width empty; then the picture fills the width.
TEST_F(BrowserPage, ThePicturesScaleIsWholeUnlessThatLeavesAQuarterOfTheWidthEmpty) {
  const struct {
    const char* what;
    int width, height, tall;  // the view in device pixels; the picture's lines as shown
    double scale;
  } views[] = {
      {"the picture's own size", 720, 400, 400, 1},
      {"a desktop window, a tenth of its width empty", 1600, 900, 400, 2},
      {"a desktop screen, just a quarter empty", 1920, 1080, 400, 2},
      {"a wide screen", 2560, 1440, 400, 3},
      {"a phone upright, 3 device pixels a CSS pixel", 1170, 2532, 400, 1170.0 / 720},
      {"a phone upright, 2.625 a CSS pixel", 1081, 2401, 400, 1081.0 / 720},
      {"a tablet", 2048, 1536, 400, 2048.0 / 720},
      {"a view just under a quarter empty at 1", 950, 2000, 400, 1},
      {"a view just over a quarter empty at 1", 1000, 2000, 400, 1000.0 / 720},
      {"a narrow view filled at 2", 1440, 3000, 400, 2},
      {"a phone on its side: the height limits, and no scale fills the width", 2401, 1081, 400, 2},
      {"a laptop's window, short for its width", 1366, 650, 400, 1},
      {"a desktop window at 4:3", 1600, 900, 540, 1},
      {"a phone upright at 4:3", 1170, 2532, 540, 1170.0 / 720},
      {"a view smaller than the picture", 360, 640, 400, 0.5},
  };
  std::string table = "[";
  for (const auto& v : views)
    table += "[" + std::to_string(v.width) + "," + std::to_string(v.height) + "," + std::to_string(v.tall) + "],";
  table.back() = ']';
  const std::string out = dir_.File("scales.json");
  std::string said;
  ASSERT_EQ(RunCommand(Driver("evaluate " + Quoted(VIF_WEB_PAGE) + " " +
                              Quoted(table + ".map(v => vifPictureScale(v[0], v[1], v[2]))") + " " + Quoted(out)),
                       dir_.File("driver.log"), said),
            0)
      << said;
  std::ifstream in(out);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> scales;  // [a,b,...]
  for (const char* at = json.c_str(); *at && *at != ']';) {
    char* end = nullptr;
    scales.push_back(std::strtod(at + 1, &end));
    at = end;
  }
  ASSERT_EQ(scales.size(), std::size(views)) << json;
  for (std::size_t i = 0; i < scales.size(); ++i) EXPECT_DOUBLE_EQ(scales[i], views[i].scale) << views[i].what;
}

// The picture at its scale (above), centred in the view; the full-screen
// control takes the page to the whole screen and back, and starts nothing.
TEST_F(BrowserPage, ThePictureLiesCentredAtItsScaleWithAFullScreenControl) {
  const struct {
    const char* what;
    int width, height;  // CSS pixels
    double ratio;       // device pixels a CSS pixel
    double left, top, w, h;  // the picture, in CSS pixels
  } views[] = {
      {"the picture's own size", 720, 400, 1, 0, 0, 720, 400},
      {"a desktop window", 1600, 900, 1, 80, 50, 1440, 800},
      {"a tablet: 2048x1536 device pixels, the width filled", 1024, 768, 2, 0, 199 / 2.0, 1024, 1138 / 2.0},
      {"a phone on its side: 2401x1081 device pixels, 2 a dot", 915, 412, 2.625, 480 / 2.625, 140 / 2.625,
       1440 / 2.625, 800 / 2.625},
      {"a phone upright: 1081x2401 device pixels, the width filled", 412, 915, 2.625, 0, 900 / 2.625, 1081 / 2.625,
       601 / 2.625},
      {"a phone upright: 1170x2532 device pixels, the width filled", 390, 844, 3, 0, 941 / 3.0, 390, 650 / 3.0},
      {"a view smaller than the picture", 360, 640, 1, 0, 220, 360, 200},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.what);
    const std::string out = dir_.File("layout.json");
    std::string said;
    ASSERT_EQ(RunCommand(Driver("layout " + Quoted(VIF_WEB_PAGE) + " " + std::to_string(v.width) + " " +
                                std::to_string(v.height) + " " + std::to_string(v.ratio) + " " + Quoted(out)),
                         dir_.File("driver.log"), said),
              0)
        << said;
    std::ifstream in(out);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Layout positions are in 64ths of a CSS pixel.
    EXPECT_NEAR(NumberAfter(json, "left"), v.left, 1.0 / 64) << json;
    EXPECT_NEAR(NumberAfter(json, "top"), v.top, 1.0 / 64) << json;
    EXPECT_NEAR(NumberAfter(json, "width"), v.w, 1.0 / 64) << json;
    EXPECT_NEAR(NumberAfter(json, "height"), v.h, 1.0 / 64) << json;
    // Shown while the page waits for its start; clicked, the whole screen,
    // clicked again, the page again, still waiting.
    EXPECT_NE(json.find("\"control\":true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"full\":{"), std::string::npos) << json;
    const auto full = json.find("\"full\":{");
    EXPECT_NE(json.find("\"fullscreen\":true", full), std::string::npos) << json;
    EXPECT_NE(json.find("\"fullscreen\":false", json.find("\"after\":{")), std::string::npos) << json;
    EXPECT_NE(json.find("\"state\":\"waiting\""), std::string::npos) << json;
  }
}

// On a phone held upright the picture fills the screen's width, 1.625
// device pixels a dot, and each dot is still a block of one colour: read
// back at each dot's middle, the screen shows the export's picture, and no
// pixel on it has a colour the picture lacks (smoothing would blend them).
TEST_F(BrowserPage, OnAPhoneHeldUprightThePictureFillsTheWidthInBlocks) {
  const std::string shot = dir_.File("phone.png"), picture = dir_.File("phone_picture.png"),
                    out = dir_.File("phone.json"), exported = dir_.File("phone_export.png");
  std::string said;
  ASSERT_EQ(RunCommand(Driver("scaled " + Quoted(VIF_WEB_PAGE) + " 'virtual=1&at=10000' 390 844 3 " + Quoted(shot) +
                              " " + Quoted(picture) + " " + Quoted(out)),
                       dir_.File("driver.log"), said),
            0)
      << said;
  Keep(shot, "web_phone.png");
  std::ifstream in(out);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(NumberAfter(json, "shotWidth"), 1170) << json;
  EXPECT_NEAR(NumberAfter(json, "left"), 0, 1.0 / 64) << json;
  EXPECT_NEAR(NumberAfter(json, "width"), 390, 1.0 / 64) << json;
  EXPECT_NEAR(NumberAfter(json, "height"), 650 / 3.0, 1.0 / 64) << json;
  EXPECT_NE(json.find("\"imageRendering\":\"pixelated\""), std::string::npos) << json;
  EXPECT_EQ(NumberAfter(json, "strangers"), 0) << json;

  ASSERT_EQ(RunCommand(std::string(VIF_INTRO_PROGRAM) + " --export " + Quoted(exported) + " --at 10000",
                       dir_.File("export.log"), said),
            0)
      << said;
  Picture page, reference;
  std::string error;
  ASSERT_TRUE(ReadPng(picture, page, error)) << error;
  ASSERT_TRUE(ReadPng(exported, reference, error)) << error;
  EXPECT_EQ(FirstDifference(page, reference), "");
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
