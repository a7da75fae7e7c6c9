#include "app/runner.h"

#include <cstdio>

#include "show/intro/run_intro.h"
#include "show/show.h"

namespace vif {

void PlayShowUnseen(Machine& machine, TextConsole& console) {
  Show show(machine, console);
  RunIntro(show);
}

int ReportFailure(const std::string& line, int code) {
  std::fprintf(stderr, "vif-intro: %s\n", line.c_str());
  return code;
}

// No terminal to hand back, maybe, but a recording to keep whole and its
// write errors to report rather than die of: every run takes the signals.
// A terminal session has taken them already, with its hand-back; then
// Install gives nothing, and the session's stay.
ShowRun::ShowRun(MachineHost& host, const PowerOnState& power_on)
    : signals_(SignalWatch::Install(false)), machine_(host, power_on), console_(machine_) {
  // The show ends by the program's exit, which unwinds to Play; the first
  // exception a process throws pays for finding the unwinder's tables (a
  // few hundred microseconds, measured), which would make the hand-back
  // after the show's last frame that late. Paid here, before the show.
  try {
    throw ProgramExit{0};
  } catch (const ProgramExit&) {
  }
}

int ShowRun::Play(const std::function<void(bool show_ended)>& finish) {
  int code = kExitShowEnded;
  std::string line;
  bool failed = false;
  try {
    PlayShowUnseen(machine_, console_);
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const ShowEnd& e) {
    code = e.exit_code();
    line = e.line();
    failed = true;
  }
  // Whatever ended the show, the front ends are handed back and the files
  // finished; the first failure is the one the user hears of.
  try {
    if (finish) finish(!failed);
  } catch (const ShowEnd& e) {
    if (!failed) {
      code = e.exit_code();
      line = e.line();
    }
  }
  if (!line.empty()) ReportFailure(line, code);
  return code;
}

}  // namespace vif
