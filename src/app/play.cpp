#include "app/play.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shown_view.h"
#include "app/tall_recording.h"
#include "config.h"
#include "export/export_session.h"
#include "host/key_script.h"
#include "host/real_host.h"
#include "host/virtual_host.h"
#include "record/asciicast_recorder.h"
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
  // The file's first bytes only now that the run holds the signals.
  if (!recording.Start(error)) return ReportFailure(error);
  recording.MakeTerminal(run.console().StartupAttribute, TallRecording::Drawing::kAtShow);
  host.AddSink(&recording);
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

namespace {

// The terminal's recording, as its view has it: the cell view's own bytes,
// under the terminal's size and name; beside the pictures, an 80x50
// terminal's, as a headless run records.
class TerminalRecording {
 public:
  // Before the terminal is taken: the opening does not wait (a pipe that no
  // program reads is refused at once), and a failure leaves the terminal as
  // it was.
  bool Open(const std::optional<std::string>& path, std::string& error) {
    if (!path) return true;
    recorder_ = AsciicastRecorder::Open(*path, error);
    return recorder_ != nullptr;
  }
  // The header, once the view is chosen (the session holds the signals).
  bool Start(const TerminalInfo& info, bool tall, std::string& error) {
    if (!recorder_) return true;
    if (tall) {
      tall_.Use(std::move(recorder_));
      return tall_.Start(error);
    }
    if (recorder_->Start(info.columns, info.rows, info.term)) return true;
    error = recorder_->error();
    return false;
  }
  AsciicastRecorder* cells() { return recorder_.get(); }
  TallRecording* tall() { return &tall_; }
  // Throws OutputFailed if the recording could not be written to its end.
  void Check() const {
    if (recorder_ && !recorder_->ok()) throw OutputFailed(recorder_->error());
    tall_.Check();
  }

 private:
  std::unique_ptr<AsciicastRecorder> recorder_;  // the cells' recording, until the pictures take it
  TallRecording tall_;
};

// What the terminal said of itself and the view chosen from that.
struct ChosenView {
  TerminalInfo info;
  ViewDecision decision;
  // The recording is an 80x50 terminal's beside a view that is not the
  // terminal's own cells.
  bool recorded_tall() const { return decision.shown_as != ShownAs::kCells; }
};

// The view: the terminal's pictures where it draws them (and the options let
// it), else its cells where the tall screen's 80x50 fits, else the picture in
// symbols; its answers to the start-up questions and its size decide. A
// terminal too small for the cells is asked to grow: --cells waits a moment
// for it, the symbols do not (the view moves to the cells once it has). False,
// with `error`, if the options ask for a view the terminal cannot show, or the
// terminal stays too small for what was asked.
bool AskAndChoose(TerminalSession& session, const Options& options, bool offer_window, ChosenView& chosen,
                  std::string& error) {
  const TerminalSetting setting = SettingFromEnvironment();
  chosen.info = session.Query(options.terminal_view, setting);
  CellCount size;
  if (session.Size(size.columns, size.rows)) chosen.info.columns = size.columns, chosen.info.rows = size.rows;
  chosen.decision = ChooseView(options.terminal_view, chosen.info.pictures, setting, size);
  if (!chosen.decision.refusal.empty()) {
    error = chosen.decision.refusal;
    return false;
  }
  if (chosen.decision.shown_as == ShownAs::kSymbols && chosen.decision.follows_size)
    session.AskToGrow(kTallColumns, kTallRows);
  if (chosen.decision.shown_as != ShownAs::kCells) return true;
  if (!session.EnsureSize(kTallColumns, kTallRows, error, offer_window)) return false;
  session.Size(chosen.info.columns, chosen.info.rows);
  return true;
}

// The screen DOS left is the terminal as the shell left it: 80 columns, as
// many rows as the tall mode has, the cursor where the shell's cursor is.
PowerOnState PowerOnAtTheShellsCursor(const TerminalInfo& info) {
  PowerOnState power_on;
  power_on.font_8x8 = true;
  power_on.cursor_column = std::min(info.cursor_column.value_or(1), kTallColumns) - 1;
  power_on.cursor_row = std::min(info.cursor_row.value_or(1), kTallRows) - 1;
  return power_on;
}

// The terminal's keys beside the script's (--key), on the real clock; what
// was typed during the start-up questions is read first.
struct TerminalHost {
  TerminalHost(int in_fd, TerminalSession& session, const Options& options, const PlayHooks& hooks)
      : typed(in_fd), input(typed, options.keys), host(input, MonotonicClock(), hooks.clock_speedup) {
    typed.FeedEarlyInput(session.TakeTypedInput(), host.RealNowNs(), session.replies_outstanding());
  }
  TerminalInput typed;
  ScriptedInput input;
  RealHost host;
};

// Whether the terminal is the program's after what the signals asked: a
// suspend hands it back and stops until continued (the show's clock stands
// still meanwhile), a continue after a stop the program never saw (SIGSTOP)
// takes raw mode back.
bool TakenBack(SignalNotes notes, TerminalSession& session, RealHost& host) {
  if (!notes.suspend) return notes.resumed ? session.TakeBack() : true;
  bool taken = true;
  while (notes.suspend) {
    host.Pause();
    taken = session.Suspend();
    host.Resume();
    notes = session.signals().Take();  // its own SIGCONT, and whatever came while it was stopped
  }
  return taken;
}

// Between two keys: a suspend hands the terminal back and stops; after it,
// a resume or a resize, the screen is drawn again whole at the size the
// terminal has now (`columns` x `rows` if it does not say).
void AttendSignals(TerminalHost& terminal, TerminalSession& session, ShownView& view, int columns, int rows) {
  terminal.typed.AttendSignals(&session.signals(), [&terminal, &session, &view, columns, rows](SignalNotes notes) {
    if (!notes.any()) return;
    if (!TakenBack(notes, session, terminal.host)) {
      view.Hold();
      return;
    }
    int columns_now = columns, rows_now = rows;
    if (session.Size(columns_now, rows_now)) session.NoteSize(columns_now, rows_now);
    view.Redraw(columns_now, rows_now, terminal.host);
  });
}

// The view's hand-back reaches the terminal and the recording, whatever
// ended the show; the session then only puts the modes (and the size) back.
int PlayAndHandBack(ShowRun& run, TerminalSession& session, RealHost& host, ShownView& view,
                    const TerminalRecording& recording, const PlayHooks& hooks) {
  host.StartShow();  // what was made before this is none of the show's time
  return run.Play([&](bool) {
    try {
      view.Restore();
    } catch (const ShowEnd&) {
      session.Restore(TerminalSession::RestoreBytes::kWritten);
      throw;
    }
    session.Restore(TerminalSession::RestoreBytes::kWritten);
    if (hooks.stats) {
      hooks.stats->wait_lateness_ns = host.lateness_ns();
      hooks.stats->bytes_written = view.bytes_written();
      hooks.stats->frames_written = view.frames_written();
      hooks.stats->show_ns = host.NowNs();
      hooks.stats->wall_origin_ns = host.wall_origin_ns();
    }
    recording.Check();
  });
}

}  // namespace

