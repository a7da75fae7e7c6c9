// The window on an X server of the test's own, in this process: what it
// draws and when, and the events it feeds the clock.
#include "window/vga_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display/cell_look.h"
#include "display/input_status.h"
#include "display/keyboard.h"
#include "display/machine.h"
#include "host/virtual_host.h"
#include "window/window_input.h"
#include "config.h"
#include "render/rasteriser.h"
#include "xvfb.h"
#if VIF_HAVE_X11
#include <X11/Xlib.h>

#include <algorithm>
#endif
#if VIF_TEST_HAVE_XTEST
#include <unistd.h>

#include "x_client.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vif {
namespace {

class VgaWindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // What Xlib, SDL and the libraries SDL loads and unloads allocate and
    // keep to the end is not this program's to free; the leak checker is
    // told to look away while the window is open.
    __lsan_disable();
    lsan_disabled_ = true;
#endif
    std::string why_not;
    server_ = test::XvfbServer::Start(why_not, "1600x1200x24");
    if (!server_) GTEST_SKIP() << why_not;
    const char* was = std::getenv("DISPLAY");
    if (was) saved_display_ = was;
    setenv("DISPLAY", server_->display().c_str(), 1);
    Open(1, false);
  }
  void TearDown() override {
    window_.reset();
    if (saved_display_) setenv("DISPLAY", saved_display_->c_str(), 1);
    else unsetenv("DISPLAY");
#if defined(__SANITIZE_ADDRESS__)
    if (lsan_disabled_) __lsan_enable();
#endif
  }

  void Open(int scale, bool aspect) {
    window_.reset();
    WindowOptions options;
    options.scale = scale;
    options.monitor_aspect = aspect;
    options.title = "test";
    std::string error;
    window_ = VgaWindow::Open(options, error);
    ASSERT_TRUE(window_) << error;
    window_->Reveal();
  }

  // The screen a PC starts on: 80x25, light grey on black, cursor shown.
  static Frame DosScreen() {
    VirtualHost host(std::vector<ScriptedKey>{});
    Machine machine(host);
    return machine.Snapshot();
  }

  std::unique_ptr<test::XvfbServer> server_;
  std::optional<std::string> saved_display_;
  std::unique_ptr<VgaWindow> window_;
  bool lsan_disabled_ = false;
};

TEST_F(VgaWindowOnX, DrawsOnlyWhenTheLookChanges) {
  Frame f = DosScreen();
  f.cursor_visible = false;
  window_->Show(f);
  EXPECT_EQ(window_->pictures_drawn(), 1u);
  f.time_ns += 5'000'000'000;  // later, and the same to look at
  window_->Show(f);
  EXPECT_EQ(window_->pictures_drawn(), 1u);
  EXPECT_EQ(window_->next_redraw_ns(), std::nullopt) << "nothing blinks";

  f.cells[0] = 'X';
  window_->Show(f);
  EXPECT_EQ(window_->pictures_drawn(), 2u);
  f.colours[7] = {};
  window_->Show(f);
  EXPECT_EQ(window_->pictures_drawn(), 3u);
  f.cursor_visible = true;
  window_->Show(f);
  EXPECT_EQ(window_->pictures_drawn(), 4u);
}

TEST_F(VgaWindowOnX, RedrawsAtEachBlinkTurnOfTheCursor) {
  Frame f = DosScreen();
  ASSERT_TRUE(f.cursor_visible);
  f.time_ns = 0;
  window_->Show(f);
  const std::uint64_t turn = NextBlinkTurnNs(0);
  EXPECT_EQ(window_->next_redraw_ns(), turn);
  window_->Tick(turn - 1);
  EXPECT_EQ(window_->pictures_drawn(), 1u);
  window_->Tick(turn);
  EXPECT_EQ(window_->pictures_drawn(), 2u);
  EXPECT_EQ(window_->next_redraw_ns(), NextBlinkTurnNs(turn));
  // A frame of the same look within the phase drawn draws nothing.
  f.time_ns = turn + 1;
  window_->Show(f);
  EXPECT_EQ(window_->pictures_drawn(), 2u);
}

TEST_F(VgaWindowOnX, RedrawsBlinkingCharactersAtTheirTurn) {
  Frame f = DosScreen();
  f.cursor_visible = false;
  f.cells[1] = 0x87;  // blinking light grey on black
  f.time_ns = 0;
  window_->Show(f);
  const std::uint64_t characters_turn = InputStatus::kFrameNs * kCharacterBlinkFrames;
  window_->Tick(characters_turn - 1);
  EXPECT_EQ(window_->pictures_drawn(), 1u) << "the cursor's turns alone change nothing here";
  window_->Tick(characters_turn);
  EXPECT_EQ(window_->pictures_drawn(), 2u);
}

