// The show's costs, measured. Times whole headless runs, bare and recording,
// and counts the recording's bytes against a minimal diff of what a viewer
// sees; then plays the show in real time on a pseudo-terminal (Enter typed as
// the show starts), on an idle machine and with every core busy, and reports
// where each frame reached the terminal against the headless timeline, the
// show's end, the fades' steps, the waits' lateness and the CPU it cost.
// Prints figures, fails nothing.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "app/play.h"
#include "display/cell_look.h"
#include "display/cp437.h"
#include "display/dac_palette.h"
#include "display/input_status.h"
#include "host/frame_sink.h"
#include "bench_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every frame of a show and when it reached the sinks, CLOCK_MONOTONIC.
struct FrameTimes : vif::FrameSink {
  FrameTimes() {
    frames.reserve(2048);  // no copying of what was kept while the show runs
    shown_at_ns.reserve(2048);
  }
  std::vector<vif::Frame> frames;
  std::vector<std::uint64_t> shown_at_ns;
  void Show(const vif::Frame& f) override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    frames.push_back(f);
    shown_at_ns.push_back(static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec));
  }
};

using vif::bench::Percentile;
using vif::bench::ThreadCpuSeconds;

double Ms(double ns) { return ns / 1e6; }

// Each fade's steps: for the frames in which the palette comes down a step,
// the time between one and the next in display frames, in the show's time
// and in real time (when they reached the terminal).
struct FadeStep {
  double show_frames, real_frames;
};
std::vector<std::vector<FadeStep>> FadeSteps(const FrameTimes& t, std::uint64_t wall_origin_ns) {
  std::vector<std::vector<FadeStep>> fades;
  int last_depth = 0;
  std::uint64_t last_show = 0, last_real = 0;
  const auto frame = static_cast<double>(vif::InputStatus::kFrameNs);
  for (std::size_t i = 0; i < t.frames.size(); ++i) {
    const int depth = vif::FadeDepth(t.frames[i]);
    const std::uint64_t show = t.frames[i].time_ns, real = t.shown_at_ns[i] - wall_origin_ns;
    if (depth == 1 && last_depth == 0) fades.emplace_back();
    else if (depth > last_depth && !fades.empty())
      fades.back().push_back({static_cast<double>(show - last_show) / frame, static_cast<double>(real - last_real) / frame});
    if (depth != last_depth) {
      last_show = show;
      last_real = real;
    }
    last_depth = depth;
  }
  return fades;
}

// The bytes a terminal needs at the least for the whole show, as a viewer
// sees it: each cell that changes how it looks, in its glyph's UTF-8 (a space
// where it shows one colour), the colours that change between one drawn cell
// and the next (only those that can be seen), a cursor move between cells
// that do not follow each other (a column move on the row, else an absolute
// one), and an erase in black at each mode set. 24-bit colour, 80x50.
struct MinimalDiff : vif::FrameSink {
  struct Seen {
    std::uint32_t glyph = 0;  // 0: one colour, in bg
    std::uint32_t fg = 0, bg = 0;
    bool operator==(const Seen&) const = default;
  };
  std::array<Seen, 80 * 50> shown{};
  bool started = false;
  std::uint32_t mode_sets = 0;
  std::uint32_t pen_fg = 0xFFFFFFFF, pen_bg = 0xFFFFFFFF;
  int column = -1, row = -1;
  std::uint64_t bytes = 0;

  static std::uint32_t Rgb(vif::Rgb8 c) { return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b); }
  static int Digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }
  static int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }
  static int ColourLength(std::uint32_t c) {  // "38;2;R;G;B"
    return 5 + Digits(c >> 16 & 0xFF) + 1 + Digits(c >> 8 & 0xFF) + 1 + Digits(c & 0xFF);
  }

  void MoveTo(int c, int r) {
    if (c == column && r == row) return;
    if (r == row && c > column) bytes += static_cast<std::uint64_t>(c - column == 1 ? 3 : 3 + Digits(c - column));
    else bytes += static_cast<std::uint64_t>(4 + Digits(r + 1) + Digits(c + 1));
    column = c;
    row = r;
  }
  void Pen(std::uint32_t fg, bool fg_seen, std::uint32_t bg) {
    const bool fg_changes = fg_seen && fg != pen_fg;
    if (!fg_changes && bg == pen_bg) return;
    bytes += 3;  // ESC [ ... m
    if (fg_changes) bytes += static_cast<std::uint64_t>(ColourLength(fg));
    if (bg != pen_bg) bytes += static_cast<std::uint64_t>(ColourLength(bg) + (fg_changes ? 1 : 0));
    if (fg_seen) pen_fg = fg;
    pen_bg = bg;
  }

  void Show(const vif::Frame& f) override {
    if (!started || f.mode_sets != mode_sets) {
      started = true;
      mode_sets = f.mode_sets;
      Pen(0, false, 0);
      bytes += 4;  // ESC [ 2 J
      shown.fill(Seen{0, 0, 0});
    }
    for (int r = 0; r < 50; ++r) {
      for (int c = 0; c < 80; ++c) {
        Seen want{0, 0, 0};
        char32_t glyph = U' ';
        if (r < f.rows) {
          const vif::CellLook look = vif::LookOfCell(f, c, r);
          glyph = vif::kCp437ToUnicode[look.code];
          const std::uint32_t fg = Rgb(look.foreground), bg = Rgb(look.background);
          if (glyph == U' ' || fg == bg) want = {0, 0, bg};
          else if (look.code == vif::kFullBlock) want = {0, 0, fg};
          else want = {static_cast<std::uint32_t>(glyph), fg, bg};
        }
        Seen& was = shown[static_cast<std::size_t>(r * 80 + c)];
        if (want == was) continue;
        MoveTo(c, r);
        Pen(want.fg, want.glyph != 0, want.bg);
        bytes += static_cast<std::uint64_t>(want.glyph ? Utf8Length(glyph) : 1);
        was = want;
        if (++column == 80) {
          column = 0;
          ++row;
        }
      }
    }
    MoveTo(std::min(f.cursor_column, 79), std::min(f.cursor_row, f.rows - 1));
  }
};

