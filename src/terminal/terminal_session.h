// The terminal as the program borrows it: raw mode while the show runs, what
// the terminal says of itself, and its modes handed back on every way out,
// signals included, and on every suspend.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/signal_watch.h"
#include "terminal/questions/terminal_info.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/terminal_view.h"

namespace vif {

class StartupQuestions;

// The clock of the session's short waits (how long a terminal has to answer
// its questions, or to carry out a resize request): the real one, or a
// test's, so that no test depends on how fast a helper thread runs.
class SessionClock {
 public:
  virtual ~SessionClock() = default;
  virtual std::uint64_t NowMs() = 0;
  // Waits until `fd` is readable or `timeout_ms` has passed (`fd` -1: only
  // waits); poll()'s result.
  virtual int Wait(int fd, int timeout_ms) = 0;
};

class TerminalSession {
 public:
  // Takes over the terminal on `in_fd`/`out_fd`: checks both are terminals,
  // saves the modes, switches to raw mode, and takes over the signals (see
  // SignalWatch: those that end the program hand the terminal back first).
  // On failure returns null and says why in `error`, in one line that names
  // the fix. `clock`: null for the real one; else it must outlive the session.
  static std::unique_ptr<TerminalSession> Open(int in_fd, int out_fd, std::string& error,
                                               SessionClock* clock = nullptr);
  ~TerminalSession();  // Restore()

  // The terminal must be at least columns x rows: if it is smaller, asks it
  // to resize, waits a moment, and looks again. False, with `error` naming
  // the size it has, the size it needs and the way out, if it stays small.
  // A terminal that grew on the request is asked back to its own size on
  // every way out.
  bool EnsureSize(int columns, int rows, std::string& error, bool offer_window = true);
  // Asks a terminal smaller than columns x rows to grow, and goes on at
  // once: the show starts at the size the terminal has. Once it is seen at
  // another size (NoteSize), it is asked back to its own on every way out.
  void AskToGrow(int columns, int rows);
  // The terminal is now columns x rows (a resize was noted).
  void NoteSize(int columns, int rows);
  // Asks the terminal for its cursor, colours, pixels, name, synchronized
  // output and pictures, and reads the answers, in one round or two (each
  // ended by a device-attributes query, so it never hangs; the rounds are
  // StartupQuestions', and questions/round_plan.h says what goes in which,
  // from `wanted` and `setting`); reads $TERM and $COLORTERM for the colour
  // depth.
  TerminalInfo Query(TerminalView wanted = TerminalView::kAuto, const TerminalSetting& setting = {});
  // Keys typed while the terminal answered the questions, as the bytes the
  // terminal sent, for the show to read first; with them the start of a
  // reply the wait ended in the middle of, whose rest is still to come.
  std::string TakeTypedInput();
  // The wait ended before the terminal had answered every question: its
  // answers may still come, late, among the keys.
  bool replies_outstanding() const { return replies_outstanding_; }

  // The terminal's size now; false if it does not know it.
  bool Size(int& columns, int& rows) const;
  // The text area in pixels now, where the terminal says it (the window-size
  // ioctl's pixel fields); unknown otherwise.
  PixelSize TextAreaPixels() const;

  // Bytes the terminal gets on every way out before its modes are restored
  // (from the renderer: colours, palette, cursor). Kept where the signal
  // handler can write them.
  void SetRestoreBytes(const std::string& bytes);
  // Writes the restore bytes (unless the caller has written them already,
  // through its renderer) and the request for the terminal's own size if it
  // grew on the program's, and puts the saved modes back; safe to call twice.
  enum class RestoreBytes { kWrite, kWritten };
  void Restore(RestoreBytes bytes = RestoreBytes::kWrite);

  // The signals while the terminal is taken: notes of suspend, resume and
  // resize, and what wakes the waits for them.
  SignalWatch& signals() { return *signals_; }
  // Ctrl-Z: hands the terminal back as every way out does, stops the
  // program as job control stops it, and once continued takes the terminal
  // again (false if it stays with the shell). What it showed must then be
  // drawn again.
  bool Suspend();
  // Raw mode again (after a stop the session did not see, a SIGSTOP): only
  // in the foreground; false if the terminal stays with the shell.
  bool TakeBack();

 private:
  TerminalSession() = default;
  // Writes one round of questions and hands what comes back to `questions`
  // until the fence or the wait's end; true if the fence came.
  bool AskRound(std::string_view round, StartupQuestions& questions);
  void HandBack();  // restore bytes and saved modes, the session kept
  // Points the signal handler at the restore bytes and the size request,
  // what a signal that ends the program writes.
  void ArmHandBack();
  // Writes the request to grow to at least columns x rows; gives the one
  // that asks it back to `have`.
  std::string AskToGrow(int columns, int rows, int have_columns, int have_rows);

  int in_fd_ = -1;
  int out_fd_ = -1;
  termios saved_{};
  termios raw_{};
  bool restored_ = false;
  SessionClock* clock_ = nullptr;
  std::unique_ptr<SessionClock> own_clock_;
  std::unique_ptr<SignalWatch> signals_;
  // The restore bytes, where the signal handler finds them; replaced only
  // with the signals blocked.
  std::unique_ptr<char[]> restore_bytes_;
  std::size_t restore_length_ = 0;
  // The request that gives the terminal its own size back, if it grew on
  // the program's; and the restore bytes with it after them, the signal
  // handler's copy.
  std::string size_back_;
  // Before it is seen to grow: the request for its own size, and that size.
  std::string grow_back_;
  struct {
    int columns = 0, rows = 0;
  } grown_from_;
  std::unique_ptr<char[]> ending_bytes_;
  std::string typed_;  // what TakeTypedInput hands over
  bool replies_outstanding_ = false;
};

// What the environment says of the terminal that rules the show out, in one
// line that names the way out; empty if nothing does. A dumb terminal
// (TERM=dumb) places nothing and has no colours; a locale whose character
// set is not UTF-8 cannot show the picture's block characters, which most
// other character sets lack, so the show is refused rather than drawn wrong.
std::string TerminalRefusal();

// The one line that says a terminal of `have` is too small for a screen of
// `need`, and what to do, in at most `width` columns.
std::string TooSmallLine(int need_columns, int need_rows, int have_columns, int have_rows, int width,
                         bool offer_window = true);

}  // namespace vif
