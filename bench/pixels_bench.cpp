// The show as the VGA's pixels in a terminal that draws pictures: the
// program run on a pseudo-terminal that answers as kitty (its graphics
// protocol, frames composed) and as xterm as a VT340 (sixel: its registers
// not said, taken as 256, and its own 16 and largest picture said), 100x30
// cells of 9x20 pixels, Enter typed as the program asks the terminal about
// itself. Reports the bytes the whole show sends, the CPU it costs per
// second of show, and when each frame's last byte reached the terminal
// against the show's timeline, measured from outside: each frame's bytes
// (the same run made on the virtual clock, in this process) found in what
// the terminal read. Prints figures, fails nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "host/virtual_host.h"
#include "pty_timeline.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#include "terminal/pixels/picture_renderer.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/questions/reply_parser.h"
#include "terminal/questions/round_plan.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/view_choice.h"

namespace {

using vif::bench::Percentile;

constexpr int kColumns = 100, kRows = 30;

struct Terminal {
  const char* name;
  const char* term;
  std::string replies;  // to the questions, Enter typed first
};

// Each write of the renderers, with its show time: one frame each.
struct Frames : vif::TerminalOutput {
  std::vector<vif::bench::RecordedFrame> frames;
  void Write(std::string_view bytes, std::uint64_t time_ns) override { frames.push_back({time_ns, std::string(bytes)}); }
};

// The real host shows the writes of one instant of the show together, as
// one frame: the last of them.
struct Instants : vif::FrameSink {
  explicit Instants(vif::FrameSink& to) : to_(to) {}
  void Show(const vif::Frame& f) override {
    if (held_ && held_->time_ns != f.time_ns) to_.Show(*held_);
    held_ = f;
  }
  void Flush() {
    if (held_) to_.Show(*held_);
    held_.reset();
  }
  vif::FrameSink& to_;
  std::optional<vif::Frame> held_;
};

// What the program writes for each frame, on the virtual clock: the same
// answers read the same way, the same renderers.
std::vector<vif::bench::RecordedFrame> VirtualRun(const Terminal& t) {
  vif::TerminalInfo info;
  info.columns = kColumns;
  info.rows = kRows;
  info.term = t.term;
  info.depth = vif::ColourDepthFor(t.term, "truecolor");
  // The first round as the program plans it for this TERM (the fakes answer
  // it all; neither names itself, so no second round follows).
  vif::TerminalEnvironment environment;
  environment.term = t.term;
  const vif::TerminalSetting setting = vif::TerminalSettingFor(environment);
  info.pictures = vif::NextAnswers(info.pictures,
                                   vif::RoundSent(vif::FirstRoundPlan(vif::TerminalView::kAuto, setting)));
  vif::ParseTerminalReplies(t.replies, info);
  const vif::ViewDecision view = vif::ChooseView(vif::TerminalView::kAuto, info.pictures, {});
  vif::VirtualHost host({{0, vif::KeyEvent::Code(13)}});
  vif::PowerOnState power_on;
  power_on.font_8x8 = true;
  vif::Machine machine(host, power_on);
  vif::TextConsole console(machine);
  Frames out;
  vif::TerminalRendererOptions ro;
  ro.live = true;
  ro.terminal = info;
  ro.startup_attribute = console.StartupAttribute;
  vif::TerminalRenderer cells(out, ro);
  vif::PictureRendererOptions po;
  po.protocol = view.shown_as;
  po.kitty_frames = view.kitty_frames;
  po.columns = kColumns;
  po.rows = kRows;
  po.cell = vif::CellPixels(info.pictures, kColumns, kRows);
  po.synchronized_output = info.synchronized_output;
  po.sixel_limit = info.pictures.sixel_limit;
  po.sixel_registers = info.pictures.sixel_registers;
  vif::PictureRenderer pictures(out, cells, po);
  Instants instants(pictures);
  host.AddSink(&instants);
  vif::Show show(machine, console);
  try {
    vif::RunIntro(show);
  } catch (const vif::ProgramExit&) {
  }
  instants.Flush();
  pictures.Restore();
  return out.frames;
}

void RealTimeRun(const Terminal& t) {
  const auto frames = VirtualRun(t);
  std::uint64_t frame_bytes = 0;
  for (const auto& f : frames) frame_bytes += f.bytes.size();
  vif::bench::PtyTerminal term(kColumns, kRows, {{"\x1b[c", t.replies}});
  const char* program = std::getenv("VIF_PROGRAM");
  double cpu = 0, wall = 0;
  int code = -1;
  if (term.Start({program && *program ? program : VIF_PROGRAM},
                 {std::string("TERM=") + t.term, "COLORTERM=truecolor", "LC_ALL=C.UTF-8"}))
    code = term.Wait(cpu, wall);
  std::size_t unmatched = 0;
  const auto arrivals = vif::bench::MatchFrames(term, frames, unmatched);
  const auto offsets = vif::bench::OffsetsOf(arrivals);
  std::vector<double> abs_ms;
  int over_1ms = 0;
  for (double o : offsets.offset_ms) {
    abs_ms.push_back(o < 0 ? -o : o);
    over_1ms += o > 1.0 || o < -1.0;
  }
  // The latest frames: their show time and size, to tell what makes them late.
  std::vector<std::size_t> order(arrivals.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets.offset_ms[a] > offsets.offset_ms[b]; });
  std::string latest;
  for (std::size_t k = 0; k < std::min<std::size_t>(4, order.size()); ++k) {
    const auto& a = arrivals[order[k]];
    char line[96];
    std::snprintf(line, sizeof line, "%s%.1f ms at %.3f s (%zu bytes)", k ? ", " : "", offsets.offset_ms[order[k]],
                  static_cast<double>(frames[a.frame].time_ns) / 1e9, frames[a.frame].bytes.size());
    latest += line;
  }
  const double show_s = frames.empty() ? 0 : static_cast<double>(frames.back().time_ns) / 1e9;
  std::printf("the show as pixels, the program on a pseudo-terminal that answers as %s (%dx%d cells of 9x20), exit %d\n",
              t.name, kColumns, kRows, code);
  std::printf("  bytes                  %.3f MB to the terminal (the frames %.3f MB in %zu writes)  (target <= %s)\n",
              static_cast<double>(term.stream().size()) / 1e6, static_cast<double>(frame_bytes) / 1e6, frames.size(),
              t.term == std::string("xterm-kitty") ? "1.5 MB" : "3 MB");
  std::printf("  CPU per second of show %.4f s/s  (%.3f s CPU over %.3f s of show, %.3f s wall; target <= 0.03)\n",
              show_s > 0 ? cpu / show_s : 0.0, cpu, show_s, wall);
  std::printf("  frame last byte (ms)   off the timeline: median |offset| %.3f  p99 %.3f  max %.3f; %d of %zu more than"
              " 1 ms off, %zu not found  (target: within 1)\n",
              Percentile(abs_ms, 0.5), Percentile(abs_ms, 0.99), Percentile(abs_ms, 1.0), over_1ms, arrivals.size(),
              unmatched);
  std::printf("  latest frames          %s\n", latest.c_str());
  // How much of it is the program's: when its writes returned, against the
  // same origin; what is left is the pseudo-terminal's delivery.
  if (term.knows_writes()) {
    const auto written = vif::bench::WriteOffsetsOf(arrivals, offsets.origin_ns);
    std::size_t written_late = 0, delivered_late = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      if ((offsets.offset_ms[i] <= 1.0 && offsets.offset_ms[i] >= -1.0) || arrivals[i].written_ns == 0) continue;
      const double written_ms = (static_cast<double>(arrivals[i].written_ns) -
                                 static_cast<double>(arrivals[i].show_ns) - offsets.origin_ns) / 1e6;
      (written_ms > 1.0 || written_ms < -1.0 ? written_late : delivered_late) += 1;
    }
    std::printf("  write() vs timeline    |offset| median %.3f ms  p99 %.3f  max %.3f; of the frames more than 1 ms"
                " off at the terminal, %zu had their write() return that late, %zu on time (the pseudo-terminal"
                " delivered them late)\n",
                written.MedianAbs(), written.P99Abs(), written.MaxAbs(), written_late, delivered_late);
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string sizes = "\x1b[4;600;900t\x1b[6;20;9t";
  RealTimeRun({"kitty", "xterm-kitty",
               "\r\x1b[1;1R\x1b[?2026;2$y\x1b_Gi=7301;OK\x1b\\\x1b_Gi=7302,r=1;OK\x1b\\" + sizes + "\x1b[?62;c"});
  RealTimeRun({"xterm as a VT340", "xterm", "\r\x1b[1;1R" + sizes + "\x1b[?63;1;2;4;6;9;15;16;22;28c"});
  RealTimeRun({"xterm as a VT340 of 16 registers, 1000x1000 at most", "xterm",
               "\r\x1b[1;1R" + sizes + "\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c"});
  return 0;
}
