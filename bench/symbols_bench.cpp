// The show in symbols, in a terminal that draws no pictures and is smaller
// than the screen's cells. First the program itself, on a pseudo-terminal
// that answers the start-up questions as a plain terminal does (where the
// cursor is, and a VT220's attributes: no pictures), Enter typed at 0 ms
// with --key: in 24-bit colour, in 256 and in 16 (as TERM and COLORTERM
// say), at 80x24 and at the least size, 40x12. Reports the bytes the whole
// show sends, the CPU it costs per second of show, and when each frame's
// last byte reached the terminal against the show's timeline, measured from
// outside: each frame's bytes (the same run made on the virtual clock, in
// this process, cut where the renderer says each frame ends) found in what
// the terminal read. Then, in this process, what the codec costs on a whole
// picture (a new screen's making) and on a fade's step, and what the
// renderer costs per frame and over the whole show. Medians of the show's
// frames; prints figures, fails nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_stats.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "encode/symbol_picture.h"
#include "host/frame_sink.h"
#include "host/virtual_host.h"
#include "pty_timeline.h"
#include "render/rasteriser.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/questions/startup_questions.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/view_choice.h"
#include "terminal/symbols/symbol_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
using vif::bench::Median;
using vif::bench::Percentile;

struct AllFrames : vif::FrameSink {
  std::vector<vif::Frame> frames;
  std::size_t beeps = 0;
  void Show(const vif::Frame& f) override { frames.push_back(f); }
  void Beep(std::uint64_t) override { ++beeps; }
};

struct CountingOutput : vif::TerminalOutput {
  std::uint64_t bytes = 0;
  void Write(std::string_view b, std::uint64_t) override { bytes += b.size(); }
};

template <typename F>
double TimeMs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The frames the real host would show: the last of each instant.
std::vector<vif::Frame> ShowFrames(std::uint8_t& startup_attribute, std::size_t& beeps) {
  vif::VirtualHost host({{0, vif::KeyEvent::Code(13)}});
  vif::PowerOnState power_on;
  power_on.font_8x8 = true;
  vif::Machine machine(host, power_on);
  vif::TextConsole console(machine);
  startup_attribute = console.StartupAttribute;
  AllFrames all;
  host.AddSink(&all);
  vif::Show show(machine, console);
  try {
    vif::RunIntro(show);
  } catch (const vif::ProgramExit&) {
  }
  beeps = all.beeps;
  std::vector<vif::Frame> frames;
  for (const vif::Frame& f : all.frames) {
    if (!frames.empty() && frames.back().time_ns == f.time_ns) frames.back() = f;
    else frames.push_back(f);
  }
  return frames;
}

const char* NameOf(vif::ColourDepth depth) {
  switch (depth) {
    case vif::ColourDepth::kTrueColour:
      return "24-bit";
    case vif::ColourDepth::k256:
      return "256 colours";
    case vif::ColourDepth::k16:
      return "16 colours";
  }
  return "";
}

// The program on a pseudo-terminal of this size, in the colour depth its
// TERM and COLORTERM (null: none) give it.
struct ProgramCase {
  int columns, rows;
  const char* term;
  const char* colorterm;
};

// A plain terminal's answers to the first round: the cursor at the top-left
// and a VT220 with colour (no 4: no sixel); the rest it passes over.
constexpr const char* kPlainReplies = "\x1b[1;1R\x1b[?62;22c";

// What each frame of the show in symbols is, for telling late frames apart.
enum class FrameKind { kDosScreen, kNewScreen, kFadeStep, kChange, kBlinkTurn };

const char* NameOf(FrameKind kind) {
  switch (kind) {
    case FrameKind::kDosScreen:
      return "DOS screen";
    case FrameKind::kNewScreen:
      return "new screen";
    case FrameKind::kFadeStep:
      return "fade step";
    case FrameKind::kChange:
      return "change";
    case FrameKind::kBlinkTurn:
      return "blink turn";
  }
  return "";
}

