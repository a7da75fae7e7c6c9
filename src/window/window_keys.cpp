#include "window/window_keys.h"

#include <cstdio>

#include "export/png_file.h"
#include "render/picture.h"
#include "window/vga_window.h"

namespace vif {

namespace {

// Which modifiers a window key wants held, and which not. AltGr (SDL's
// "mode" key) types the layout's characters: it is no Alt here.
struct WindowKey {
  SDL_Scancode scancode;
  Uint16 held;    // one of these must be down
  Uint16 absent;  // none of these may be
  WindowCommand command;
};

constexpr WindowKey kWindowKeys[] = {
    {SDL_SCANCODE_RETURN, KMOD_ALT, KMOD_CTRL | KMOD_MODE | KMOD_GUI, WindowCommand::kToggleFullscreen},
    {SDL_SCANCODE_KP_ENTER, KMOD_ALT, KMOD_CTRL | KMOD_MODE | KMOD_GUI, WindowCommand::kToggleFullscreen},
    {SDL_SCANCODE_F5, KMOD_CTRL, KMOD_ALT | KMOD_MODE | KMOD_GUI, WindowCommand::kSavePicture},
};

}  // namespace

std::optional<WindowCommand> WindowCommandOf(const SDL_Event& event) {
  // Only presses: a key let go types nothing on the PC's keyboard.
  if (event.type != SDL_KEYDOWN) return std::nullopt;
  const SDL_Keysym& key = event.key.keysym;
  for (const WindowKey& k : kWindowKeys) {
    if (key.scancode != k.scancode) continue;
    if ((key.mod & k.held) == 0 || (key.mod & k.absent) != 0) return std::nullopt;
    return event.key.repeat ? WindowCommand::kNothing : k.command;
  }
  return std::nullopt;
}

std::string PictureFileName(std::uint64_t moment_ms) {
  char name[48];
  std::snprintf(name, sizeof name, "vif-intro-%06llums.png", static_cast<unsigned long long>(moment_ms));
  return name;
}

bool WindowKeys::Take(const SDL_Event& event, std::uint64_t now_ns) {
  const auto command = WindowCommandOf(event);
  if (!command) return false;
  switch (*command) {
    case WindowCommand::kToggleFullscreen: window_.ToggleFullscreen(); break;
    case WindowCommand::kSavePicture: SavePicture(now_ns); break;
    case WindowCommand::kNothing: break;
  }
  return true;
}

void WindowKeys::SavePicture(std::uint64_t now_ns) {
  // The moment in whole milliseconds, and the picture of exactly that
  // moment: the same as `--export F.png --at MS` draws of it.
  const std::uint64_t moment_ms = now_ns / 1'000'000;
  Picture picture;
  if (!window_.PictureAt(moment_ms * 1'000'000, picture)) return;  // nothing on the screen yet
  const std::string name = PictureFileName(moment_ms);
  const std::string path = directory_.empty() ? name : directory_ + "/" + name;
  std::string error;
  if (WritePng(picture, path, error))
    std::fprintf(stderr, "vif-intro: the picture at %llu.%03llu s is in %s\n",
                 static_cast<unsigned long long>(moment_ms / 1000), static_cast<unsigned long long>(moment_ms % 1000),
                 path.c_str());
  else
    std::fprintf(stderr, "vif-intro: %s; the show goes on\n", error.c_str());
}

}  // namespace vif