// Whole headless runs, bare and writing a recording; the recording's bytes
// against the minimal diff. Returns the headless frames, for the timeline.
FrameTimes HeadlessRuns() {
  const std::string cast = "/tmp/vif-bench-" + std::to_string(getpid()) + ".cast";
  FrameTimes timeline;
  for (bool record : {false, true}) {
    vif::Options options;
    options.headless = true;
    options.keys.push_back({0, vif::KeyEvent::Code(13)});
    if (record) options.record_path = cast;
    std::vector<double> ms;
    vif::PlayStats stats;
    for (int i = 0; i < 15; ++i) {
      vif::PlayHooks hooks;
      hooks.stats = &stats;
      const auto t0 = Clock::now();
      vif::PlayHeadless(options, hooks);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("headless show%s (virtual time, %.3f s of show)\n", record ? " with --record" : "",
                static_cast<double>(stats.show_ns) / 1e9);
    std::printf("  whole run              median %.2f ms, min %.2f, max %.2f over %zu runs  (target%s)\n",
                Percentile(ms, 0.5), Percentile(ms, 0.0), Percentile(ms, 1.0), ms.size(),
                record ? " < 15 ms" : "s: none");
    if (!record) continue;
    MinimalDiff minimal;
    vif::PlayHooks hooks;
    hooks.extra_sinks = {&timeline, &minimal};
    vif::PlayHeadless(options, hooks);
    FILE* f = std::fopen(cast.c_str(), "rb");
    long file_bytes = 0;
    if (f) {
      std::fseek(f, 0, SEEK_END);
      file_bytes = std::ftell(f);
      std::fclose(f);
    }
    std::printf("  terminal bytes         %llu in %llu frames (the .cast file %ld bytes)\n",
                static_cast<unsigned long long>(stats.bytes_written),
                static_cast<unsigned long long>(stats.frames_written), file_bytes);
    std::printf("  minimal diff           %llu bytes: the show sends %.3fx  (target <= 1.15x)\n",
                static_cast<unsigned long long>(minimal.bytes),
                static_cast<double>(stats.bytes_written) / static_cast<double>(minimal.bytes));
  }
  std::remove(cast.c_str());
  return timeline;
}

// The terminal's side of the pty: reads everything, answers the questions a
// terminal answers, and types Enter as soon as the program starts.
struct FakeTerminal {
  int master = -1;
  std::atomic<bool> stop{false};
  std::uint64_t bytes = 0;

  void Run() {
    std::string seen;  // output until the questions are answered
    bool answered = false;
    char buf[65536];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      bytes += static_cast<std::uint64_t>(n);
      if (answered) continue;
      seen.append(buf, static_cast<std::size_t>(n));
      // Enter goes in as the program asks the terminal about itself, ahead of
      // the answers: the show must still find it.
      if (seen.find("\x1b[c") == std::string::npos) continue;
      const std::string replies = "\r\x1b[1;1R\x1b[?62;22c";
      (void)!write(master, replies.data(), replies.size());
      answered = true;
    }
  }
};

