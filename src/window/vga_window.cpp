#include "window/vga_window.h"

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/cell_look.h"
#include "window/picture_layout.h"
#include "window/x11_display.h"
#include "render/rasteriser.h"

namespace vif {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Two frames look the same when the cells, colours and cursor shown agree.
bool SameLook(const Frame& a, const Frame& b) {
  if (a.columns != b.columns || a.rows != b.rows || a.font_height != b.font_height) return false;
  const auto bytes = static_cast<std::size_t>(a.columns * a.rows * 2);
  return std::memcmp(a.cells.data(), b.cells.data(), bytes) == 0 && a.colours == b.colours &&
         a.cursor_visible == b.cursor_visible && a.cursor_column == b.cursor_column &&
         a.cursor_row == b.cursor_row && a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

bool CursorShows(const Frame& f) {
  return f.cursor_visible && (f.cursor_start & 0x20) == 0 && f.cursor_column >= 0 && f.cursor_column < f.columns &&
         f.cursor_row >= 0 && f.cursor_row < f.rows;
}

// A colour in the window's pixel format. Packed formats (every desktop's)
// are put together here, a palette one is looked up.
std::uint32_t PixelOf(const SDL_PixelFormat* f, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (f->palette) return SDL_MapRGB(f, r, g, b);
  return static_cast<std::uint32_t>(r >> f->Rloss) << f->Rshift | static_cast<std::uint32_t>(g >> f->Gloss) << f->Gshift |
         static_cast<std::uint32_t>(b >> f->Bloss) << f->Bshift | f->Amask;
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
              "play the show in the terminal, without " + options.asked_by;
      return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x_display.empty() ? "wayland" : wayland_display.empty() ? "x11" : "x11,wayland");
  }
  const std::string display = !x_display.empty()         ? x_display
                              : !wayland_display.empty() ? wayland_display
                                                         : Env("SDL_VIDEODRIVER");

  // Signals are this program's: SDL would turn them into a close request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's pixels as an image in shared memory, not a GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
  const bool desktop = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
  if (driver && std::strcmp(driver, "x11") == 0) HandleX11Errors();
  if (!started || (!driver_named && !desktop)) {
    error = "cannot open the display '" + display + "' (" + (started ? "no desktop there" : SDL_GetError()) +
            "); play the show in the terminal, without " + options.asked_by;
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<VgaWindow> w(new VgaWindow());
  w->options_ = options;
  // A scale asked for a window is the window's size: on the whole display
  // (Alt+Enter) the picture fills it, as with --fullscreen alone.
  if (!options.fullscreen) w->options_.scale = 0;

  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, ShownWidth(), ShownHeight(options.monitor_aspect)};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = LargestWholeScale(usable.w, usable.h, options.monitor_aspect);
  }
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  int width = ShownWidth() * scale, height = ShownHeight(options.monitor_aspect) * scale;
  w->windowed_x_ = w->windowed_y_ = static_cast<int>(SDL_WINDOWPOS_CENTERED);
  w->windowed_w_ = width;
  w->windowed_h_ = height;
  if (options.fullscreen) {
    // The desktop's own mode, nothing to undo; and the display's size from
    // the start, where no window manager is there to make it so.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      width = mode.w;
      height = mode.h;
    }
  }
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                flags);
  if (!w->window_ || !SDL_GetWindowSurface(w->window_)) {
    error = "cannot open a window on the display '" + display + "' (" + SDL_GetError() +
            "); play the show in the terminal, without " + options.asked_by;
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, 160, 90);
  SDL_StartTextInput();
  // The window manager's close comes as a request; a window destroyed by
  // another client comes only as the server's own event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return w;
}

VgaWindow::~VgaWindow() {
  // A window another program destroyed makes its own destruction an error,
  // to be passed over.
  if (window_) DestroyWindowOnX11(window_);
  SDL_Quit();
}

void VgaWindow::Reveal() {
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  Repaint();
}

VgaWindow::BlinkPhase VgaWindow::PhaseAt(std::uint64_t time_ns) const {
  return {cursor_blinks_ && CursorBlinkOn(time_ns), characters_blink_ && CharacterBlinkOn(time_ns)};
}

void VgaWindow::Show(const Frame& frame) {
  if (shown_ && SameLook(*shown_, frame) && PhaseAt(frame.time_ns) == drawn_phase_) return;
  shown_ = frame;
  cursor_blinks_ = CursorShows(frame);
  characters_blink_ = AnyCharacterBlinks(frame);
  Draw(frame, frame.time_ns);
}

