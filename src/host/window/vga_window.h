// The window front end: the VGA's picture of each frame, as the rasteriser
// draws it, shown in an SDL window the way a monitor shows it. It draws only
// when the picture changes: a frame that looks different, or a turn of the
// blink phase while the cursor or a blinking character is on the screen.
// It presents as soon as it has drawn, without waiting for the display's
// refresh: the show's frames come at the VGA's 70.086 Hz, and a display at
// another rate shows the latest one at each of its own refreshes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/frame.h"
#include "host/frame_sink.h"
#include "render/picture.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vif {

struct WindowOptions {
  int scale = 0;  // whole scale; 0: the largest that fits the display
  bool fullscreen = false;  // the whole display, the aspect kept, black bars around
  bool monitor_aspect = false;  // 720x400 shown at 4:3, as a VGA monitor shows it
  std::string title;
};

class VgaWindow : public FrameSink {
 public:
  // Opens the display and a window on it, still hidden (Reveal shows it).
  // SIGINT, SIGTERM and SIGHUP then end the program at once with 128+N: a
  // window leaves nothing to hand back, and the display closes it with the
  // connection. On failure (no display, or one SDL cannot open) returns null
  // and says why in `error`, in one line.
  static std::unique_ptr<VgaWindow> Open(const WindowOptions& options, std::string& error);
  ~VgaWindow() override;
  VgaWindow(const VgaWindow&) = delete;
  VgaWindow& operator=(const VgaWindow&) = delete;

  // Draws the frame if it looks different from what the window shows.
  void Show(const Frame& frame) override;
  void Reveal();
  // Shows what was drawn last again: the window was uncovered or resized.
  void Repaint();

  // When the picture next changes by itself (a blink turn), if it blinks.
  std::optional<std::uint64_t> next_redraw_ns() const;
  // Redraws if the blink phase has turned by `now_ns`.
  void Tick(std::uint64_t now_ns);

  std::uint64_t pictures_drawn() const { return pictures_drawn_; }

 private:
  // What of the frame blinks: the phases that decide how it looks.
  struct BlinkPhase {
    bool cursor_on = false;
    bool characters_on = false;
    friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
  };

  VgaWindow() = default;
  BlinkPhase PhaseAt(std::uint64_t time_ns) const;
  void Draw(const Frame& frame, std::uint64_t time_ns);
  void Present();

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Picture picture_;
  std::optional<Frame> shown_;  // the frame the picture is of
  bool cursor_blinks_ = false;      // in shown_
  bool characters_blink_ = false;   // in shown_
  BlinkPhase drawn_phase_;
  std::uint64_t drawn_ns_ = 0;  // the moment drawn
  std::uint64_t pictures_drawn_ = 0;
};

}  // namespace vif