struct VirtualFrames {
  std::vector<vif::bench::RecordedFrame> frames;  // each frame's bytes and show time
  std::vector<FrameKind> kinds;                   // one a frame
  std::size_t marks_off_writes = 0;               // frame ends that fell inside a write
  bool symbols = false;                           // the program's choice for this terminal: the symbols
};

// Every write, the stream's length after it and its show time.
struct Capture : vif::TerminalOutput {
  std::string bytes;
  std::vector<std::pair<std::size_t, std::uint64_t>> writes;
  void Write(std::string_view b, std::uint64_t time_ns) override {
    bytes += b;
    writes.emplace_back(bytes.size(), time_ns);
  }
};

// What the program writes for each frame, on the virtual clock: the same
// questions read from the same answers (the first round's; any later round
// goes unanswered, as the pseudo-terminal answers once), the same view
// chosen, the renderers made as the program makes them, the frames of one
// instant as one and the blink turns ticked between them, as the real host
// does. Before the first mode set each write of the DOS screen's is a frame;
// from there the symbol renderer says where each frame ends.
VirtualFrames VirtualRun(const ProgramCase& c, const std::vector<vif::Frame>& show, std::uint8_t startup_attribute) {
  VirtualFrames out;
  const std::string colorterm = c.colorterm ? c.colorterm : "";
  vif::TerminalInfo known;
  known.term = c.term;
  known.depth = vif::ColourDepthFor(c.term, colorterm);
  known.erases_in_colour = vif::ErasesInColour(c.term, false);
  known.columns = c.columns;
  known.rows = c.rows;
  vif::TerminalEnvironment environment;
  environment.term = c.term;
  environment.sixteen_colours = known.depth == vif::ColourDepth::k16;
  const vif::TerminalSetting setting = vif::TerminalSettingFor(environment);
  vif::StartupQuestions questions(vif::TerminalView::kAuto, setting, known);
  bool first_round = true;
  for (std::string round = questions.NextRound(); !round.empty(); round = questions.NextRound()) {
    std::string typed;
    questions.Read(first_round ? kPlainReplies : "", &typed);
    first_round = false;
  }
  const vif::TerminalInfo info = questions.info();
  const vif::ViewDecision view = vif::ChooseView(vif::TerminalView::kAuto, info.pictures, setting, {c.columns, c.rows});
  out.symbols = view.shown_as == vif::ShownAs::kSymbols;

  Capture capture;
  vif::TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = info;
  ro.startup_attribute = startup_attribute;
  vif::TerminalRenderer dos_screen(capture, ro);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> frame_ends;
  vif::SymbolRendererOptions so;
  so.columns = info.columns;
  so.rows = info.rows;
  so.cell = vif::CellPixels(info.pictures, info.columns, info.rows);
  so.depth = info.depth;
  so.symbols = info.term == "linux" ? vif::SymbolSet::kHalfBlocks : vif::SymbolSet::kBlockElements;
  so.erases_in_colour = info.erases_in_colour;
  so.synchronized_output = info.synchronized_output;
  so.frame_ends = &frame_ends;
  vif::SymbolRenderer symbols(capture, dos_screen, so);
  std::vector<FrameKind> mark_kinds;
  auto note = [&](FrameKind kind) { mark_kinds.resize(frame_ends.size(), kind); };
  const vif::Frame* before = nullptr;
  for (const vif::Frame& f : show) {
    while (const auto due = symbols.next_redraw_ns()) {
      if (*due >= f.time_ns) break;
      symbols.Tick(*due);
      note(FrameKind::kBlinkTurn);
    }
    symbols.Show(f);
    const bool new_screen = !before || before->mode_sets != f.mode_sets;
    const bool fade_step = !new_screen && before->colours != f.colours && before->cells == f.cells;
    note(new_screen ? FrameKind::kNewScreen : fade_step ? FrameKind::kFadeStep : FrameKind::kChange);
    before = &f;
  }

  // The DOS screen's writes, up to the first frame the symbol renderer marks.
  const std::size_t first_mark = frame_ends.empty() ? capture.bytes.size() + 1 : frame_ends.front().second;
  std::size_t begin = 0;
  for (const auto& [end, time_ns] : capture.writes) {
    if (end >= first_mark) break;
    out.frames.push_back({time_ns, capture.bytes.substr(begin, end - begin)});
    out.kinds.push_back(FrameKind::kDosScreen);
    begin = end;
  }
  for (std::size_t i = 0; i < frame_ends.size(); ++i) {
    const std::size_t end = static_cast<std::size_t>(frame_ends[i].second);
    const bool at_write_end = std::any_of(capture.writes.begin(), capture.writes.end(),
                                          [end](const auto& write) { return write.first == end; });
    out.marks_off_writes += !at_write_end;
    if (end < begin || end > capture.bytes.size()) {
      ++out.marks_off_writes;
      continue;
    }
    out.frames.push_back({frame_ends[i].first, capture.bytes.substr(begin, end - begin)});
    out.kinds.push_back(i < mark_kinds.size() ? mark_kinds[i] : FrameKind::kChange);
    begin = end;
  }
  return out;
}

