// The window on an X server of the test's own, in this process: what it
// draws and when, and the events it feeds the clock.
#include "host/window/vga_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "display/cell_look.h"
#include "display/input_status.h"
#include "display/keyboard.h"
#include "display/machine.h"
#include "host/virtual_host.h"
#include "host/window/window_input.h"
#include "xvfb.h"

namespace vif {
namespace {

// Gives each test its own X server and a revealed window at scale 1, so picture counts start from
// zero. Where no server can be started, the test is skipped with the reason.
class VgaWindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    server_ = test::XvfbServer::Start(why_not);
    if (!server_) GTEST_SKIP() << why_not;
    const char* was = std::getenv("DISPLAY");
    if (was) saved_display_ = was;
    // Must come before Open, since the window connects to whichever display this names.
    setenv("DISPLAY", server_->display().c_str(), 1);
    WindowOptions options;
    options.scale = 1;
    options.title = "test";
    std::string error;
    window_ = VgaWindow::Open(options, error);
    ASSERT_TRUE(window_) << error;
    window_->Reveal();
  }
  void TearDown() override {
    // The window goes first, while its server is still running.
    window_.reset();
    if (saved_display_) setenv("DISPLAY", saved_display_->c_str(), 1);
    else unsetenv("DISPLAY");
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
};

TEST_F(VgaWindowOnX, DrawsOnlyWhenTheLookChanges) {
  Frame f = DosScreen();
  // A visible cursor would blink and add pictures of its own.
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
  // Changes a colour but no cell: the look includes the palette, so this alone needs a new
  // picture.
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
  // One nanosecond before the turn nothing is drawn; at the turn exactly one picture is added.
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
  // The odd byte is the first cell's attribute: 0x87 is the blink bit 0x80 plus colour 7 on
  // background 0.
  f.cells[1] = 0x87;  // blinking light grey on black
  f.time_ns = 0;
  window_->Show(f);
  // Characters turn after a whole number of display frames, counted from time 0, on a period
  // separate from the cursor's.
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
  // SDL copies the event into its queue, from which the input object picks it up.
  SDL_PushEvent(&key);
  // Await only reports that something came; the key must still be there for Pump, which passes it
  // to the keyboard.
  EXPECT_TRUE(input.Await(std::nullopt)) << "an event wakes it";
  EXPECT_TRUE(input.Pump(0, keyboard));
  ASSERT_TRUE(keyboard.Waiting());
  EXPECT_EQ(keyboard.Take().code, key_code::kEnter);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // A quit event surfaces as an exception, not as a false return.
  EXPECT_THROW(input.Pump(0, keyboard), InputClosed);
  EXPECT_FALSE(input.can_type());
  // No second quit was pushed, so this throw shows that the closed state is remembered in the
  // input object rather than read from the queue again.
  EXPECT_THROW(input.Pump(0, keyboard), InputClosed) << "and stays closed";
}

}  // namespace
}  // namespace vif
