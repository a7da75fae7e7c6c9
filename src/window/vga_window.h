// The window front end: the VGA's picture of each frame, as the rasteriser
// draws it, shown in an SDL window the way a monitor shows it. It draws only
// when the picture changes: a frame that looks different, or a turn of the
// blink phase while the cursor or a blinking character is on the screen.
//
// The picture goes straight into the window's own pixels (on X11 a shared
// memory image), scaled here, dot by dot, and only the scan lines that
// changed are sent to the display; a sign frame is a few lines. It is sent
// as soon as it is drawn, without waiting for the display's refresh: the
// show's frames come at the VGA's 70.086 Hz, and a display at another rate
// shows the latest one at each of its own refreshes. (A GL texture would
// leave the scaling to a graphics card, but where the only GL is a software
// one, as on a virtual display, every picture would cost the CPU several
// milliseconds.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/frame.h"
#include "host/frame_sink.h"
#include "window/picture_layout.h"
#include "window/window_options.h"
#include "render/picture.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace vif {

class VgaWindow : public FrameSink {
 public:
  // Opens the display and a window on it, still hidden (Reveal shows it).
  // Signals stay the program's (SDL installs no handlers of its own): a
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
  // Sends the whole picture again: the window was uncovered or resized.
  void Repaint();

  // When the picture next changes by itself (a blink turn), if it blinks.
  std::optional<std::uint64_t> next_redraw_ns() const;
  // Redraws if the blink phase has turned by `now_ns`.
  void Tick(std::uint64_t now_ns);

  // Whether `event` says the window was destroyed under the program (by
  // another client of the display, with no close request first).
  bool DestroyedBy(const SDL_Event& event) const;

  // Alt+Enter: from the window to the whole display (the picture as
  // --fullscreen shows it) and back to the window as it was.
  void ToggleFullscreen();
  bool fullscreen() const { return options_.fullscreen; }
  // The picture the window shows at `time_ns`, as the rasteriser draws it
  // (the same dots --export draws of that moment); false before any frame.
  bool PictureAt(std::uint64_t time_ns, Picture& out) const;

  std::uint64_t pictures_drawn() const { return pictures_drawn_; }
  // The X connection the window is on, to wait for its events on; -1 when
  // it is not on X11.
  int x11_fd() const;
  // How the pixels reach the display (SDL's video driver).
  std::string drawn_with() const;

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
  // Copies the lines of `picture` that differ from what was sent (all of
  // them when `whole`) into the window, scaled, and sends them to the display.
  void Send(const Picture& picture, bool whole);

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  // Where the window goes back to from the whole display: as it was before,
  // or, opened on the whole display, at its own scale in the middle.
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
  Picture picture_;  // being drawn
  Picture sent_;     // in the window now
  bool sent_valid_ = false;
  // Where the picture lies in the window and, for each of its pixels, the
  // dot of the picture it shows (nearest).
  SDL_Surface* layout_surface_ = nullptr;
  int layout_w_ = 0, layout_h_ = 0;
  PixelRect at_;
  std::vector<int> source_x_, source_y_;
  std::vector<std::uint32_t> line_;  // one scaled line in the window's pixel format

  std::optional<Frame> shown_;  // the frame the picture is of
  bool cursor_blinks_ = false;      // in shown_
  bool characters_blink_ = false;   // in shown_
  BlinkPhase drawn_phase_;
  std::uint64_t drawn_ns_ = 0;  // the moment drawn
  std::uint64_t pictures_drawn_ = 0;
};

}  // namespace vif
