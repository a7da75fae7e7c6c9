/*
 * Opens an SDL window and draws text-mode frames in it, blinking included. Show keeps a copy of
 * the frame, notes whether anything in it blinks, and draws; Tick draws that copy again when a
 * blink turns, and next_redraw_ns tells when that may be. Drawing turns the frame into a picture,
 * uploads it to a texture and presents it, so presenting alone can repeat the last picture at a
 * new window size. Open leaves the window hidden until Reveal.
 */
#include "host/window/vga_window.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "display/cell_look.h"
#include "host/window/picture_layout.h"
#include "render/rasteriser.h"

namespace vif {

namespace {

// A handler may call _exit but not exit, which would run cleanup that is unsafe there. SIGINT,
// number 2, gives status 130.
extern "C" void ExitOnSignal(int signo) { _exit(128 + signo); }

void ExitOnSignals() {
  struct sigaction action {};
  action.sa_handler = ExitOnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Two frames look the same when the cells, colours and cursor shown agree.
bool SameLook(const Frame& a, const Frame& b) {
  if (a.columns != b.columns || a.rows != b.rows || a.font_height != b.font_height) return false;
  // The sizes agree by now, so one length serves both frames: 80 by 25 cells take 4000 bytes.
  const auto bytes = static_cast<std::size_t>(a.columns * a.rows * 2);
  return std::memcmp(a.cells.data(), b.cells.data(), bytes) == 0 && a.colours == b.colours &&
         a.cursor_visible == b.cursor_visible && a.cursor_column == b.cursor_column &&
         a.cursor_row == b.cursor_row && a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

// Bit 0x20 of the start line turns the cursor off, and a position outside the screen hides it too;
// neither case needs blink redraws.
bool CursorShows(const Frame& f) {
  return f.cursor_visible && (f.cursor_start & 0x20) == 0 && f.cursor_column >= 0 && f.cursor_column < f.columns &&
         f.cursor_row >= 0 && f.cursor_row < f.rows;
}

bool AnyCharacterBlinks(const Frame& f) {
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.columns; ++c)
      if (ResolveAttribute(f.attribute(c, r)).blink) return true;
  return false;
}

}  // namespace

std::unique_ptr<VgaWindow> VgaWindow::Open(const WindowOptions& options, std::string& error) {
  // The desktop's display, X11 or Wayland, as its variables name it. SDL
  // would go on to displays of its own (a console's KMS, an offscreen one)
  // where no one sees the window; named in SDL_VIDEODRIVER, it may.
  const std::string x_display = Env("DISPLAY");
  const std::string wayland_display = Env("WAYLAND_DISPLAY");
  const bool driver_named = !Env("SDL_VIDEODRIVER").empty();
  if (!driver_named) {
    if (x_display.empty() && wayland_display.empty()) {
      error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
              "play the show in the terminal, without --window";
      return nullptr;
    }
    // With both variables set, SDL tries x11 first and then wayland; with one set, only its own
    // driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x_display.empty() ? "wayland" : wayland_display.empty() ? "x11" : "x11,wayland");
  }
  const std::string display = !x_display.empty() ? x_display : wayland_display;

  // Signals are this program's: SDL would turn them into a close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
  // A driver the user named is accepted whatever it is; otherwise SDL must have ended up on one of
  // these two.
  const bool desktop = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
  if (!started || (!driver_named && !desktop)) {
    error = "cannot open the display '" + display + "' (" + (started ? "no desktop there" : SDL_GetError()) +
            "); play the show in the terminal, without --window";
    // Comes after the message is built, which still needs SDL's error text.
    SDL_Quit();
    return nullptr;
  }
  // From here on the destructor cleans up: an early return destroys what was made so far and shuts
  // SDL down.
  std::unique_ptr<VgaWindow> w(new VgaWindow());
  w->options_ = options;

  int scale = options.scale;
  if (scale <= 0) {
    // Starts at the size of a picture at scale one, to fall back on if SDL cannot give the bounds.
    SDL_Rect usable{0, 0, ShownWidth(), ShownHeight(options.monitor_aspect)};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = LargestWholeScale(usable.w, usable.h, options.monitor_aspect);
  }
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;  // no mode change to undo
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                ShownWidth() * scale, ShownHeight(options.monitor_aspect) * scale, flags);
  // Each step needs the one before it, so the single texture check below catches a failure of
  // window, renderer or texture.
  if (w->window_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (w->renderer_)
    w->texture_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    Picture::kWidth, Picture::kHeight);
  if (!w->texture_) {
    error = "cannot open a window on the display '" + display + "' (" + SDL_GetError() +
            "); play the show in the terminal, without --window";
    return nullptr;
  }
  SDL_SetTextureScaleMode(w->texture_, SDL_ScaleModeNearest);
  SDL_SetWindowMinimumSize(w->window_, 160, 90);
  SDL_StartTextInput();
  ExitOnSignals();
  return w;
}

VgaWindow::~VgaWindow() {
  // The texture goes before its renderer, since destroying a renderer frees its textures too.
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void VgaWindow::Reveal() {
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  Present();
}

// A part that does not blink counts as off at any time, so its phase never differs and causes no
// redraw.
VgaWindow::BlinkPhase VgaWindow::PhaseAt(std::uint64_t time_ns) const {
  return {cursor_blinks_ && CursorBlinkOn(time_ns), characters_blink_ && CharacterBlinkOn(time_ns)};
}

void VgaWindow::Show(const Frame& frame) {
  // The blink flags still belong to the earlier frame here, but frames that look the same blink
  // the same, so the phase holds for the new one.
  if (shown_ && SameLook(*shown_, frame) && PhaseAt(frame.time_ns) == drawn_phase_) return;
  shown_ = frame;
  // Both flags must be set before Draw, which records the phase they give.
  cursor_blinks_ = CursorShows(frame);
  characters_blink_ = AnyCharacterBlinks(frame);
  Draw(frame, frame.time_ns);
}

// No value means nothing on show blinks, so no redraw is due until another frame comes.
std::optional<std::uint64_t> VgaWindow::next_redraw_ns() const {
  if (!shown_ || !(cursor_blinks_ || characters_blink_)) return std::nullopt;
  return NextBlinkTurnNs(drawn_ns_);
}

void VgaWindow::Tick(std::uint64_t now_ns) {
  if (!shown_ || !(cursor_blinks_ || characters_blink_)) return;
  // Calling this often is cheap: between two blink turns the phase matches and nothing is drawn.
  if (PhaseAt(now_ns) != drawn_phase_) Draw(*shown_, now_ns);
}

void VgaWindow::Draw(const Frame& frame, std::uint64_t time_ns) {
  RasteriseFrame(frame, time_ns, picture_);
  // The row length is in bytes, three to a pixel in RGB24.
  SDL_UpdateTexture(texture_, nullptr, picture_.rgb.data(), Picture::kWidth * 3);
  drawn_phase_ = PhaseAt(time_ns);
  drawn_ns_ = time_ns;
  ++pictures_drawn_;
  Present();
}

void VgaWindow::Repaint() { Present(); }

void VgaWindow::Present() {
  int width = 0, height = 0;
  // Asked anew each time, in the renderer's pixels, so a resized window gets a fresh placement.
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  // A window at its own scale shows it whole; one resized by hand, the
  // largest whole scale that fits; the whole display, as large as fits.
  const PixelRect at = PlacePicture(width, height, options_.monitor_aspect, options_.fullscreen,
                                    options_.fullscreen ? options_.scale : 0);
  const SDL_Rect dst{at.x, at.y, at.w, at.h};
  // Black fills whatever the picture leaves uncovered.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace vif
