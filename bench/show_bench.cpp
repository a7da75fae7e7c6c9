// The show's costs, measured: plays it in real time on a pseudo-terminal
// (Enter typed as the show starts) and reports how late each wait ended, the
// CPU it cost per second of show, the bytes sent to the terminal, and the
// fades' lengths; then times whole headless runs. Prints figures, fails nothing.
#include <pty.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display/dac_palette.h"
#include "display/input_status.h"
#include "host/frame_sink.h"
#include "app/options.h"
#include "app/play.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <typename T>
T Percentile(std::vector<T> v, double p) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Watches the palette: a fade is the run of frames in which the sixteen
// colours step down from the default palette to black.
struct FadeProbe : vif::FrameSink {
  struct Step {
    std::uint64_t time_ns;
    int depth;  // how many 63rds the colours have come down
  };
  std::vector<Step> steps;
  void Show(const vif::Frame& f) override {
    int depth = 0;
    for (int c = 0; c < 16; ++c) {
      const auto& d = vif::DacPalette::Default()[vif::kColourToDacEntry[c]];
      const auto& now = f.colours[c];
      depth = std::max({depth, d.red - now.red, d.green - now.green, d.blue - now.blue});
    }
    steps.push_back({f.time_ns, depth});
  }
  // Each fade: its start (first darker frame) and its end (the last frame
  // before the palette is reloaded), and the frames between.
  struct Fade {
    std::uint64_t start_ns, end_ns;
    int frames;
    std::uint64_t longest_step_ns;
  };
  std::vector<Fade> Fades() const {
    std::vector<Fade> out;
    bool in = false;
    for (const Step& s : steps) {
      if (!in && s.depth > 0) {
        out.push_back({s.time_ns, s.time_ns, 1, 0});
        in = true;
      } else if (in && s.depth > 0) {
        out.back().longest_step_ns = std::max(out.back().longest_step_ns, s.time_ns - out.back().end_ns);
        out.back().end_ns = s.time_ns;
        ++out.back().frames;
      } else if (in && s.depth == 0) {
        in = false;
      }
    }
    return out;
  }
};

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

void RealTimeRun() {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 50;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return;
  }
  FakeTerminal term;
  term.master = master;
  std::thread reader([&] { term.Run(); });

  vif::Options options;
  FadeProbe probe;
  vif::PlayStats stats;
  vif::PlayHooks hooks;
  hooks.extra_sinks.push_back(&probe);
  hooks.stats = &stats;

  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = Clock::now();
  const int code = vif::PlayInTerminal(slave, slave, options, hooks);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  term.stop = true;
  reader.join();
  close(slave);
  close(master);

  std::vector<double> late_ms;
  for (auto ns : stats.wait_lateness_ns) late_ms.push_back(static_cast<double>(ns) / 1e6);
  std::printf("real-time show on a pseudo-terminal (80x50, Enter typed at the start), exit %d\n", code);
  std::printf("  show length            %.3f s wall\n", wall);
  std::printf("  waits                  %zu\n", late_ms.size());
  std::printf("  lateness (ms)          median %.3f  p99 %.3f  max %.3f  (target p99 < 0.5; none early)\n",
              Percentile(late_ms, 0.5), Percentile(late_ms, 0.99), Percentile(late_ms, 1.0));
  std::printf("  CPU per second of show %.4f s/s  (target <= 0.01; %.3f s CPU in all)\n", cpu / wall, cpu);
  std::printf("  terminal bytes         %llu in all, %llu frames, %.0f bytes a frame\n",
              static_cast<unsigned long long>(stats.bytes_written),
              static_cast<unsigned long long>(stats.frames_written),
              stats.frames_written ? static_cast<double>(stats.bytes_written) / static_cast<double>(stats.frames_written)
                                   : 0.0);
  int n = 0;
  for (const auto& f : probe.Fades()) {
    const double ms = static_cast<double>(f.end_ns - f.start_ns) / 1e6;
    const double frames = static_cast<double>(f.end_ns - f.start_ns) / static_cast<double>(vif::InputStatus::kFrameNs);
    std::printf("  fade %d                 %d steps seen over %.1f ms: %.3f display frames a step, the longest %.2f\n",
                ++n, f.frames, ms, f.frames > 1 ? frames / (f.frames - 1) : 0.0,
                static_cast<double>(f.longest_step_ns) / static_cast<double>(vif::InputStatus::kFrameNs));
  }
}

// Times whole headless runs, bare and writing a recording.
void HeadlessRuns() {
  const std::string cast = "/tmp/vif-bench-" + std::to_string(getpid()) + ".cast";
  for (bool record : {false, true}) {
    vif::Options options;
    options.headless = true;
    options.keys.push_back({0, vif::KeyEvent::Code(13)});
    if (record) options.record_path = cast;
    std::vector<double> ms;
    vif::PlayStats stats;
    for (int i = 0; i < 9; ++i) {
      vif::PlayHooks hooks;
      hooks.stats = &stats;
      const auto t0 = Clock::now();
      vif::PlayHeadless(options, hooks);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("headless show%s (virtual time, %.3f s of show)\n", record ? " with --record" : "",
                static_cast<double>(stats.show_ns) / 1e9);
    std::printf("  whole run              median %.1f ms, min %.1f, max %.1f over %zu runs  (target < 500)\n",
                Percentile(ms, 0.5), Percentile(ms, 0.0), Percentile(ms, 1.0), ms.size());
    if (record)
      std::printf("  recording              %llu bytes in %llu frames\n",
                  static_cast<unsigned long long>(stats.bytes_written),
                  static_cast<unsigned long long>(stats.frames_written));
  }
  std::remove(cast.c_str());
}

}  // namespace

int main() {
  HeadlessRuns();
  RealTimeRun();
  return 0;
}
