// The terminal as the program borrows it: raw mode while the show runs, what
// the terminal says of itself, and its modes handed back on every way out,
// signals included.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <memory>
#include <string>

#include "host/terminal/terminal_info.h"

namespace vif {

class TerminalSession {
 public:
  // Takes over the terminal on `in_fd`/`out_fd`: checks both are terminals,
  // saves the modes, switches to raw mode, and installs the handlers for
  // SIGINT, SIGTERM and SIGHUP (which hand the terminal back and end the
  // program with 128+N). On failure returns null and says why in `error`,
  // in one line that names the fix.
  static std::unique_ptr<TerminalSession> Open(int in_fd, int out_fd, std::string& error);
  ~TerminalSession();  // Restore()

  // The terminal must be at least columns x rows: if it is smaller, asks it
  // to resize, waits a moment, and looks again. False, with `error` naming
  // the size it has and the size it needs, if it stays small.
  bool EnsureSize(int columns, int rows, std::string& error);
  // Asks the terminal for its cursor, colours and synchronized output, and
  // reads the answers (a round ended by a device-attributes query, so it
  // never hangs); reads $TERM and $COLORTERM for the colour depth.
  TerminalInfo Query();
  // Keys typed while the terminal answered the questions, as the bytes the
  // terminal sent, for the show to read first.
  std::string TakeTypedInput();

  // Bytes the terminal gets on every way out before its modes are restored
  // (from the renderer: colours, palette, cursor). Kept where the signal
  // handler can write them.
  void SetRestoreBytes(const std::string& bytes);
  // Writes the restore bytes and puts the saved modes back; safe to call twice.
  void Restore();

 private:
  TerminalSession() = default;
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

  int in_fd_ = -1;
  int out_fd_ = -1;
  termios saved_{};
  bool restored_ = false;
  struct sigaction previous_[3] = {};
  // The restore bytes, where the signal handler finds them; replaced only
  // with the signals blocked.
  std::unique_ptr<char[]> restore_bytes_;
  std::size_t restore_length_ = 0;
  std::string typed_;  // what TakeTypedInput hands over
};

}  // namespace vif
