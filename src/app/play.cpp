#include "app/play.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "config.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "export/export_session.h"
#include "host/signal_watch.h"
#include "terminal/asciicast_recorder.h"
#include "terminal/fd_output.h"
#include "host/real_host.h"
#include "terminal/terminal_input.h"
#include "terminal/picture_renderer.h"
#include "terminal/size_guard.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminal_session.h"
#include "host/virtual_host.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#if VIF_HAVE_SDL2
#include "window/vga_window.h"
#include "window/window_input.h"
#endif

namespace vif {

namespace {

// Whether `--window` could show the show here: a build with the window, and
// a display named for it (the desktop's, or one SDL_VIDEODRIVER names).
bool WindowCouldOpen() {
  if (!VIF_HAVE_SDL2) return false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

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

std::unique_ptr<TerminalRenderer> MakeTallRenderer(TerminalOutput& recorder, std::uint8_t startup_attribute) {
  TerminalRendererOptions ro;
  ro.live = false;
  ro.terminal.columns = kTallColumns;
  ro.terminal.rows = kTallRows;
  ro.terminal.term = kRecordingTerm;
  ro.startup_attribute = startup_attribute;
  return std::make_unique<TerminalRenderer>(recorder, ro);
}

bool OpenTallRecording(const std::string& path, std::uint8_t startup_attribute, TallRecording& out,
                       std::string& error) {
  out.recorder = AsciicastRecorder::Open(path, kTallColumns, kTallRows, kRecordingTerm, error);
  if (!out.recorder) return false;
  out.renderer = MakeTallRenderer(*out.recorder, startup_attribute);
  return true;
}

// A recording that could not be written to its end is a failure, even when
// the show itself ran to its end.
int CheckRecording(const AsciicastRecorder* recorder, int code) {
  if (!recorder || recorder->ok()) return code;
  return ReportFailure(recorder->error());
}

}  // namespace

bool KeyScriptEndsShow(const std::vector<ScriptedKey>& keys) {
  // An Enter always does: whatever comes first stops the sign, and the line
  // input reads every key still queued up to the first Enter.
  if (std::any_of(keys.begin(), keys.end(), [](const ScriptedKey& k) {
        return !k.event.ctrl_break && !k.event.key.extended() && k.event.key.code == key_code::kEnter;
      }))
    return true;
  // Otherwise only a Ctrl-Break can, and only one the console notes: before
  // the switch to the tall screen. When that switch comes is the show's to
  // say (the fade follows the retrace), so ask the show: play it, unseen, as
  // fast as the virtual clock goes; it ends with 255 at the break, or finds
  // itself waiting for a key that the script will never type.
  if (std::none_of(keys.begin(), keys.end(), [](const ScriptedKey& k) { return k.event.ctrl_break; })) return false;
  VirtualHost host(keys);
  Machine machine(host);
  TextConsole console(machine);
  try {
    RunShow(machine, console);
    return true;
  } catch (const KeyScriptEnded&) {
    return false;
  }
}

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
  // No terminal to hand back, but a recording to keep whole, and its write
  // errors to report rather than die of.
  const auto signals = SignalWatch::Install(false);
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
    return ReportFailure("the show waits for a key after the last --key; add an Enter, such as --key 30000:\\r");
  } catch (const OutputFailed& failed) {
    return ReportFailure(failed.message);
  }
  if (renderer) {
    try {
      renderer->Restore();
    } catch (const OutputFailed& failed) {
      return ReportFailure(failed.message);
    }
  }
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
  if (isatty(in_fd) && isatty(out_fd)) {
    const std::string refusal = TerminalRefusal();
    if (!refusal.empty()) return ReportFailure(refusal);
  }
  // The recording first, before the terminal is taken: its opening does not
  // wait (a pipe that no program reads is refused at once), and a failure
  // leaves the terminal as it was.
  std::unique_ptr<AsciicastRecorder> recorder;
  if (options.record_path) {
    recorder = AsciicastRecorder::Open(*options.record_path, error);
    if (!recorder) return ReportFailure(error);
  }
  auto session = TerminalSession::Open(in_fd, out_fd, error, hooks.session_clock);
  if (!session) return ReportFailure(error);
  const bool offer_window = WindowCouldOpen();
  TerminalInfo info = session->Query();
  TerminalSetting setting;
  setting.multiplexer = InsideMultiplexer(info.term, std::getenv("TMUX") != nullptr);
  setting.sixteen_colours = info.depth == ColourDepth::k16;
  const ViewDecision view = ChooseView(options.terminal_view, info.pictures, setting);
  if (!view.refusal.empty()) {
    session->Restore();
    return ReportFailure(view.refusal);
  }
  const bool pictures = view.shown_as != ShownAs::kCells;
  // The cells need the tall screen's 80x50; a picture fits any size.
  if (!pictures) {
    if (!session->EnsureSize(kTallColumns, kTallRows, error, offer_window)) {
      session->Restore();
      return ReportFailure(error);
    }
    session->Size(info.columns, info.rows);
  }
  // The recording is the cell view: the terminal's own bytes, or where the
  // terminal shows pictures, an 80x50 terminal's, as a headless run records.
  TallRecording recording;
  if (recorder) {
    const bool started = pictures ? recorder->Start(kTallColumns, kTallRows, kRecordingTerm)
                                  : recorder->Start(info.columns, info.rows, info.term);
    if (!started) {
      session->Restore();
      return ReportFailure(recorder->error());
    }
  }