// The show played by the program on a pseudo-terminal of the case's size,
// measured from the terminal's side.
void ProgramRun(const ProgramCase& c, const std::vector<vif::Frame>& show, std::uint8_t startup_attribute) {
  const VirtualFrames virtual_run = VirtualRun(c, show, startup_attribute);
  const auto& frames = virtual_run.frames;
  std::uint64_t frame_bytes = 0;
  for (const auto& f : frames) frame_bytes += f.bytes.size();
  // Only the answers: Enter comes from the key script, at the show's 0 ms.
  vif::bench::PtyTerminal term(c.columns, c.rows, {{"\x1b[c", kPlainReplies}});
  std::vector<std::string> env = {std::string("TERM=") + c.term, "LC_ALL=C.UTF-8"};
  env.push_back(c.colorterm ? std::string("COLORTERM=") + c.colorterm : "COLORTERM");
  // What the terminal this benchmark runs in says of itself is not the
  // pseudo-terminal's; nor is a display for a window.
  for (const char* name : {"TMUX", "TERM_PROGRAM", "KITTY_WINDOW_ID", "KONSOLE_VERSION", "VTE_VERSION", "WT_SESSION",
                           "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    env.push_back(name);
  // VIF_PROGRAM in the environment names another build of the program to measure.
  const char* program = std::getenv("VIF_PROGRAM");
  double cpu = 0, wall = 0;
  int code = -1;
  if (term.Start({program && *program ? program : VIF_PROGRAM, "--key", "0:\\r"}, env)) code = term.Wait(cpu, wall);

  std::size_t unmatched = 0;
  const auto arrivals = vif::bench::MatchFrames(term, frames, unmatched);
  // Found right where the frame before ended: the program wrote what the
  // run in this process did, byte for byte.
  std::size_t in_step = 0;
  for (std::size_t k = 1; k < arrivals.size(); ++k)
    in_step += arrivals[k].end - frames[arrivals[k].frame].bytes.size() == arrivals[k - 1].end;
  const auto offsets = vif::bench::OffsetsOf(arrivals);
  const double show_s = show.empty() ? 0 : static_cast<double>(show.back().time_ns) / 1e9;
  const vif::ColourDepth depth = vif::ColourDepthFor(c.term, c.colorterm ? c.colorterm : "");

  std::printf("the program on a pseudo-terminal of %dx%d, TERM=%s%s%s (%s), plain answers, --key 0:\\r; exit %d%s\n",
              c.columns, c.rows, c.term, c.colorterm ? " COLORTERM=" : "", c.colorterm ? c.colorterm : "",
              NameOf(depth), code, virtual_run.symbols ? "" : "  (NOT the symbols: the figures are not theirs)");
  std::printf("  bytes                  %.3f MB to the terminal (the show's frames %.3f MB in %zu)  (target <= 1 MB)\n",
              static_cast<double>(term.stream().size()) / 1e6, static_cast<double>(frame_bytes) / 1e6, frames.size());
  std::printf("  CPU per second of show %.4f s/s  (%.3f s CPU, user and system, over %.3f s of show; wall %.3f s;"
              " target <= 0.02)\n",
              show_s > 0 ? cpu / show_s : 0.0, cpu, show_s, wall);
  std::printf("  frames found           %zu of %zu, %zu of them right where the one before ended; %zu frame ends"
              " inside a write\n",
              arrivals.size(), frames.size(), in_step + (arrivals.empty() ? 0 : 1), virtual_run.marks_off_writes);
  std::printf("  frame last byte (ms)   off the timeline: median |offset| %.3f  p99 %.3f  max %.3f (min %+.3f, max"
              " %+.3f); %zu of %zu more than 1 ms off  (target: within 1)\n",
              offsets.MedianAbs(), offsets.P99Abs(), offsets.MaxAbs(), Percentile(offsets.offset_ms, 0.0),
              Percentile(offsets.offset_ms, 1.0), offsets.Beyond(1.0), offsets.offset_ms.size());
  if (term.knows_writes()) {
    const auto written = vif::bench::WriteOffsetsOf(arrivals, offsets.origin_ns);
    const vif::bench::LateFrames late = vif::bench::SplitLate(arrivals, offsets, 1.0);
    std::printf("  write() vs timeline    |offset| median %.3f ms  p99 %.3f  max %.3f; of the frames more than 1 ms"
                " off at the terminal, %zu had their write() return that late, %zu on time (the pseudo-terminal"
                " delivered them late)\n",
                written.MedianAbs(), written.P99Abs(), written.MaxAbs(), late.written_late, late.delivered_late);
  }
  // The latest frames and the earliest: what they are, when, how large.
  std::vector<std::size_t> order(arrivals.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets.offset_ms[a] > offsets.offset_ms[b]; });
  auto describe = [&](std::size_t i) {
    const auto& a = arrivals[i];
    char line[128];
    std::snprintf(line, sizeof line, "%+.2f ms %s at %.3f s (%zu bytes)", offsets.offset_ms[i],
                  NameOf(virtual_run.kinds[a.frame]), static_cast<double>(frames[a.frame].time_ns) / 1e9,
                  frames[a.frame].bytes.size());
    return std::string(line);
  };
  std::string latest, earliest;
  for (std::size_t k = 0; k < std::min<std::size_t>(4, order.size()); ++k) {
    latest += (k ? ", " : "") + describe(order[k]);
    earliest += (k ? ", " : "") + describe(order[order.size() - 1 - k]);
  }
  std::printf("  latest frames          %s\n", latest.c_str());
  std::printf("  earliest frames        %s\n", earliest.c_str());
  // By kind: how many, their median offset and the worst.
  std::string kinds;
  for (FrameKind kind : {FrameKind::kDosScreen, FrameKind::kNewScreen, FrameKind::kFadeStep, FrameKind::kChange,
                         FrameKind::kBlinkTurn}) {
    std::vector<double> of_kind;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < arrivals.size(); ++i)
      if (virtual_run.kinds[arrivals[i].frame] == kind) {
        of_kind.push_back(offsets.offset_ms[i]);
        sizes.push_back(frames[arrivals[i].frame].bytes.size());
      }
    if (of_kind.empty()) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%s%s %zu (median %zu bytes): median %+.3f ms, max %+.3f", kinds.empty() ? "" : "; ",
                  NameOf(kind), of_kind.size(), Median(sizes), Median(of_kind), Percentile(of_kind, 1.0));
    kinds += line;
  }
  std::printf("  by kind                %s\n", kinds.c_str());
}