int PlayInTerminal(int in_fd, int out_fd, const Options& options, const PlayHooks& hooks) {
  std::string error;
  if (isatty(in_fd) && isatty(out_fd)) {
    const std::string refusal = TerminalRefusal();
    if (!refusal.empty()) return ReportFailure(refusal);
  }
  TerminalRecording recording;
  if (!recording.Open(options.record_path, error)) return ReportFailure(error);
  auto session = TerminalSession::Open(in_fd, out_fd, error, hooks.session_clock);
  if (!session) return ReportFailure(error);
  const bool offer_window = WindowCouldOpen();
  ChosenView chosen;
  if (!AskAndChoose(*session, options, offer_window, chosen, error) ||
      !recording.Start(chosen.info, chosen.recorded_tall(), error)) {
    session->Restore();
    return ReportFailure(error);
  }

  TerminalHost terminal(in_fd, *session, options, hooks);
  ShowRun run(terminal.host, PowerOnAtTheShellsCursor(chosen.info));  // the session holds the signals
  ShownViewPlan plan;
  plan.out_fd = out_fd;
  plan.info = chosen.info;
  plan.decision = chosen.decision;
  plan.startup_attribute = run.console().StartupAttribute;
  plan.offer_window = offer_window;
  plan.cell_recording = recording.cells();
  plan.tall_recording = recording.tall();
  if (hooks.stats) plan.frame_ends = &hooks.stats->frame_ends;
  const std::unique_ptr<ShownView> view = MakeShownView(plan, *session, terminal.typed);
  terminal.host.AddSink(view.get());
  AddSinks(terminal.host.sinks(), hooks);
  AttendSignals(terminal, *session, *view, chosen.info.columns, chosen.info.rows);
  return PlayAndHandBack(run, *session, terminal.host, *view, recording, hooks);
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
  // The file's first bytes only now that the run holds the signals.
  if (!recording.Start(error)) return ReportFailure(error);
  recording.MakeTerminal(run.console().StartupAttribute, TallRecording::Drawing::kAtShow);
  host.AddSink(&recording);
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
