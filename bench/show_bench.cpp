// The show's costs, measured. Times whole headless runs, bare and recording,
// and counts the recording's bytes against a minimal diff of what a viewer
// sees; then plays the show in real time, the program run on a
// pseudo-terminal (Enter typed as the show starts), on an idle machine and
// with every core busy, and reports from the terminal's side where each frame
// reached it against the headless timeline, the show's end, the fades' steps
// and the CPU it cost. Prints figures, fails nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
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
#include "pty_timeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every frame of a show.
struct FrameTimes : vif::FrameSink {
  FrameTimes() { frames.reserve(2048); }
  std::vector<vif::Frame> frames;
  void Show(const vif::Frame& f) override { frames.push_back(f); }
};

using vif::bench::Percentile;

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
// against the minimal diff. Returns the headless frames and the recording's,
// for the timeline.
FrameTimes HeadlessRuns(std::vector<vif::bench::RecordedFrame>& recording) {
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
  recording = vif::bench::ReadAsciicast(cast);
  std::remove(cast.c_str());
  return timeline;
}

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

// The show in real time, as the program itself (a process of its own) on a
// pseudo-terminal, measured from the terminal's side: when each frame's last
// byte was read there, against the show's timeline. The run records itself,
// which says which bytes make each frame and its show time; those times are
// checked against the headless recording's, so the timeline is the headless
// run's. Enter is typed as the program asks the terminal about itself.
void RealTimeRun(const FrameTimes& headless, const std::vector<vif::bench::RecordedFrame>& headless_cast,
                 std::uint64_t headless_end_ns, bool busy) {
  using namespace vif::bench;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::string cast = "/tmp/vif-bench-live-" + std::to_string(getpid()) + ".cast";
  // Enter goes in ahead of the answers: the show must still find it.
  PtyTerminal term(80, 50, {{"\x1b[c", "\r\x1b[1;1R\x1b[?62;22c"}});
  int code = -1;
  double cpu = 0, wall = 0;
  {
    std::unique_ptr<BusyCores> load;
    if (busy) load = std::make_unique<BusyCores>(cores);
    // The terminal takes 24-bit colour, and UTF-8 whatever the locale this runs in.
    const std::vector<std::string> env = {"TERM=xterm-256color", "COLORTERM=truecolor", "LC_ALL=C.UTF-8"};
    // VIF_PROGRAM in the environment names another build of the program to measure.
    const char* program = getenv("VIF_PROGRAM");
    if (term.Start({program && *program ? program : VIF_PROGRAM, "--record", cast}, env))
      code = term.Wait(cpu, wall);
  }
  const std::vector<RecordedFrame> recorded = ReadAsciicast(cast);
  std::remove(cast.c_str());
  std::size_t unmatched = 0;
  const std::vector<FrameArrival> arrivals = MatchFrames(term, recorded, unmatched);

  std::printf("real-time show, the program on a pseudo-terminal (80x50, truecolour, Enter typed at the start), %s,"
              " exit %d\n",
              busy ? ("every core busy (" + std::to_string(cores) + " spinning processes)").c_str() : "idle", code);
  std::printf("  measured from outside  %zu bytes in %zu reads by a reader at %s priority; %zu of %zu recorded"
              " frames found in them\n",
              term.stream().size(), term.reads().size(), term.reader_real_time() ? "real-time" : "normal",
              arrivals.size(), recorded.size());
  // The run's timeline against the headless run's: from the tall screen on
  // (the DOS screens differ, the terminal's being the shell's) every frame at
  // a moment the headless recording has one, with the same bytes.
  std::size_t tall_from = 0;
  for (std::size_t i = 0; i < recorded.size(); ++i)
    if (recorded[i].bytes.find("\x1b[2J") != std::string::npos) {
      tall_from = i;
      break;
    }
  // A moment at which the headless run shows several frames (writes between
  // two waits) is one frame in real time: the real host holds them back
  // until the machine waits.
  std::size_t at_headless_time = 0, joined = 0, same_bytes = 0;
  std::size_t h = 0;
  for (std::size_t i = tall_from; i < recorded.size(); ++i) {
    while (h < headless_cast.size() && headless_cast[h].time_ns < recorded[i].time_ns) ++h;
    std::size_t k = h;
    while (k < headless_cast.size() && headless_cast[k].time_ns == recorded[i].time_ns) ++k;
    if (k == h) continue;
    ++at_headless_time;
    joined += k - h > 1;
    same_bytes += k - h == 1 && headless_cast[h].bytes == recorded[i].bytes;
  }
  std::printf("  timeline               from the tall screen on, %zu of %zu frames at a moment of the headless"
              " recording: %zu the same bytes, %zu the headless run's several frames of that moment as one\n",
              at_headless_time, recorded.size() - tall_from, same_bytes, joined);

  const TimelineOffsets t = OffsetsOf(arrivals);
  std::printf("  last byte vs timeline  |offset| median %.3f ms  p99 %.3f  max %.3f (min %+.3f, max %+.3f);"
              " %zu of %zu frames more than 1 ms off  (target: none)\n",
              t.MedianAbs(), t.P99Abs(), t.MaxAbs(), Percentile(t.offset_ms, 0.0), Percentile(t.offset_ms, 1.0),
              t.Beyond(1.0), t.offset_ms.size());
  // How much of it is the program's: when its writes returned, against the
  // same origin; what is left is the pseudo-terminal's delivery.
  if (term.knows_writes()) {
    const TimelineOffsets w = WriteOffsetsOf(arrivals, t.origin_ns);
    std::size_t written_late = 0, delivered_late = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      if ((t.offset_ms[i] <= 1.0 && t.offset_ms[i] >= -1.0) || arrivals[i].written_ns == 0) continue;
      const double written_ms = (static_cast<double>(arrivals[i].written_ns) - static_cast<double>(arrivals[i].show_ns) -
                                 t.origin_ns) / 1e6;
      (written_ms > 1.0 || written_ms < -1.0 ? written_late : delivered_late) += 1;
    }
    std::printf("  write() vs timeline    |offset| median %.3f ms  p99 %.3f  max %.3f; of the frames more than 1 ms"
                " off at the terminal, %zu had their write() return that late, %zu on time (the pseudo-terminal"
                " delivered them late)\n",
                w.MedianAbs(), w.P99Abs(), w.MaxAbs(), written_late, delivered_late);
  }
  // Which frames are off: those a retrace paced (the fades' steps), and the rest.
  // (The recording keeps whole microseconds.)
  std::vector<std::uint64_t> fade_times;
  {
    int last_depth = 0;
    for (const vif::Frame& f : headless.frames) {
      const int depth = vif::FadeDepth(f);
      if (depth > last_depth) fade_times.push_back((f.time_ns + 500) / 1000 * 1000);
      last_depth = depth;
    }
  }
  std::vector<double> fade_ms, other_ms;
  for (std::size_t i = 0; i < arrivals.size(); ++i)
    (std::binary_search(fade_times.begin(), fade_times.end(), arrivals[i].show_ns) ? fade_ms : other_ms)
        .push_back(t.offset_ms[i]);
  std::printf("  by pacing (ms)         fades' steps %zu, median %+.3f, min %+.3f, max %+.3f; other frames %zu,"
              " median %+.3f, min %+.3f, max %+.3f\n",
              fade_ms.size(), Median(fade_ms), Percentile(fade_ms, 0.0), Percentile(fade_ms, 1.0), other_ms.size(),
              Median(other_ms), Percentile(other_ms, 0.0), Percentile(other_ms, 1.0));
  if (!arrivals.empty()) {
    const double end_ms = (static_cast<double>(arrivals.back().arrival_ns) - t.origin_ns -
                           static_cast<double>(headless_end_ns)) / 1e6;
    std::printf("  show's end             %+.3f ms against its virtual time (%.3f s)%s\n", end_ms,
                static_cast<double>(headless_end_ns) / 1e9, busy ? "" : "  (target within 1)");
    std::printf("  start-up               the show's time 0 came %.3f ms after the program was started\n",
                (t.origin_ns - static_cast<double>(term.start_ns())) / 1e6);
  }
  const double show_s = static_cast<double>(headless_end_ns) / 1e9;
  std::printf("  CPU per second of show %.4f s/s  (%.3f s CPU, user and system, over %.3f s of show; wall %.3f s%s)\n",
              cpu / show_s, cpu, show_s, wall, busy ? "" : "; target <= 0.004");
  // Each fade's steps in real time: between one step's arrival and the next,
  // in display frames.
  int n = 0;
  std::vector<double> real;
  std::uint64_t last_step = 0;
  for (std::size_t i = 0; i < fade_times.size(); ++i) {
    const bool first = i == 0 || fade_times[i] - fade_times[i - 1] > 2 * vif::InputStatus::kFrameNs;
    if (first && !real.empty()) {
      std::printf("  fade %d                 %zu steps; in real time %.2f to %.2f display frames apart\n", ++n,
                  real.size(), Percentile(real, 0.0), Percentile(real, 1.0));
      real.clear();
    }
    if (first) last_step = 0;
    const auto it = std::find_if(arrivals.begin(), arrivals.end(),
                                 [&](const FrameArrival& a) { return a.show_ns == fade_times[i]; });
    if (it == arrivals.end()) {
      last_step = 0;
      continue;
    }
    if (last_step != 0)
      real.push_back(static_cast<double>(it->arrival_ns - last_step) / static_cast<double>(vif::InputStatus::kFrameNs));
    last_step = it->arrival_ns;
  }
  if (!real.empty())
    std::printf("  fade %d                 %zu steps; in real time %.2f to %.2f display frames apart\n", ++n,
                real.size(), Percentile(real, 0.0), Percentile(real, 1.0));
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
  std::vector<vif::bench::RecordedFrame> recording;
  const FrameTimes headless = HeadlessRuns(recording);
  const std::uint64_t end_ns = headless.frames.empty() ? 0 : headless.frames.back().time_ns;
  RealTimeRun(headless, recording, end_ns, false);
  RealTimeRun(headless, recording, end_ns, true);
  return 0;
}