void Codec(const std::vector<vif::Frame>& frames) {
  // 80x22 cells: the picture in an 80x24 terminal of cells twice as tall as wide.
  for (vif::SymbolSet set : {vif::SymbolSet::kQuadrants, vif::SymbolSet::kBlockElements}) {
    vif::SymbolPicture symbols(80, 22, vif::SymbolColours::kTrueColour, set);
    vif::Picture picture;
    std::vector<double> draw, recolour;
    for (const vif::Frame& f : frames) {
      if (f.mode_sets == frames.front().mode_sets) continue;  // the DOS screen is drawn in cells
      vif::RasteriseFrame(f, f.time_ns, picture);
      const vif::RgbView view{picture.rgb.data(), vif::Picture::kWidth, vif::Picture::kHeight};
      draw.push_back(TimeMs([&] { symbols.Draw(view, 0, vif::Picture::kHeight); }));
      recolour.push_back(TimeMs([&] { symbols.Recolour(view, 0, vif::Picture::kHeight); }));
    }
    std::printf("  codec, %s, the whole 720x400 picture in 80x22 cells, over the %zu frames after the first mode set:\n"
                "    chosen anew median %.3f ms (p90 %.3f); recoloured (a fade's step) median %.3f ms\n",
                set == vif::SymbolSet::kQuadrants ? "halves and quadrants" : "block elements", draw.size(),
                Percentile(draw, 0.5), Percentile(draw, 0.9), Percentile(recolour, 0.5));
  }
}

