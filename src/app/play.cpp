#include "app/play.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "config.h"
#include "export/export_session.h"
#include "host/key_script.h"
#include "host/real_host.h"
#include "host/virtual_host.h"
#include "terminal/fd_output.h"
#include "terminal/held_output.h"
#include "terminal/pixels/picture_renderer.h"
#include "terminal/cells/size_guard.h"
#include "terminal/terminal_input.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/view_choice.h"
#include "terminal/terminal_session.h"
#include "terminal/questions/terminal_view.h"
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
constexpr const char* kRecordingTerm = "xterm-256color";  // the recording's, as a headless run writes it
constexpr const char* kWindowTitle = "VeRMaLe \xC2\xA1S FRoSTiNe [V\xC2\xA1" "F] 1996";

// Hands the export every frame the machine presents.
class ExportSink : public FrameSink {
 public:
  explicit ExportSink(ExportSession& session) : session_(session) {}
  void Show(const Frame& frame) override { session_.Show(frame); }

 private:
  ExportSession& session_;
};

// An export that could not be finished: its file is gone, and the line
// names it.
struct ExportFailed : ShowEnd {
  explicit ExportFailed(std::string line) : ShowEnd(kExitBadUse, std::move(line)) {}
};

// What the environment says of the terminal: its name, a multiplexer
// between, the variables the terminal set for its shell.
TerminalSetting SettingFromEnvironment() {
  auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  auto set = [](const char* name) { return std::getenv(name) != nullptr; };
  TerminalEnvironment environment;
  environment.term = variable("TERM");
  environment.term_program = variable("TERM_PROGRAM");
  environment.tmux = set("TMUX");
  environment.kitty_window_id = set("KITTY_WINDOW_ID");
  environment.konsole_version = set("KONSOLE_VERSION");
  environment.vte_version = set("VTE_VERSION");
  environment.wt_session = set("WT_SESSION");
  environment.sixteen_colours = ColourDepthFor(environment.term, variable("COLORTERM")) == ColourDepth::k16;
  return TerminalSettingFor(environment);
}

void AddSinks(FrameFanOut& sinks, const PlayHooks& hooks) {
  for (FrameSink* s : hooks.extra_sinks) sinks.Add(s);
}

}  // namespace

