// The show in a window, as a user gets it: vif-intro --window runs on an X
// server of the test's own, keys are typed into the window through the X
// server, and where the screen holds still its pixels are read back and
// must be, pixel for pixel, what the rasteriser draws of the same moment of
// a headless run. Real time: the show takes its half minute.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "app/play.h"
#include "config.h"
#include "display/cell_look.h"
#include "display/cp437.h"
#include "display/dac_palette.h"
#include "display/input_status.h"
#include "export/png_file.h"
#include "render/rasteriser.h"
#include "png_read.h"
#include "test_pc.h"
#include "window_child.h"
#include "xvfb.h"
#if VIF_TEST_HAVE_XTEST
#include "x_client.h"
#endif

namespace vif {
namespace {

using test::Child;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;



// Without a display the window cannot open: one line, exit 2, before anything.
TEST(PlayInWindow, NoDisplayIsOneLineAndExitTwo) {
#if VIF_HAVE_SDL2
  struct Case {
    const char* what;
    std::optional<std::string> display;
  };
  const Case cases[] = {
      {"no DISPLAY or WAYLAND_DISPLAY", std::nullopt},
      {"a display nobody serves", ":4987"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child({"--window"}, c.display);
    EXPECT_EQ(child.WaitExit(20s), kExitBadUse);
    const std::string err = child.Stderr();
    EXPECT_EQ(err.rfind("vif-intro: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
#else
  Child child({"--window"}, ":0");
  EXPECT_EQ(child.WaitExit(20s), kExitBadUse);
  EXPECT_NE(child.Stderr().find("without SDL2"), std::string::npos) << child.Stderr();
#endif
}

#if VIF_HAVE_SDL2 && VIF_TEST_HAVE_XTEST

std::uint64_t Fnv1a(const Picture& p) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : p.rgb) h = (h ^ b) * 1099511628211ull;
  return h;
}

Picture Rasterised(const Frame& f, std::uint64_t time_ns) {
  Picture p;
  RasteriseFrame(f, time_ns, p);
  return p;
}

// Where two pictures first differ, for a failure message.
std::string FirstDifference(const Picture& a, const Picture& b) {
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x)
      if (!(a.at(x, y) == b.at(x, y))) {
        std::ostringstream s;
        s << "first difference at (" << x << "," << y << ")";
        return s.str();
      }
  return "no difference";
}

// With VIF_TEST_SHOTS set to a directory, what the window showed and what
// the rasteriser drew are written there as PNGs, to look at side by side.
void Keep(const Picture& p, const std::string& name) {
  const char* dir = std::getenv("VIF_TEST_SHOTS");
  if (!dir) return;
  std::string error;
  WritePng(p, std::string(dir) + "/" + name + ".png", error);
}

bool DefaultPalette(const Frame& f) {
  for (int c = 0; c < 16; ++c)
    if (!(f.colours[c] == DacPalette::Default()[kColourToDacEntry[c]])) return false;
  return true;
}

// The still moments of a headless run with Enter typed at once.
struct Stills {
  std::vector<Frame> sign;  // the sign running, the quit prompt lit
  Frame logo;               // the logo page in its pause before the fade
  Frame closing;            // the closing page, the show ended
};

Stills HeadlessStills(const char* key = "0:\\r") {
  std::string error;
  const auto options = ParseOptions({"--headless", "--key", key}, error);
  test::FrameLog log;
  PlayHeadless(*options, {{&log}, nullptr});
  Stills s;
  for (const Frame& f : log.frames) {
    if (f.rows != 50 || !DefaultPalette(f)) continue;
    s.logo = f;
    if (test::Glyphs(f, 46, 30, 53) == "WHoRe oN [ENTER] To QuiT" && test::Attrs(f, 46, 30, 53) == test::Same(15, 24) &&
        test::Glyphs(f, 23, 31, 34) == "--=>" && test::Attrs(f, 23, 31, 34) == test::Same(15, 4))
      s.sign.push_back(f);
  }
  s.closing = log.frames.back();
  return s;
}

// What `vif-intro --export F.png --at MS` draws of the shortest show at
// `at_ms`, read back from the file.
std::optional<Picture> ExportedAt(std::uint64_t at_ms) {
  char name[] = "/tmp/vif-window-still-XXXXXX";
  close(mkstemp(name));
  const std::string png = std::string(name) + ".png";
  unlink(name);
  Child exporter({"--export", png, "--at", std::to_string(at_ms)}, std::nullopt);
  std::optional<Picture> picture;
  if (exporter.WaitExit(60s) == kExitShowEnded) {
    Picture p;
    std::string error;
    if (test::ReadPng(png, p, error)) picture = p;
  }
  unlink(png.c_str());
  return picture;
}

std::uint64_t FirstWholeMsAt(std::uint64_t ns) { return (ns + 999'999) / 1'000'000; }

class WindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = test::XvfbServer::Start(why_not);
    if (!server_) GTEST_SKIP() << why_not;
    x_ = test::XClient::Open(server_->display());
    ASSERT_TRUE(x_) << "cannot open " << server_->display();
  }

  // The child's window, once it is on the screen.
  Window WaitForWindow(Child& child) {
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until && child.Running()) {
      if (const Window w = x_->WindowOf(child.pid())) return w;
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  // Reads the window back until it shows one of `wanted` (by the hash of
  // its pixels); the index found, or nothing once `limit` has passed.
  std::optional<std::size_t> WaitForPicture(Child& child, Window w, const std::map<std::uint64_t, std::size_t>& wanted,
                                            std::chrono::seconds limit, Picture& shot) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until && child.Running()) {
      if (x_->Screenshot(w, shot)) {
        const auto it = wanted.find(Fnv1a(shot));
        if (it != wanted.end()) return it->second;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  std::unique_ptr<test::XvfbServer> server_;
  std::unique_ptr<test::XClient> x_;
};

TEST_F(WindowOnX, ShowsEachStillMomentAsTheExportDrawsIt) {
  const Stills stills = HeadlessStills();
  ASSERT_FALSE(stills.sign.empty());

  // The pictures to look for; blink does not touch the sign or the logo
  // page (the cursor is hidden there), and the closing page is looked for
  // in both phases of its cursor.
  std::map<std::uint64_t, std::size_t> sign;
  for (std::size_t i = 0; i < stills.sign.size(); ++i) sign[Fnv1a(Rasterised(stills.sign[i], 0))] = i;
  const Picture logo = Rasterised(stills.logo, 0);
  const std::uint64_t on_ns = InputStatus::kFrameNs * kCursorBlinkFrames;
  ASSERT_TRUE(CursorBlinkOn(on_ns));
  const Picture closing_on = Rasterised(stills.closing, on_ns);
  const Picture closing_off = Rasterised(stills.closing, 0);
  ASSERT_FALSE(closing_on == closing_off) << "the closing page shows its cursor";

  char cast[] = "/tmp/vif-window-cast-XXXXXX";
  close(mkstemp(cast));
  Child child({"--window", "--scale", "1", "--record", cast}, server_->display());
  const Window w = WaitForWindow(child);
  ASSERT_NE(w, 0u) << child.Stderr();

  Picture shot;
  const auto at_sign = WaitForPicture(child, w, sign, 60s, shot);
  ASSERT_TRUE(at_sign) << "the sign never showed as drawn; vif-intro " << child.State();
  Keep(shot, "sign-window");
  const Picture sign_drawn = Rasterised(stills.sign[*at_sign], 0);
  Keep(sign_drawn, "sign-rasterised");
  EXPECT_TRUE(shot == sign_drawn) << FirstDifference(shot, sign_drawn);
  const auto sign_exported = ExportedAt(FirstWholeMsAt(stills.sign[*at_sign].time_ns));
  ASSERT_TRUE(sign_exported) << "--export of the sign's moment";
  EXPECT_TRUE(shot == *sign_exported) << FirstDifference(shot, *sign_exported);

  x_->Type(w, XK_Return);  // the sign stops at the end of a later pass

  const auto at_logo = WaitForPicture(child, w, {{Fnv1a(logo), 0}}, 60s, shot);
  ASSERT_TRUE(at_logo) << "the logo page never showed as drawn; vif-intro " << child.State();
  Keep(shot, "logo-window");
  Keep(logo, "logo-rasterised");
  EXPECT_TRUE(shot == logo) << FirstDifference(shot, logo);
  const auto logo_exported = ExportedAt(FirstWholeMsAt(stills.logo.time_ns));
  ASSERT_TRUE(logo_exported) << "--export of the logo page's moment";
  EXPECT_TRUE(shot == *logo_exported) << FirstDifference(shot, *logo_exported);

  // The show has ended; the window stays on the closing page, its cursor
  // blinking, until a key is pressed.
  std::map<std::uint64_t, std::size_t> closing{{Fnv1a(closing_on), 1}, {Fnv1a(closing_off), 0}};
  bool seen[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const auto at = WaitForPicture(child, w, closing, 30s, shot);
    ASSERT_TRUE(at) << "the closing page never showed as drawn (cursor " << (seen[1] ? "off" : "on")
                    << "); vif-intro " << child.State();
    seen[*at] = true;
    Keep(shot, *at ? "closing-window-cursor-on" : "closing-window-cursor-off");
    closing.erase(Fnv1a(*at ? closing_on : closing_off));
  }
  Keep(closing_on, "closing-rasterised-cursor-on");
  EXPECT_TRUE(seen[0] && seen[1]);
  // --export draws the end in the same two phases, 8 display frames apart.
  const std::uint64_t end_ms = FirstWholeMsAt(stills.closing.time_ns);
  std::vector<Picture> exported_end;
  for (std::uint64_t at : {end_ms, end_ms + 115}) {
    const auto p = ExportedAt(at);
    ASSERT_TRUE(p) << "--export of the end at " << at << " ms";
    exported_end.push_back(*p);
  }
  EXPECT_TRUE((exported_end[0] == closing_on && exported_end[1] == closing_off) ||
              (exported_end[0] == closing_off && exported_end[1] == closing_on));
  EXPECT_TRUE(child.Running()) << "the window stays open on the closing page";

  x_->Type(w, XK_space);
  EXPECT_EQ(child.WaitExit(10s), kExitShowEnded) << child.Stderr();
  EXPECT_EQ(child.Stderr(), "");

  // The recording is the terminal's: an 80x50 asciicast ending on the closing page.
  std::ifstream in(cast);
  std::string header;
  std::getline(in, header);
  const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(cast);
  EXPECT_NE(header.find("\"width\": 80"), std::string::npos) << header;
  EXPECT_NE(header.find("\"height\": 50"), std::string::npos) << header;
  EXPECT_NE(events.find("Souce Unknown"), std::string::npos);
}

TEST_F(WindowOnX, CtrlCIsCtrlBreakAndTheScreenStaysUntilAKey) {
  // Ctrl-Break acts at the next write: the start-up line's when it comes
  // before it, else the first write on the tall screen.
  const Frame early = HeadlessStills("0:\\x03").closing;
  const Frame late = HeadlessStills("500:\\x03").closing;
  const std::map<std::uint64_t, std::size_t> broken{{Fnv1a(Rasterised(early, 0)), 0},
                                                    {Fnv1a(Rasterised(early, InputStatus::kFrameNs * 8)), 0},
                                                    {Fnv1a(Rasterised(late, 0)), 1}};
  Child child({"--window", "--scale", "1"}, server_->display());
  const Window w = WaitForWindow(child);
  ASSERT_NE(w, 0u) << child.Stderr();
  x_->Type(w, XK_c, {XK_Control_L});
  Picture shot;
  const auto at = WaitForPicture(child, w, broken, 30s, shot);
  ASSERT_TRUE(at) << "the window never showed the broken-off show; vif-intro " << child.State();
  Keep(shot, "break-window");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(child.Running()) << "the window stays open after the show";
  x_->Type(w, XK_Return);
  EXPECT_EQ(child.WaitExit(10s), 255) << child.Stderr();
}

TEST_F(WindowOnX, ClosingTheWindowMidShowEndsAtOnce) {
  Child child({"--window", "--scale", "1"}, server_->display());
  const Window w = WaitForWindow(child);
  ASSERT_NE(w, 0u) << child.Stderr();
  std::this_thread::sleep_for(1500ms);  // well into the show: the tall screen is up
  x_->AskToClose(w);
  EXPECT_EQ(child.WaitExit(5s), kExitWindowClosed) << child.Stderr();
  EXPECT_EQ(child.Stderr(), "");
}

TEST_F(WindowOnX, SignalsEndItAtOnceWith128PlusN) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    Child child({"--window", "--scale", "1"}, server_->display());
    ASSERT_NE(WaitForWindow(child), 0u) << child.Stderr();
    kill(child.pid(), signo);
    EXPECT_EQ(child.WaitExit(5s), 128 + signo) << child.Stderr();
  }
}

// Ctrl+F5 mid-show: a PNG in the current directory, named with the moment,
// of what --export draws of about that moment; the show goes on.
TEST_F(WindowOnX, CtrlF5SavesThePictureOfTheMomentAsTheExportDrawsIt) {
  const Stills stills = HeadlessStills();
  ASSERT_FALSE(stills.sign.empty());
  std::map<std::uint64_t, std::size_t> sign;
  for (std::size_t i = 0; i < stills.sign.size(); ++i) sign[Fnv1a(Rasterised(stills.sign[i], 0))] = i;

  char dir[] = "/tmp/vif-window-shots-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  Child child({"--window", "--scale", "1"}, server_->display(), dir);
  const Window w = WaitForWindow(child);
  ASSERT_NE(w, 0u) << child.Stderr();
  Picture shot;
  ASSERT_TRUE(WaitForPicture(child, w, sign, 60s, shot)) << "the sign never showed; vif-intro " << child.State();
  x_->Type(w, XK_F5, {XK_Control_L});

  std::string name;
  for (const auto until = Clock::now() + 10s; name.empty() && Clock::now() < until;) {
    std::this_thread::sleep_for(20ms);
    if (DIR* d = opendir(dir)) {
      while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') name = e->d_name;
      closedir(d);
    }
  }
  ASSERT_FALSE(name.empty()) << "no picture was saved; vif-intro " << child.State();
  unsigned long long moment_ms = 0;
  char tail[8] = {};
  ASSERT_EQ(std::sscanf(name.c_str(), "vif-intro-%6llums%7s", &moment_ms, tail), 2) << name;
  EXPECT_STREQ(tail, ".png");
  // Written whole under a hidden name first: the name appears once the file is whole.
  Picture saved;
  std::string error;
  ASSERT_TRUE(test::ReadPng(std::string(dir) + "/" + name, saved, error)) << error;
  Keep(saved, "ctrl-f5-window");
  unlink((std::string(dir) + "/" + name).c_str());
  rmdir(dir);

  // The show was on its timeline: the picture is the export's of that
  // moment, or, had the window been a frame behind, of one a moment before.
  bool same = false;
  std::uint64_t matched_ms = 0;
  for (std::uint64_t back_ms = 0; back_ms <= 30 && !same; back_ms += 15) {
    const auto exported = ExportedAt(moment_ms - back_ms);
    ASSERT_TRUE(exported) << "--export --at " << moment_ms - back_ms;
    same = saved == *exported;
    matched_ms = moment_ms - back_ms;
  }
  EXPECT_TRUE(same) << "the picture of " << moment_ms << " ms is no export of 0-30 ms before it";
  RecordProperty("picture_behind_ms", static_cast<int>(moment_ms - matched_ms));

  // One line on stderr, and the show goes on, the sign running.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(WaitForPicture(child, w, sign, 10s, shot)) << "the sign is gone; vif-intro " << child.State();
  EXPECT_EQ(child.Stderr(), "vif-intro: the picture at " + std::to_string(moment_ms / 1000) + "." +
                                std::string(moment_ms % 1000 < 100 ? "0" : "") + std::string(moment_ms % 1000 < 10 ? "0" : "") +
                                std::to_string(moment_ms % 1000) + " s is in " + name + "\n");
  x_->AskToClose(w);
  EXPECT_EQ(child.WaitExit(5s), kExitWindowClosed) << child.Stderr();
}

#endif  // VIF_HAVE_SDL2 && VIF_TEST_HAVE_XTEST

}  // namespace
}  // namespace vif
