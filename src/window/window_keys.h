// The window's own keys, as DOS emulators give them: Alt+Enter switches
// between the window and the whole display, Ctrl+F5 saves the VGA's picture
// of that instant as a PNG in the current directory. These keys are the
// window's: they never reach the show's keyboard, and while held their
// auto-repeat does nothing more.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vif {

class VgaWindow;

enum class WindowCommand {
  kToggleFullscreen,
  kSavePicture,
  kNothing,  // the window's key held down: its auto-repeat
};

// What `event` asks of the window, if it is one of the window's own keys;
// nothing for every other event, which goes on to the show.
std::optional<WindowCommand> WindowCommandOf(const SDL_Event& event);

// The file a picture taken `moment_ms` into the show is saved as:
// vif-intro-012345ms.png.
std::string PictureFileName(std::uint64_t moment_ms);

// Carries out the window's keys on a window.
class WindowKeys {
 public:
  // Pictures go to `directory` (empty: the current one).
  explicit WindowKeys(VgaWindow& window, std::string directory = {})
      : window_(window), directory_(std::move(directory)) {}

  // True if `event` was one of the window's keys, done: it is not the show's.
  // `now_ns` is the moment of the show the window is at.
  bool Take(const SDL_Event& event, std::uint64_t now_ns);

 private:
  // Writes the picture the window shows at `now_ns`, and says where (or
  // why not) on stderr in one line; the show goes on either way.
  void SavePicture(std::uint64_t now_ns);

  VgaWindow& window_;
  std::string directory_;
};

}  // namespace vif