int PlayHeadless(const Options& options, const PlayHooks& hooks) {
  std::string error;
  TallRecording recording;
  if (!recording.Open(options.record_path, error)) return ReportFailure(error);
  VirtualHost host(options.keys);
  ShowRun run(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  recording.Attach(host.sinks(), run.console().StartupAttribute);
  AddSinks(host.sinks(), hooks);
  return run.Play([&](bool) {
    if (hooks.stats) hooks.stats->show_ns = host.NowNs();
    recording.Finish();
    if (hooks.stats) {
      hooks.stats->bytes_written = recording.bytes_written();
      hooks.stats->frames_written = recording.frames_written();
    }
  });
}

std::uint64_t ShowLengthNs(const Options& options) {
  VirtualHost host(options.keys);
  Machine machine(host);
  TextConsole console(machine);
  try {
    PlayShowUnseen(machine, console);
  } catch (const ProgramExit&) {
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
  ShowRun run(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  ExportSink sink(*session);
  host.sinks().Add(&sink);
  AddSinks(host.sinks(), hooks);
  return run.Play([&](bool show_ended) {
    if (hooks.stats) hooks.stats->show_ns = host.NowNs();
    if (!show_ended) {
      session.reset();  // the progress line goes, and the unfinished file with it
      return;
    }
    if (!session->Finish(host.NowNs())) throw ExportFailed(session->error());
  });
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
  // The view: the terminal's pictures where it draws them (and the options
  // let it), else its cells; its answers to the start-up questions decide.
  const TerminalSetting setting = SettingFromEnvironment();
  TerminalInfo info = session->Query(options.terminal_view, setting);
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

  TerminalInput typed(in_fd);
  ScriptedInput input(typed, options.keys);  // --key, beside what a person types
  RealHost host(input, MonotonicClock(), hooks.clock_speedup);
  typed.FeedEarlyInput(session->TakeTypedInput(), host.RealNowNs(), session->replies_outstanding());
  ShowRun run(host, power_on);  // the session holds the signals

  FdOutput terminal(out_fd);
  TeeOutput out;
  out.Add(&terminal);
  if (recorder && !pictures) out.Add(recorder.get());
  // Each frame is drawn as soon as it is final and written at its moment.
  HeldOutput held(out);
  TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = info;
  ro.startup_attribute = run.console().StartupAttribute;
  TerminalRenderer renderer(held, ro);
  session->SetRestoreBytes(renderer.RestoreSequence());
  SizeGuard screen(renderer, terminal, info.columns, info.rows, offer_window);
  std::unique_ptr<PictureRenderer> picture;
  std::unique_ptr<TerminalRenderer> recording;  // the cell view, beside the pictures
  std::unique_ptr<HeldOutput> held_recording;
  std::vector<std::unique_ptr<DrawnAhead>> drawn_ahead;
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
    picture = std::make_unique<PictureRenderer>(held, renderer, po);
    drawn_ahead.push_back(std::make_unique<DrawnAhead>(*picture, held));
    host.AddSink(drawn_ahead.back().get());
    typed.AttendPicture([&picture] { return picture->next_redraw_ns(); },
                        [&picture](std::uint64_t now_ns) { picture->Tick(now_ns); });
    if (recorder) {
      TerminalRendererOptions tall;
      tall.terminal.columns = kTallColumns;
      tall.terminal.rows = kTallRows;
      tall.terminal.term = kRecordingTerm;
      tall.startup_attribute = run.console().StartupAttribute;
      held_recording = std::make_unique<HeldOutput>(*recorder);
      recording = std::make_unique<TerminalRenderer>(*held_recording, tall);
      drawn_ahead.push_back(std::make_unique<DrawnAhead>(*recording, *held_recording));
      host.AddSink(drawn_ahead.back().get());
    }
  } else {
    drawn_ahead.push_back(std::make_unique<DrawnAhead>(screen, held));
    host.AddSink(drawn_ahead.back().get());
  }
  AddSinks(host.sinks(), hooks);

  // Between two keys: a suspend hands the terminal back and stops; after it,
  // a resume or a resize, the screen is drawn again whole at the size the
  // terminal has now. The show's clock stands still while it is stopped.
  typed.AttendSignals(&session->signals(), [&](SignalNotes notes) {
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
      const PixelSize cell = area.known() ? PixelSize{area.width / columns, area.height / rows} : PixelSize{};
      picture->Redraw(columns, rows, cell, host.NowNs());
    } else {
      screen.Redraw(columns, rows, host.sinks().last(), host.NowNs());
    }
  });

  host.StartShow();  // what was made before this is none of the show's time
  return run.Play([&](bool) {
    // The renderer's hand-back reaches the terminal and the recording; the
    // session then only puts the modes (and the size) back.
    try {
      if (picture) picture->Restore();
      else renderer.Restore();
      if (recording) recording->Restore();
    } catch (const ShowEnd&) {
      session->Restore(TerminalSession::RestoreBytes::kWritten);
      throw;
    }
    session->Restore(TerminalSession::RestoreBytes::kWritten);
    if (hooks.stats) {
      hooks.stats->wait_lateness_ns = host.lateness_ns();
      hooks.stats->bytes_written = renderer.bytes_written() + (picture ? picture->bytes_written() : 0);
      hooks.stats->frames_written = renderer.frames_written() + (picture ? picture->frames_written() : 0);
      hooks.stats->show_ns = host.NowNs();
      hooks.stats->wall_origin_ns = host.wall_origin_ns();
    }
    if (recorder && !recorder->ok()) throw OutputFailed(recorder->error());
  });
}

int PlayInWindow(const Options& options, const PlayHooks& hooks) {
#if VIF_HAVE_SDL2
  std::string error;
  WindowOptions shown = options.window_options;
  shown.title = kWindowTitle;
  // The display first: without one, nothing is drawn and no file is made.
  auto window = VgaWindow::Open(shown, error);
  if (!window) return ReportFailure(error);
  TallRecording recording;
  if (!recording.Open(options.record_path, error)) return ReportFailure(error);

  WindowInput typed(*window);
  ScriptedInput input(typed, options.keys);  // --key, beside what a person types
  RealHost host(input);
  ShowRun run(host);  // a blank 80x25 screen, light grey on black, cursor top-left
  recording.Attach(host.sinks(), run.console().StartupAttribute);
  host.AddSink(window.get());
  AddSinks(host.sinks(), hooks);
  window->Show(run.machine().Snapshot());  // the DOS screen the show starts on
  window->Reveal();

  host.StartShow();  // what was made before this is none of the show's time
  return run.Play([&](bool) {
    recording.Finish();
    if (hooks.stats) {
      hooks.stats->wait_lateness_ns = host.lateness_ns();
      hooks.stats->show_ns = host.NowNs();
      hooks.stats->wall_origin_ns = host.wall_origin_ns();
      hooks.stats->pictures_drawn = window->pictures_drawn();
      hooks.stats->window_drawn_with = window->drawn_with();
      hooks.stats->bytes_written = recording.bytes_written();
      hooks.stats->frames_written = recording.frames_written();
    }
    if (hooks.show_ended) hooks.show_ended();
    // The screen stays as the program left it, as DOS left it, until the
    // user is done looking.
    if (!typed.closed()) typed.HoldUntilDismissed([&] { return host.RealNowNs(); }, input.next_key_ns());
  });
#else
  (void)options;
  (void)hooks;
  return ReportFailure("built without SDL2, so there is no --window (apt-get install libsdl2-dev, build again)");
#endif
}

int Play(const Options& options) {
  if (options.window) return PlayInWindow(options);
  if (options.export_path) return PlayExport(options, {}, STDERR_FILENO);
  return options.headless ? PlayHeadless(options) : PlayInTerminal(STDIN_FILENO, STDOUT_FILENO, options);
}

}  // namespace vif
