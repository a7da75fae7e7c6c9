// The one way the show is run, whatever shows it: the signals taken, the
// machine made on the run's host, the show played, and every way it can end
// turned into one exit code and at most one line on stderr. The kinds of run
// (app/play.h) differ only in their host and their outputs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "display/machine.h"
#include "display/text_console.h"
#include "host/show_end.h"
#include "host/signal_watch.h"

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
  // A run's files get their first bytes after this: from here on a write
  // that a pipe or the file-size limit refuses fails with an error that
  // names the file, where before it the signal would end the program.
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

}  // namespace vif