TEST_F(VgaWindowOnX, KeysReachTheKeyboardAndACloseEndsTheInput) {
  WindowInput input(*window_);
  Keyboard keyboard;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_RETURN;
  key.key.keysym.sym = SDLK_RETURN;
  SDL_PushEvent(&key);
  EXPECT_TRUE(input.Await(std::nullopt)) << "an event wakes it";
  EXPECT_TRUE(input.Pump(0, keyboard));
  ASSERT_TRUE(keyboard.Waiting());
  EXPECT_EQ(keyboard.Take().code, key_code::kEnter);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(input.Pump(0, keyboard), InputClosed);
  EXPECT_FALSE(input.can_type());
  EXPECT_THROW(input.Pump(0, keyboard), InputClosed) << "and stays closed";
}


#if VIF_HAVE_X11
// An error the X server reports is one line, once, not the end of the show.
TEST_F(VgaWindowOnX, ErrorsTheXServerReportsDoNotEndTheProgram) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  ::testing::internal::CaptureStderr();
  XFreePixmap(display, 0x7FFFFFFF);
  XSync(display, False);
  XFreePixmap(display, 0x7FFFFFFF);
  XSync(display, False);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("vif-intro: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
  XCloseDisplay(display);
}
#endif

#if VIF_TEST_HAVE_XTEST
// A screen with something in every colour, to see each dot land.
Frame ColourfulScreen() {
  VirtualHost host(std::vector<ScriptedKey>{});
  Machine machine(host);
  Frame f = machine.Snapshot();
  f.cursor_visible = false;
  for (int i = 0; i < 80 * 25; ++i) {
    f.cells[static_cast<std::size_t>(i * 2)] = static_cast<std::uint8_t>(i * 7 % 256);
    f.cells[static_cast<std::size_t>(i * 2 + 1)] = static_cast<std::uint8_t>(i % 128);
  }
  return f;
}

// The window's pixels once the picture is there, read back from the X server.
std::vector<Rgb8> WindowPixels(const std::string& display, int width, int height) {
  auto x = test::XClient::Open(display);
  std::vector<Rgb8> pixels;
  if (!x) return pixels;
  for (int tries = 0; tries < 100; ++tries) {
    if (const Window w = x->WindowOf(getpid()); w && x->Pixels(w, width, height, pixels)) return pixels;
    usleep(20'000);
  }
  pixels.clear();
  return pixels;
}

TEST_F(VgaWindowOnX, AtScaleTwoEveryDotIsTwoByTwoPixels) {
  Open(2, false);
  const Frame f = ColourfulScreen();
  window_->Show(f);
  Picture drawn;
  RasteriseFrame(f, f.time_ns, drawn);
  const auto pixels = WindowPixels(server_->display(), 1440, 800);
  ASSERT_EQ(pixels.size(), 1440u * 800u);
  int wrong = 0;
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1440; ++x)
      if (!(pixels[static_cast<std::size_t>(y * 1440 + x)] == drawn.at(x / 2, y / 2))) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// At 4:3 the 400 lines are shown on 540: each line once or twice, in order,
// none left out; across, dot for dot.
TEST_F(VgaWindowOnX, AtMonitorAspectEveryLineShowsInOrder) {
  Open(1, true);
  const Frame f = ColourfulScreen();
  window_->Show(f);
  Picture drawn;
  RasteriseFrame(f, f.time_ns, drawn);
  const auto pixels = WindowPixels(server_->display(), 720, 540);
  ASSERT_EQ(pixels.size(), 720u * 540u);
  auto row_is = [&](int y, int line) {
    for (int x = 0; x < 720; ++x)
      if (!(pixels[static_cast<std::size_t>(y * 720 + x)] == drawn.at(x, line))) return false;
    return true;
  };
  int line = 0;
  std::vector<int> times(400, 0);
  for (int y = 0; y < 540; ++y) {
    if (!row_is(y, line) && line + 1 < 400 && row_is(y, line + 1)) ++line;
    ASSERT_TRUE(row_is(y, line)) << "window line " << y << " shows no next picture line";
    ++times[static_cast<std::size_t>(line)];
  }
  EXPECT_EQ(line, 399);
  for (int l = 0; l < 400; ++l) EXPECT_TRUE(times[static_cast<std::size_t>(l)] == 1 || times[static_cast<std::size_t>(l)] == 2) << l;
}
#endif

}  // namespace
}  // namespace vif
