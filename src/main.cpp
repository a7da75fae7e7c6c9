// vif-intro: picks the host the command line asks for, builds the PC on it,
// and runs the show.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "host/asciicast_recorder.h"
#include "host/fd_output.h"
#include "host/options.h"
#include "host/real_host.h"
#include "host/terminal_renderer.h"
#include "host/terminal_session.h"
#include "host/virtual_host.h"
#include "intro/run_intro.h"
#include "intro/show.h"

namespace {

constexpr int kExitBadUse = 2;
constexpr int kExitUnexpected = 1;
constexpr int kTallColumns = 80;
constexpr int kTallRows = 50;

int Fail(const std::string& line, int code = kExitBadUse) {
  std::fprintf(stderr, "vif-intro: %s\n", line.c_str());
  return code;
}

// Runs the show on a machine until it ends the program; gives the exit code.
int PlayShow(vif::Machine& machine, vif::TextConsole& console) {
  // RunIntro has to leave by an exception: nothing is returned after the try block. Its last call,
  // Terminate(0), is the ordinary end, and the exit code travels in ProgramExit.
  vif::Show show(machine, console);
  try {
    vif::RunIntro(show);
  } catch (const vif::ProgramExit& e) {
    return e.code;
  }
}

int RunHeadless(const vif::Options& o) {
  vif::VirtualHost host(o.keys);
  // Declared before the renderer, which writes into it, so that it is destroyed after it.
  std::unique_ptr<vif::AsciicastRecorder> recorder;
  std::unique_ptr<vif::TerminalRenderer> renderer;
  if (o.record_path) {
    std::string error;
    recorder = vif::AsciicastRecorder::Open(*o.record_path, kTallColumns, kTallRows, "xterm-256color", error);
    if (!recorder) return Fail(error);
  }
  vif::Machine machine(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  vif::TextConsole console(machine);
  if (recorder) {
    vif::TerminalRendererOptions ro;
    ro.live = false;
    ro.terminal.columns = kTallColumns;
    ro.terminal.rows = kTallRows;
    ro.terminal.term = "xterm-256color";
    // Read from the console, so the renderer can only be built once the console exists.
    ro.startup_attribute = console.StartupAttribute;
    renderer = std::make_unique<vif::TerminalRenderer>(*recorder, ro);
    host.AddSink(renderer.get());
  }
  int code;
  try {
    code = PlayShow(machine, console);
  } catch (const vif::KeyScriptEnded&) {
    return Fail("the show waits for a key after the last --key; add one, such as --key 30000:\\r");
  }
  // Comes before the return so that the closing bytes still reach the recording.
  if (renderer) renderer->Restore();
  return code;
}

int RunInTerminal(const vif::Options& o) {
  std::string error;
  std::unique_ptr<vif::AsciicastRecorder> recorder;
  // Both ends are checked before the session opens, so a pipe on either side is refused with the
  // terminal untouched.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return Fail("standard input and output must be a terminal; run it in a terminal, or use --headless");
  auto session = vif::TerminalSession::Open(STDIN_FILENO, STDOUT_FILENO, error);
  if (!session) return Fail(error);
  if (!session->EnsureSize(kTallColumns, kTallRows, error)) {
    // From here on each early return restores the session first, so the error line is printed to a
    // terminal already handed back.
    session->Restore();
    return Fail(error);
  }
  const vif::TerminalInfo info = session->Query();
  if (o.record_path) {
    // The recording takes the size and type the terminal reported, not the fixed 80x50 of a
    // headless one, because both receive the same bytes.
    recorder = vif::AsciicastRecorder::Open(*o.record_path, info.columns, info.rows, info.term, error);
    if (!recorder) {
      session->Restore();
      return Fail(error);
    }
  }

  // The screen DOS left: the terminal as the shell left it, 80 columns and as
  // many rows as the tall mode has, the cursor where the shell's cursor is.
  vif::PowerOnState power_on;
  power_on.font_8x8 = true;
  // The terminal counts from 1 and the machine from 0. A reported column of 120 is cut to 80 and
  // becomes 79; with no report, 1 becomes 0, the left edge.
  power_on.cursor_column = std::min(info.cursor_column.value_or(1), kTallColumns) - 1;
  power_on.cursor_row = std::min(info.cursor_row.value_or(1), kTallRows) - 1;

  vif::RealHost host(STDIN_FILENO);
  vif::Machine machine(host, power_on);
  vif::TextConsole console(machine);

  vif::FdOutput terminal(STDOUT_FILENO);
  vif::TeeOutput out;
  // The tee holds plain pointers, so the terminal output and the recorder must outlive it.
  out.Add(&terminal);
  if (recorder) out.Add(recorder.get());
  vif::TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = info;
  ro.startup_attribute = console.StartupAttribute;
  vif::TerminalRenderer renderer(out, ro);
  // Handed over before the show draws anything, so the session already holds the bytes that undo
  // the renderer's changes.
  session->SetRestoreBytes(renderer.RestoreSequence());
  host.AddSink(&renderer);

  int code;
  try {
    code = PlayShow(machine, console);
  } catch (const vif::InputClosed&) {
    // Sets the code rather than returning, so closed input still passes through both restores
    // below.
    code = kExitUnexpected;
  }
  // The renderer goes first, as it still writes to the terminal that the session then gives back.
  renderer.Restore();
  session->Restore();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = vif::ParseOptions(args, error);
  // Bad arguments end with 2, whereas an exception that escapes the show ends with 1, so a caller
  // can tell them apart.
  if (!options) return Fail(error);
  if (options->help) {
    std::fputs(vif::kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("vif-intro %s\n", VIF_VERSION);
    return 0;
  }
  if (options->window) return Fail("--window is not built yet; play it in the terminal, or record it with --record");
  if (options->export_path)
    return Fail("--export is not built yet; record the show with --headless --record show.cast instead");
  try {
    return options->headless ? RunHeadless(*options) : RunInTerminal(*options);
  } catch (const std::exception& e) {
    return Fail(e.what(), kExitUnexpected);
  }
}