void Renderer(const std::vector<vif::Frame>& frames, std::uint8_t startup_attribute, int columns, int rows,
              vif::ColourDepth depth) {
  CountingOutput out;
  vif::TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal.columns = columns;
  ro.terminal.rows = rows;
  ro.terminal.depth = depth;
  ro.startup_attribute = startup_attribute;
  vif::TerminalRenderer cells(out, ro);
  vif::SymbolRendererOptions so;
  so.columns = columns;
  so.rows = rows;
  so.depth = depth;
  vif::SymbolRenderer symbols(out, cells, so);
  std::vector<double> ms, symbol_ms, fade_ms;
  double total_ms = 0, worst_ms = 0;
  std::uint64_t worst_at = 0;
  const vif::Frame* before = nullptr;
  for (const vif::Frame& f : frames) {
    // The blink turns before this frame, as the real host ticks them.
    while (const auto due = symbols.next_redraw_ns()) {
      if (*due >= f.time_ns) break;
      total_ms += TimeMs([&] { symbols.Tick(*due); });
    }
    const double t = TimeMs([&] { symbols.Show(f); });
    ms.push_back(t);
    if (symbols.started() && !symbols.shows_text()) {
      symbol_ms.push_back(t);
      if (before && before->colours != f.colours && before->cells == f.cells) fade_ms.push_back(t);
    }
    before = &f;
    total_ms += t;
    if (t > worst_ms) {
      worst_ms = t;
      worst_at = f.time_ns;
    }
  }
  symbols.Restore();
  const double show_s = static_cast<double>(frames.back().time_ns) / 1e9;
  std::printf("  renderer, %dx%d, %s: median %.3f ms a frame (in symbols %.3f, a fade's step %.3f), most %.3f ms at"
              " %.3f s; %.3f s over %.3f s of show: %.4f s/s; %.3f MB sent\n",
              columns, rows, NameOf(depth), Percentile(ms, 0.5), Percentile(symbol_ms, 0.5), Percentile(fade_ms, 0.5), worst_ms,
              static_cast<double>(worst_at) / 1e9, total_ms / 1e3, show_s, total_ms / 1e3 / show_s,
              static_cast<double>(out.bytes) / 1e6);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::uint8_t startup_attribute = 0x07;
  std::size_t beeps = 0;
  const std::vector<vif::Frame> frames = ShowFrames(startup_attribute, beeps);
  std::printf("the show in symbols (%zu frames, %.3f s%s)\n", frames.size(),
              static_cast<double>(frames.back().time_ns) / 1e9,
              beeps ? ", with beeps: the run in this process leaves them out" : "");
  for (const ProgramCase& c : {ProgramCase{80, 24, "xterm-256color", "truecolor"}, ProgramCase{80, 24, "xterm-256color", nullptr},
                               ProgramCase{80, 24, "xterm-16color", nullptr}, ProgramCase{40, 12, "xterm-256color", "truecolor"}})
    ProgramRun(c, frames, startup_attribute);
  std::printf("the renderer in this process\n");
  Codec(frames);
  for (vif::ColourDepth depth : {vif::ColourDepth::kTrueColour, vif::ColourDepth::k256, vif::ColourDepth::k16})
    Renderer(frames, startup_attribute, 80, 24, depth);
  Renderer(frames, startup_attribute, 40, 12, vif::ColourDepth::kTrueColour);
  return 0;
}