// Every core busy: one spinning child process a core, stopped by the
// benchmark when the run is over, and each ending itself after a bound in
// any case.
class BusyCores {
 public:
  static constexpr unsigned kLongestSeconds = 90;
  explicit BusyCores(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        alarm(kLongestSeconds);
        volatile std::uint64_t n = 0;
        for (;;) n = n + 1;
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  std::size_t count() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

void RealTimeRun(const FrameTimes& headless, const std::uint64_t headless_end_ns, bool busy) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 50;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  FakeTerminal term;
  term.master = master;
  std::thread reader([&] { term.Run(); });

  // The terminal says it takes 24-bit colour, and UTF-8 whatever the locale
  // this runs in says.
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  vif::Options options;
  FrameTimes times;
  vif::PlayStats stats;
  vif::PlayHooks hooks;
  hooks.extra_sinks.push_back(&times);
  hooks.stats = &stats;

  int code;
  double wall, cpu;
  {
    std::unique_ptr<BusyCores> load;
    if (busy) load = std::make_unique<BusyCores>(cores);
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    code = vif::PlayInTerminal(slave, slave, options, hooks);
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu = ThreadCpuSeconds() - cpu0;
  }
  term.stop = true;
  reader.join();
  close(slave);
  close(master);

  std::printf("real-time show on a pseudo-terminal (80x50, truecolour, Enter typed at the start), %s, exit %d\n",
              busy ? ("every core busy (" + std::to_string(cores) + " spinning processes)").c_str() : "idle", code);
  // Where each frame reached the terminal against where the headless run has
  // it. The real host shows the writes of one instant together: each frame
  // stands for the last headless frame of its instant, and must look the same.
  std::size_t same = 0, instants = 0, dos_frames = 0;
  for (std::size_t i = 0; i < headless.frames.size(); ++i)
    instants += i + 1 == headless.frames.size() || headless.frames[i + 1].time_ns != headless.frames[i].time_ns;
  std::vector<double> offsets_ms;
  int early = 0, frame_late = 0;
  std::size_t h = 0;
  for (std::size_t i = 0; i < times.frames.size(); ++i) {
    const vif::Frame& f = times.frames[i];
    while (h + 1 < headless.frames.size() && headless.frames[h + 1].time_ns <= f.time_ns) ++h;
    const vif::Frame& g = headless.frames[h];
    // The DOS screens differ (the terminal's is the shell's): from the tall mode on.
    if (f.mode_sets == times.frames.front().mode_sets) ++dos_frames;
    else same += g.time_ns == f.time_ns && g.rows == f.rows && g.colours == f.colours &&
            std::equal(g.cells.begin(), g.cells.begin() + g.columns * g.rows * 2, f.cells.begin());
    const double offset = static_cast<double>(times.shown_at_ns[i]) - static_cast<double>(stats.wall_origin_ns) -
                          static_cast<double>(f.time_ns);
    offsets_ms.push_back(Ms(offset));
    if (offset < -2.5e6) ++early;
    if (offset > static_cast<double>(vif::InputStatus::kFrameNs)) ++frame_late;
  }
  std::printf("  frames                 %zu (%zu instants headless); after the DOS screen's %zu, %zu of %zu as the"
              " headless run has them\n",
              times.frames.size(), instants, dos_frames, same, times.frames.size() - dos_frames);
  std::printf("  frame offset (ms)      median %.3f  p99 %.3f  min %.3f  max %.3f; %d more than 2.5 ms early, %d more"
              " than a display frame late  (target%s)\n",
              Percentile(offsets_ms, 0.5), Percentile(offsets_ms, 0.99), Percentile(offsets_ms, 0.0),
              Percentile(offsets_ms, 1.0), early, frame_late,
              busy ? "s are for the idle run" : ": p99 within 1, none more than 2.5 early");
  const double end_ms = times.frames.empty() ? 0.0
                                             : Ms(static_cast<double>(times.shown_at_ns.back()) -
                                                  static_cast<double>(stats.wall_origin_ns) -
                                                  static_cast<double>(headless_end_ns));
  std::printf("  show's end             %+.3f ms against its virtual time (%.3f s)%s\n", end_ms,
              static_cast<double>(headless_end_ns) / 1e9, busy ? "" : "  (target within 1)");
  std::vector<double> late_ms;
  for (auto ns : stats.wait_lateness_ns) late_ms.push_back(Ms(static_cast<double>(ns)));
  std::printf("  waits                  %zu; late (ms) median %.3f  p99 %.3f  max %.3f; none early\n", late_ms.size(),
              Percentile(late_ms, 0.5), Percentile(late_ms, 0.99), Percentile(late_ms, 1.0));
  std::printf("  CPU per second of show %.4f s/s  (%.3f s CPU over %.3f s%s)\n", cpu / wall, cpu, wall,
              busy ? "" : "; target <= 0.004");
  std::printf("  terminal bytes         %llu in %llu frames\n", static_cast<unsigned long long>(stats.bytes_written),
              static_cast<unsigned long long>(stats.frames_written));
  int n = 0;
  for (const auto& steps : FadeSteps(times, stats.wall_origin_ns)) {
    int one_frame = 0;
    std::vector<double> real;
    for (const FadeStep& s : steps) {
      one_frame += s.show_frames > 0.999 && s.show_frames < 1.001;
      real.push_back(s.real_frames);
    }
    std::printf("  fade %d                 %d of %zu steps one display frame; in real time %.2f to %.2f frames"
                "%s\n",
                ++n, one_frame, steps.size(), Percentile(real, 0.0), Percentile(real, 1.0),
                busy ? "  (target: every step one frame)" : "");
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
  const FrameTimes headless = HeadlessRuns();
  const std::uint64_t end_ns = headless.frames.empty() ? 0 : headless.frames.back().time_ns;
  RealTimeRun(headless, end_ns, false);
  RealTimeRun(headless, end_ns, true);
  return 0;
}
