// The window's own keys: which events they are, and, on an X server of the
// test's own with keys typed through XTest, what they do to the window and
// that the show's keyboard never gets them.
#include "window/window_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config.h"
#include "display/keyboard.h"
#include "display/machine.h"
#include "host/virtual_host.h"
#include "render/rasteriser.h"
#include "window/vga_window.h"
#include "window/window_input.h"
#include "xvfb.h"
#if VIF_TEST_HAVE_XTEST
#include <unistd.h>

#include <chrono>
#include <functional>

#include "export/export_files.h"
#include "png_read.h"
#include "x_client.h"
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vif {
namespace {

SDL_Event KeyDown(SDL_Scancode sc, Uint16 mod, Uint8 repeat = 0, Uint32 type = SDL_KEYDOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

TEST(WindowKeys, AltEnterAndCtrlF5AreTheWindowsEverythingElseTheShows) {
  using C = WindowCommand;
  struct Case {
    const char* what;
    SDL_Event event;
    std::optional<WindowCommand> expected;
  };
  const Case cases[] = {
      {"Alt+Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_LALT), C::kToggleFullscreen},
      {"right Alt+Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_RALT), C::kToggleFullscreen},
      {"Alt+keypad Enter", KeyDown(SDL_SCANCODE_KP_ENTER, KMOD_LALT), C::kToggleFullscreen},
      {"Shift+Alt+Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT), C::kToggleFullscreen},
      {"Alt+Enter held: its repeat", KeyDown(SDL_SCANCODE_RETURN, KMOD_LALT, 1), C::kNothing},
      {"Ctrl+F5", KeyDown(SDL_SCANCODE_F5, KMOD_LCTRL), C::kSavePicture},
      {"right Ctrl+F5", KeyDown(SDL_SCANCODE_F5, KMOD_RCTRL), C::kSavePicture},
      {"Ctrl+F5 held: its repeat", KeyDown(SDL_SCANCODE_F5, KMOD_LCTRL, 1), C::kNothing},
      {"Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_NONE), std::nullopt},
      {"Ctrl+Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_LCTRL), std::nullopt},
      {"Ctrl+Alt+Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_LCTRL | KMOD_LALT), std::nullopt},
      {"AltGr+Enter", KeyDown(SDL_SCANCODE_RETURN, KMOD_RALT | KMOD_MODE), std::nullopt},
      {"F5", KeyDown(SDL_SCANCODE_F5, KMOD_NONE), std::nullopt},
      {"Alt+F5", KeyDown(SDL_SCANCODE_F5, KMOD_LALT), std::nullopt},
      {"Ctrl+Alt+F5", KeyDown(SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT), std::nullopt},
      {"Ctrl+F6", KeyDown(SDL_SCANCODE_F6, KMOD_LCTRL), std::nullopt},
      {"Enter let go, Alt held", KeyDown(SDL_SCANCODE_RETURN, KMOD_LALT, 0, SDL_KEYUP), std::nullopt},
      {"F5 let go, Ctrl held", KeyDown(SDL_SCANCODE_F5, KMOD_LCTRL, 0, SDL_KEYUP), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WindowCommandOf(c.event), c.expected);
  }
}

TEST(WindowKeys, PicturesAreNamedWithTheMomentInMilliseconds) {
  EXPECT_EQ(PictureFileName(0), "vif-intro-000000ms.png");
  EXPECT_EQ(PictureFileName(12345), "vif-intro-012345ms.png");
  EXPECT_EQ(PictureFileName(1234567), "vif-intro-1234567ms.png");
}

#if VIF_TEST_HAVE_XTEST
using namespace std::chrono_literals;

// A window of this process on an X server of the test's own, at scale 1,
// showing the screen a PC starts on, its cursor blinking, a red cell top left.
class WindowKeysOnX : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // What Xlib and SDL keep to the end is not this program's to free.
    __lsan_disable();
    lsan_disabled_ = true;
#endif
    std::string why_not;
    server_ = test::XvfbServer::Start(why_not, "1280x1024x24");
    if (!server_) GTEST_SKIP() << why_not;
    if (const char* was = std::getenv("DISPLAY")) saved_display_ = was;
    setenv("DISPLAY", server_->display().c_str(), 1);
    WindowOptions options;
    options.scale = 1;
    options.title = "test";
    std::string error;
    window_ = VgaWindow::Open(options, error);
    ASSERT_TRUE(window_) << error;
    VirtualHost host(std::vector<ScriptedKey>{});
    Machine machine(host);
    frame_ = machine.Snapshot();
    frame_.cells[0] = 'V';
    frame_.cells[1] = 0x4F;  // white on red: the picture's corner stands out from the bars
    window_->Show(frame_);
    window_->Reveal();
    x_ = test::XClient::Open(server_->display());
    ASSERT_TRUE(x_);
    for (int tries = 0; tries < 250 && !xwindow_; ++tries, usleep(20'000)) xwindow_ = x_->WindowOf(getpid());
    ASSERT_NE(xwindow_, 0u) << "the window never showed";
  }
  void TearDown() override {
    x_.reset();
    window_.reset();
    if (saved_display_) setenv("DISPLAY", saved_display_->c_str(), 1);
    else unsetenv("DISPLAY");
#if defined(__SANITIZE_ADDRESS__)
    if (lsan_disabled_) __lsan_enable();
#endif
  }

  // Pumps the window's events at `now_ns` until `done` or 5 s; false if
  // it never came. Whatever reached the keyboard stays there.
  bool PumpUntil(WindowInput& input, std::uint64_t now_ns, const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      input.Await(20'000'000);
      if (input.Pump(now_ns, keyboard_)) any_key_ = true;
      if (done()) return true;
    }
    return false;
  }
  std::pair<int, int> Size() {
    int w = 0, h = 0;
    x_->Size(xwindow_, w, h);
    return {w, h};
  }

  std::unique_ptr<test::XvfbServer> server_;
  std::optional<std::string> saved_display_;
  std::unique_ptr<VgaWindow> window_;
  std::unique_ptr<test::XClient> x_;
  Window xwindow_ = 0;
  Frame frame_;
  Keyboard keyboard_;
  bool any_key_ = false;
  bool lsan_disabled_ = false;
};

TEST_F(WindowKeysOnX, AltEnterGoesToTheWholeDisplayAndBackAndTypesNothing) {
  WindowInput input(*window_);
  ASSERT_EQ(Size(), std::make_pair(720, 400));
  x_->Type(xwindow_, XK_Return, {XK_Alt_L});
  EXPECT_TRUE(PumpUntil(input, 0, [&] { return Size() == std::make_pair(1280, 1024); }))
      << "the window is " << Size().first << "x" << Size().second;
  EXPECT_TRUE(window_->fullscreen());
  // On the whole display the picture fills its height, centred: 1280x1024
  // holds it at 1280x711, from line 156 down.
  std::vector<Rgb8> pixels;
  Picture drawn;
  RasteriseFrame(frame_, 0, drawn);
  bool placed = false;
  for (int tries = 0; tries < 100 && !placed; ++tries, usleep(20'000)) {
    input.Pump(0, keyboard_);
    placed = x_->Pixels(xwindow_, 1280, 1024, pixels) && pixels[155 * 1280 + 640] == Rgb8{} &&
             pixels[156 * 1280] == drawn.at(0, 0) && pixels[1023 * 1280] == Rgb8{};
  }
  EXPECT_TRUE(placed) << "the picture is not where the whole display shows it";

  x_->Type(xwindow_, XK_Return, {XK_Alt_L});
  EXPECT_TRUE(PumpUntil(input, 0, [&] { return Size() == std::make_pair(720, 400); }))
      << "the window is " << Size().first << "x" << Size().second;
  EXPECT_FALSE(window_->fullscreen());

  EXPECT_FALSE(any_key_);
  EXPECT_FALSE(keyboard_.Waiting()) << "Alt+Enter reached the show";
  // The keyboard still works: a plain Enter is the show's.
  x_->Type(xwindow_, XK_Return);
  ASSERT_TRUE(PumpUntil(input, 0, [&] { return keyboard_.Waiting(); }));
  EXPECT_EQ(keyboard_.Take().code, key_code::kEnter);
}

TEST_F(WindowKeysOnX, CtrlF5SavesThePictureOfThatMomentAndTypesNothing) {
  test::ExportDirectory dir;
  WindowInput input(*window_, dir.path());
  const std::uint64_t now_ns = 12'345'678'901;  // the show's clock: 12.345 s, a little more
  const std::string file = dir.File("vif-intro-012345ms.png");
  ::testing::internal::CaptureStderr();
  x_->Type(xwindow_, XK_F5, {XK_Control_L});
  const bool saved = PumpUntil(input, now_ns, [&] { return !dir.Entries().empty(); });
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved) << "no picture was saved";
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vif-intro-012345ms.png"}) << "written whole, under its name";
  EXPECT_EQ(said, "vif-intro: the picture at 12.345 s is in " + file + "\n");

  // The picture of 12.345 s exactly, the cursor in that moment's phase: what
  // --export --at 12345 draws of the same frame.
  Picture saved_picture, drawn;
  std::string error;
  ASSERT_TRUE(test::ReadPng(file, saved_picture, error)) << error;
  RasteriseFrame(frame_, 12'345'000'000, drawn);
  EXPECT_TRUE(saved_picture == drawn);

  EXPECT_FALSE(any_key_);
  EXPECT_FALSE(keyboard_.Waiting()) << "Ctrl+F5 reached the show";
}

TEST_F(WindowKeysOnX, APictureThatCannotBeWrittenIsOneLineAndTheShowGoesOn) {
  test::ExportDirectory dir;
  const std::string missing = dir.File("gone");
  WindowInput input(*window_, missing);
  ::testing::internal::CaptureStderr();
  x_->Type(xwindow_, XK_F5, {XK_Control_L});
  x_->Type(xwindow_, XK_Return);
  ASSERT_TRUE(PumpUntil(input, 2'000'000'000, [&] { return keyboard_.Waiting(); }));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("vif-intro: cannot write " + missing + "/vif-intro-002000ms.png", 0), 0u) << said;
  EXPECT_NE(said.find("; the show goes on\n"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(keyboard_.Take().code, key_code::kEnter) << "only the Enter after it reached the show";
  EXPECT_FALSE(keyboard_.Waiting());
  EXPECT_TRUE(dir.Entries().empty());
}
#endif

}  // namespace
}  // namespace vif
