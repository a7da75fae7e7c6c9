#include "app/play.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "config.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "export/export_session.h"
#include "host/terminal/asciicast_recorder.h"
#include "host/terminal/fd_output.h"
#include "host/real_host.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_renderer.h"
#include "host/terminal/terminal_session.h"
#include "host/virtual_host.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#if VIF_HAVE_SDL2
#include "host/window/vga_window.h"
#include "host/window/window_input.h"
#endif

namespace vif {

namespace {

constexpr int kTallColumns = 80;
constexpr int kTallRows = 50;
constexpr const char* kRecordingTerm = "xterm-256color";
constexpr const char* kWindowTitle = "VeRMaLe \xC2\xA1S FRoSTiNe [V\xC2\xA1" "F] 1996";

// Runs the show until it ends the program; gives the exit code.
int RunShow(Machine& machine, TextConsole& console) {
  Show show(machine, console);
  try {
    RunIntro(show);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

// Hands the export every frame the machine presents.
class ExportSink : public FrameSink {
 public:
  explicit ExportSink(ExportSession& session) : session_(session) {}
  void Show(const Frame& frame) override { session_.Show(frame); }

 private:
  ExportSession& session_;
};

// A recorder and the renderer that writes an 80x50 terminal's bytes into
// it, as a headless run records.
struct TallRecording {
  std::unique_ptr<AsciicastRecorder> recorder;
  std::unique_ptr<TerminalRenderer> renderer;
};

bool OpenTallRecording(const std::string& path, std::uint8_t startup_attribute, TallRecording& out,
                       std::string& error) {
  out.recorder = AsciicastRecorder::Open(path, kTallColumns, kTallRows, kRecordingTerm, error);
  if (!out.recorder) return false;
  TerminalRendererOptions ro;
  ro.live = false;
  ro.terminal.columns = kTallColumns;
  ro.terminal.rows = kTallRows;
  ro.terminal.term = kRecordingTerm;
  ro.startup_attribute = startup_attribute;
  out.renderer = std::make_unique<TerminalRenderer>(*out.recorder, ro);
  return true;
}

// A recording that could not be written to its end is a failure, even when
// the show itself ran to its end.
int CheckRecording(const AsciicastRecorder* recorder, int code) {
  if (!recorder || recorder->ok()) return code;
  return ReportFailure(recorder->error());
}

}  // namespace

int ReportFailure(const std::string& line, int code) {
  std::fprintf(stderr, "vif-intro: %s\n", line.c_str());
  return code;
}

int PlayHeadless(const Options& options, const PlayHooks& hooks) {
  std::string error;
  std::unique_ptr<AsciicastRecorder> recorder;
  if (options.record_path) {
    recorder = AsciicastRecorder::Open(*options.record_path, kTallColumns, kTallRows, kRecordingTerm, error);
    if (!recorder) return ReportFailure(error);
  }
  VirtualHost host(options.keys);
  Machine machine(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  TextConsole console(machine);
  std::unique_ptr<TerminalRenderer> renderer;
  if (recorder) {
    TerminalRendererOptions ro;
    ro.live = false;
    ro.terminal.columns = kTallColumns;
    ro.terminal.rows = kTallRows;
    ro.terminal.term = kRecordingTerm;
    ro.startup_attribute = console.StartupAttribute;
    renderer = std::make_unique<TerminalRenderer>(*recorder, ro);
    host.AddSink(renderer.get());
  }
  for (FrameSink* s : hooks.extra_sinks) host.AddSink(s);

  int code;
  try {
    code = RunShow(machine, console);
  } catch (const KeyScriptEnded&) {
    return ReportFailure("the show waits for a key after the last --key; add one, such as --key 30000:\\r");
  }
  if (renderer) renderer->Restore();
  if (hooks.stats) {
    hooks.stats->show_ns = host.NowNs();
    if (renderer) {
      hooks.stats->bytes_written = renderer->bytes_written();
      hooks.stats->frames_written = renderer->frames_written();
    }
  }
  return CheckRecording(recorder.get(), code);
}

std::uint64_t ShowLengthNs(const Options& options) {
  VirtualHost host(options.keys);
  Machine machine(host);
  TextConsole console(machine);
  try {
    RunShow(machine, console);
  } catch (const KeyScriptEnded&) {
    return 0;
  }
  return host.NowNs();
}

int PlayExport(const Options& options, const PlayHooks& hooks, int progress_fd) {
  std::string error;
  std::optional<std::uint64_t> at_ns;
  if (options.at_ms) at_ns = *options.at_ms * 1'000'000;
  auto session = ExportSession::Open(*options.export_path, at_ns, error);
  if (!session) return ReportFailure(error);
  if (progress_fd >= 0 && isatty(progress_fd)) {
    // The show's length depends on the keys; a run without drawing is quick.
    session->ShowProgress(std::make_unique<ProgressLine>(progress_fd, *options.export_path, ShowLengthNs(options)));
  }

  VirtualHost host(options.keys);
  Machine machine(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  TextConsole console(machine);
  ExportSink sink(*session);
  host.AddSink(&sink);
  for (FrameSink* s : hooks.extra_sinks) host.AddSink(s);

  int code;
  try {
    code = RunShow(machine, console);
  } catch (const KeyScriptEnded&) {
    session.reset();  // the progress line goes, and the unfinished file with it
    return ReportFailure("the show waits for a key after the last --key; add one, such as --key 30000:\\r");
  }
  if (hooks.stats) hooks.stats->show_ns = host.NowNs();
  if (!session->Finish(host.NowNs())) return ReportFailure(session->error());
  return code;
}

int PlayInTerminal(int in_fd, int out_fd, const Options& options, const PlayHooks& hooks) {
  std::string error;
  auto session = TerminalSession::Open(in_fd, out_fd, error);
  if (!session) return ReportFailure(error);
  if (!session->EnsureSize(kTallColumns, kTallRows, error)) {
    session->Restore();
    return ReportFailure(error);
  }
  const TerminalInfo info = session->Query();
  std::unique_ptr<AsciicastRecorder> recorder;
  if (options.record_path) {
    recorder = AsciicastRecorder::Open(*options.record_path, info.columns, info.rows, info.term, error);
    if (!recorder) {
      session->Restore();
      return ReportFailure(error);
    }
  }

  // The screen DOS left is the terminal as the shell left it: 80 columns, as
  // many rows as the tall mode has, the cursor where the shell's cursor is.
  PowerOnState power_on;
  power_on.font_8x8 = true;
  power_on.cursor_column = std::min(info.cursor_column.value_or(1), kTallColumns) - 1;
  power_on.cursor_row = std::min(info.cursor_row.value_or(1), kTallRows) - 1;

  TerminalInput input(in_fd);
  RealHost host(input);
  input.FeedEarlyInput(session->TakeTypedInput(), host.RealNowNs());
  Machine machine(host, power_on);
  TextConsole console(machine);

  FdOutput terminal(out_fd);
  TeeOutput out;
  out.Add(&terminal);
  if (recorder) out.Add(recorder.get());
  TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = info;
  ro.startup_attribute = console.StartupAttribute;
  TerminalRenderer renderer(out, ro);
  session->SetRestoreBytes(renderer.RestoreSequence());
  host.AddSink(&renderer);
  for (FrameSink* s : hooks.extra_sinks) host.AddSink(s);

  int code;
  try {
    code = RunShow(machine, console);
  } catch (const InputClosed&) {
    code = kExitUnexpected;
  }
  renderer.Restore();
  session->Restore();
  if (hooks.stats) {
    hooks.stats->wait_lateness_ns = host.lateness_ns();
    hooks.stats->bytes_written = renderer.bytes_written();
    hooks.stats->frames_written = renderer.frames_written();
    hooks.stats->show_ns = host.NowNs();
    hooks.stats->wall_origin_ns = host.wall_origin_ns();
  }
  if (code == kExitUnexpected) return ReportFailure("the terminal closed during the show", code);
  return CheckRecording(recorder.get(), code);
}

int PlayInWindow(const Options& options, const PlayHooks& hooks) {
#if VIF_HAVE_SDL2
  std::string error;
  WindowOptions wo;
  wo.scale = options.scale;
  wo.fullscreen = options.fullscreen;
  wo.monitor_aspect = options.aspect;
  wo.title = kWindowTitle;
  // The display first: without one, nothing is drawn and no file is made.
  auto window = VgaWindow::Open(wo, error);
  if (!window) return ReportFailure(error);

  WindowInput input(*window);
  RealHost host(input);
  Machine machine(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  TextConsole console(machine);
  TallRecording recording;
  if (options.record_path) {
    if (!OpenTallRecording(*options.record_path, console.StartupAttribute, recording, error))
      return ReportFailure(error);
    host.AddSink(recording.renderer.get());
  }
  host.AddSink(window.get());
  for (FrameSink* s : hooks.extra_sinks) host.AddSink(s);
  window->Show(machine.Snapshot());  // the DOS screen the show starts on
  window->Reveal();

  int code;
  bool closed = false;
  try {
    code = RunShow(machine, console);
  } catch (const InputClosed&) {
    code = kExitWindowClosed;
    closed = true;
  }
  if (recording.renderer) recording.renderer->Restore();
  if (hooks.stats) {
    hooks.stats->wait_lateness_ns = host.lateness_ns();
    hooks.stats->show_ns = host.NowNs();
    hooks.stats->wall_origin_ns = host.wall_origin_ns();
    hooks.stats->pictures_drawn = window->pictures_drawn();
    hooks.stats->window_drawn_with = window->drawn_with();
    if (recording.renderer) {
      hooks.stats->bytes_written = recording.renderer->bytes_written();
      hooks.stats->frames_written = recording.renderer->frames_written();
    }
  }
  if (hooks.show_ended) hooks.show_ended();
  // The screen stays as the program left it, as DOS left it, until the
  // user is done looking.
  if (!closed) input.HoldUntilDismissed([&] { return host.RealNowNs(); });
  return CheckRecording(recording.recorder.get(), code);
#else
  (void)options;
  (void)hooks;
  return ReportFailure("built without SDL2, so there is no --window (apt-get install libsdl2-dev, build again)");
#endif
}

}  // namespace vif