std::optional<std::uint64_t> VgaWindow::next_redraw_ns() const {
  if (!shown_ || !(cursor_blinks_ || characters_blink_)) return std::nullopt;
  return NextBlinkTurnNs(drawn_ns_);
}

void VgaWindow::Tick(std::uint64_t now_ns) {
  if (!shown_ || !(cursor_blinks_ || characters_blink_)) return;
  if (PhaseAt(now_ns) != drawn_phase_) Draw(*shown_, now_ns);
}

void VgaWindow::Draw(const Frame& frame, std::uint64_t time_ns) {
  RasteriseFrame(frame, time_ns, picture_);
  drawn_phase_ = PhaseAt(time_ns);
  drawn_ns_ = time_ns;
  ++pictures_drawn_;
  Send(picture_, false);
  // What was sent is kept; the next picture is drawn over the one before.
  std::swap(picture_.rgb, sent_.rgb);
}

int VgaWindow::x11_fd() const { return X11ConnectionFd(window_); }

bool VgaWindow::DestroyedBy(const SDL_Event& event) const { return X11WindowDestroyed(event, window_); }

void VgaWindow::Repaint() {
  if (sent_valid_) Send(sent_, true);
}

std::string VgaWindow::drawn_with() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::string(driver ? driver : "unknown") + " window surface";
}

void VgaWindow::Send(const Picture& picture, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  if (surface != layout_surface_ || surface->w != layout_w_ || surface->h != layout_h_) {
    // A window at its own scale shows it whole; one resized by hand, the
    // largest whole scale that fits; the whole display, as large as fits.
    at_ = PlacePicture(surface->w, surface->h, options_.monitor_aspect, options_.fullscreen,
                       options_.fullscreen ? options_.scale : 0);
    source_x_.resize(static_cast<std::size_t>(at_.w));
    source_y_.resize(static_cast<std::size_t>(at_.h));
    for (int x = 0; x < at_.w; ++x)
      source_x_[static_cast<std::size_t>(x)] = (2 * x + 1) * Picture::kWidth / (2 * at_.w);
    for (int y = 0; y < at_.h; ++y)
      source_y_[static_cast<std::size_t>(y)] = (2 * y + 1) * Picture::kHeight / (2 * at_.h);
    line_.resize(static_cast<std::size_t>(at_.w));
    layout_surface_ = surface;
    layout_w_ = surface->w;
    layout_h_ = surface->h;
    whole = true;
  }
  if (!sent_valid_) whole = true;  // nothing to compare with

  // Which of the picture's scan lines differ from what the window shows.
  constexpr std::size_t kLineBytes = static_cast<std::size_t>(Picture::kWidth) * 3;
  std::array<bool, Picture::kHeight> changed{};
  bool any = whole;
  for (int y = 0; y < Picture::kHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kLineBytes;
    changed[static_cast<std::size_t>(y)] =
        whole || std::memcmp(picture.rgb.data() + at, sent_.rgb.data() + at, kLineBytes) != 0;
    any = any || changed[static_cast<std::size_t>(y)];
  }
  if (!any) return;

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));  // the bars
  const SDL_PixelFormat* format = surface->format;
  const int bytes = format->BytesPerPixel;
  std::vector<SDL_Rect> rects;
  int converted = -1;  // the picture line in line_
  for (int y = 0; y < at_.h; ++y) {
    const int source = source_y_[static_cast<std::size_t>(y)];
    if (!changed[static_cast<std::size_t>(source)]) continue;
    if (source != converted) {
      const std::uint8_t* in = picture.rgb.data() + static_cast<std::size_t>(source) * kLineBytes;
      for (int x = 0; x < at_.w; ++x) {
        const std::uint8_t* dot = in + source_x_[static_cast<std::size_t>(x)] * 3;
        line_[static_cast<std::size_t>(x)] = PixelOf(format, dot[0], dot[1], dot[2]);
      }
      converted = source;
    }
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(at_.y + y) * surface->pitch +
                static_cast<std::ptrdiff_t>(at_.x) * bytes;
    if (bytes == 4) {
      std::memcpy(row, line_.data(), line_.size() * 4);
    } else {
      for (int x = 0; x < at_.w; ++x) std::memcpy(row + x * bytes, &line_[static_cast<std::size_t>(x)], bytes);
    }
    if (!rects.empty() && rects.back().y + rects.back().h == at_.y + y) ++rects.back().h;
    else rects.push_back({at_.x, at_.y + y, at_.w, 1});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) SDL_UpdateWindowSurface(window_);
  else SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  sent_valid_ = true;
}

}  // namespace vif
