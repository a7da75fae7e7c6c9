// The one way the show is run, whatever shows it: the signals taken, the
// machine made on the run's host, the show played, and every way it can end
// turned into one exit code and at most one line on stderr. The kinds of run
// (app/play.h) differ only in their host and their outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "display/machine.h"
#include "display/text_console.h"
#include "host/frame_sink.h"
#include "host/show_end.h"
#include "host/signal_watch.h"
#include "record/asciicast_recorder.h"
#include "terminal/cells/terminal_renderer.h"

namespace vif {

// Plays the show from power-on; it ends by throwing ProgramExit (the show's
// own end) or a ShowEnd. What a key script's check plays, unseen.
void PlayShowUnseen(Machine& machine, TextConsole& console);

// One line on stderr, "vif-intro: ...", and the exit code to return.
int ReportFailure(const std::string& line, int code = kExitBadUse);

class ShowRun {
 public:
  // Takes the signals that end a process (see SignalWatch), unless a
  // terminal session holds them already, and makes the machine on `host`.
  explicit ShowRun(MachineHost& host, const PowerOnState& power_on = {});
  ShowRun(const ShowRun&) = delete;
  ShowRun& operator=(const ShowRun&) = delete;

  Machine& machine() { return machine_; }
  TextConsole& console() { return console_; }

  // Plays the show, then `finish` whatever ended it (the front ends handed
  // back, the files written to their end; told whether the show ended by
  // itself), which may end the run with a ShowEnd of its own. Gives the exit
  // code: the show's own (0; 255 for a Ctrl-Break), or the first ShowEnd's,
  // after its line on stderr.
  int Play(const std::function<void(bool show_ended)>& finish = {});

 private:
  std::unique_ptr<SignalWatch> signals_;
  Machine machine_;
  TextConsole console_;
};

// The recording of an 80x50 terminal's view, as a headless run or a window
// writes it beside what it shows: the file opened before anything is shown,
// the renderer attached once the machine is made.
class TallRecording {
 public:
  // Opens `path` if there is one; false, with `error` naming the file and
  // why, if it cannot be written.
  bool Open(const std::optional<std::string>& path, std::string& error);
  void Attach(FrameFanOut& sinks, std::uint8_t startup_attribute);
  // Writes the hand-back; throws OutputFailed if the recording could not be
  // written to its end.
  void Finish();

  std::uint64_t bytes_written() const { return renderer_ ? renderer_->bytes_written() : 0; }
  std::uint64_t frames_written() const { return renderer_ ? renderer_->frames_written() : 0; }

 private:
  std::unique_ptr<AsciicastRecorder> recorder_;
  std::unique_ptr<TerminalRenderer> renderer_;
};

}  // namespace vif