  // The screen DOS left is the terminal as the shell left it: 80 columns, as
  // many rows as the tall mode has, the cursor where the shell's cursor is.
  PowerOnState power_on;
  power_on.font_8x8 = true;
  power_on.cursor_column = std::min(info.cursor_column.value_or(1), kTallColumns) - 1;
  power_on.cursor_row = std::min(info.cursor_row.value_or(1), kTallRows) - 1;

  TerminalInput input(in_fd);
  RealHost host(input, MonotonicClock(), hooks.clock_speedup);
  input.FeedEarlyInput(session->TakeTypedInput(), host.RealNowNs(), session->replies_outstanding());
  Machine machine(host, power_on);
  TextConsole console(machine);

  FdOutput terminal(out_fd);
  TeeOutput out;
  out.Add(&terminal);
  if (recorder && !pictures) out.Add(recorder.get());
  TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = info;
  ro.startup_attribute = console.StartupAttribute;
  TerminalRenderer renderer(out, ro);
  session->SetRestoreBytes(renderer.RestoreSequence());
  SizeGuard screen(renderer, terminal, info.columns, info.rows, offer_window);
  std::unique_ptr<PictureRenderer> picture;
  if (pictures) {
    PictureRendererOptions po;
    po.protocol = view.shown_as;
    po.kitty_frames = view.kitty_frames;
    po.columns = info.columns;
    po.rows = info.rows;
    po.cell = CellPixels(info.pictures, info.columns, info.rows);
    po.synchronized_output = info.synchronized_output;
    po.restore_changed = [&session](const std::string& bytes) { session->SetRestoreBytes(bytes); };
    if (hooks.stats) po.frame_ends = &hooks.stats->frame_ends;
    picture = std::make_unique<PictureRenderer>(out, renderer, po);
    host.AddSink(picture.get());
    input.AttendPicture([&picture] { return picture->next_redraw_ns(); },
                        [&picture](std::uint64_t now_ns) { picture->Tick(now_ns); });
    if (recorder) {
      recording.renderer = MakeTallRenderer(*recorder, console.StartupAttribute);
      host.AddSink(recording.renderer.get());
    }
  } else {
    host.AddSink(&screen);
  }
  for (FrameSink* s : hooks.extra_sinks) host.AddSink(s);

  // Between two keys: a suspend hands the terminal back and stops; after it,
  // a resume or a resize, the screen is drawn again whole at the size the
  // terminal has now. The show's clock stands still while it is stopped.
  input.AttendSignals(&session->signals(), [&](SignalNotes notes) {
    bool taken = true;
    const bool redraw = notes.any();
    if (notes.suspend) {
      while (notes.suspend) {
        host.Pause();
        taken = session->Suspend();
        host.Resume();
        notes = session->signals().Take();  // its own SIGCONT, and whatever came while it was stopped
      }
    } else if (notes.resumed) {
      taken = session->TakeBack();  // stopped by a SIGSTOP it never saw: raw mode again
    }
    if (!redraw) return;
    if (!taken) {
      screen.Hold();
      return;
    }
    int columns = info.columns, rows = info.rows;
    session->Size(columns, rows);
    if (picture) {
      const PixelSize area = session->TextAreaPixels();
      const PixelSize cell =
          area.known() ? PixelSize{area.width / columns, area.height / rows} : PixelSize{};
      picture->Redraw(columns, rows, cell, host.NowNs());
    } else {
      screen.Redraw(columns, rows, host.sinks().last(), host.NowNs());
    }
  });

  int code = kExitShowEnded;
  std::string failure;
  try {
    code = RunShow(machine, console);
  } catch (const InputClosed&) {
    code = kExitUnexpected;
    failure = "the terminal closed during the show";
  } catch (const OutputFailed& failed) {
    code = kExitBadUse;
    failure = failed.message;
  }
  try {
    if (picture) picture->Restore();
    else renderer.Restore();
    if (recording.renderer) recording.renderer->Restore();
  } catch (const OutputFailed& failed) {
    if (failure.empty()) {
      code = kExitBadUse;
      failure = failed.message;
    }
  }
  session->Restore();
  if (hooks.stats) {
    hooks.stats->wait_lateness_ns = host.lateness_ns();
    hooks.stats->bytes_written = renderer.bytes_written() + (picture ? picture->bytes_written() : 0);
    hooks.stats->frames_written = renderer.frames_written() + (picture ? picture->frames_written() : 0);
    hooks.stats->show_ns = host.NowNs();
    hooks.stats->wall_origin_ns = host.wall_origin_ns();
  }
  if (!failure.empty()) return ReportFailure(failure, code);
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
