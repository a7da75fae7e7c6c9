// How the program answers the signals sent to it while it plays.
//
// A signal whose default action would end the program ends it the same way
// whichever it is (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1/2, the
// real-time signals, ...): the terminal, if one is taken, is handed back
// (its modes as they were, colours, palette and cursor reset), and the
// program exits with 128+N. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) hands the terminal back too and then goes on as
// it would have gone (a core dump).
//
// SIGPIPE and SIGXFSZ are ignored instead. They come from the program's own
// writes, a recording into a pipe whose reader quit or a file past the size
// limit, and the write then fails with EPIPE or EFBIG: the recorder ends the
// show at once with a line that names the file, and exit 2. Sent by hand
// with kill, they do nothing.
//
// The signals of job control and of the terminal (SIGTSTP, SIGTTIN, SIGTTOU,
// SIGCONT, SIGWINCH) want the program's attention, not its end: they are
// noted and wake the waits, and the program deals with them between two keys.
//
// Only signals that still have their default action are taken over: what the
// program's parent made ignored (nohup and SIGHUP) stays ignored.
#pragma once

#include <termios.h>

#include <cstddef>
#include <memory>

namespace vif {

// What a signal asked for since the last look.
struct SignalNotes {
  bool suspend = false;  // SIGTSTP (Ctrl-Z), SIGTTIN, SIGTTOU
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
  bool any() const { return suspend || resumed || resized; }
};

// The process's one set of signal actions while the show plays; one at a time.
class SignalWatch {
 public:
  // Takes the signals over; `attention`: note job control and resizes too
  // (with a terminal), else they keep their actions.
  static std::unique_ptr<SignalWatch> Install(bool attention);
  ~SignalWatch();  // the actions as they were
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The terminal to hand back when a signal ends the program: `saved`
  // written back to `in_fd`, after `bytes` to `out_fd`. The bytes must stay
  // valid until replaced or cleared with ClearHandBack.
  void SetHandBack(int in_fd, int out_fd, const termios& saved, const char* bytes, std::size_t length);
  void ClearHandBack();

  // Readable while a note waits: the waits of the real host sleep on it.
  int wake_fd() const { return wake_fds_[0]; }
  bool pending() const;
  // The notes since the last call, cleared.
  SignalNotes Take();

 private:
  SignalWatch() = default;
  int wake_fds_[2] = {-1, -1};
};

// While one lives on the program's thread, a signal that would end the
// program waits until it is gone: a line of a recording is written whole.
class WholeWrite {
 public:
  WholeWrite();
  ~WholeWrite();  // ends the program now if a signal asked for it meanwhile
  WholeWrite(const WholeWrite&) = delete;
  WholeWrite& operator=(const WholeWrite&) = delete;
  // A signal is waiting to end the program.
  static bool EndPending();
};

// What the hand-back after a signal writes before the restore bytes: a
// frame cut short may have left a string open. CAN ends a sixel picture (a
// DCS) and most escape sequences, but kitty reads on through CAN to the
// string terminator, so ST follows it (a lone ST is nothing to a terminal
// with no string open).
inline constexpr char kCloseCutString[] = "\x18\x1b\\";

// Hands the terminal back as the signal handler does, and exits with
// 128 + signo. Async-signal-safe.
[[noreturn]] void EndBySignal(int signo);

// Stops the process as job control does (the default action of `signo`, one
// of SIGTSTP, SIGTTIN, SIGTTOU) and returns once it is continued. In a
// process group that no shell controls the kernel does not stop it; then it
// returns at once.
void StopAsJobControlDoes(int signo);

// Writes everything, as far as the terminal takes it within a second: a
// terminal that reads nothing for that long, or has gone, gets no more; the
// descriptor's own blocking mode is left as it was. Safe in a signal
// handler.
void WriteAll(int fd, const char* data, std::size_t length);

}  // namespace vif
