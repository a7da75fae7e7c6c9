// The show in a window, measured: plays it whole in real time in an SDL
// window on an X server of its own (Xvfb), Enter typed as the show starts,
// and reports the CPU it cost per second of show, how late each wait ended,
// the pictures drawn and the fades' steps; three times at scale 1, once at
// scale 2.
// Prints figures, fails nothing.
#include <SDL.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/play.h"
#include "display/cell_look.h"
#include "display/input_status.h"
#include "host/frame_sink.h"
#include "../tests/xvfb.h"  // the X server the tests start
#include "bench_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU of the whole process: the show's thread and any the display
// libraries start (a GL driver's).
using vif::bench::ProcessCpuSeconds;

// CPU of another process (the X server), from /proc.
double OtherCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = close + 2; i <= stat.size(); ++i) {
    if (i == stat.size() || stat[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(stat[i]);
    }
  }
  if (fields.size() < 13) return 0;
  const double ticks = static_cast<double>(std::stoull(fields[11]) + std::stoull(fields[12]));  // utime, stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using vif::bench::Percentile;

void PushKey(SDL_Keycode sym, SDL_Scancode sc) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  SDL_PushEvent(&e);
}

// Watches the palette as the terminal benchmark does: a fade is the run of
// frames in which the colours step down from the default palette. Types
// Enter into the window when the first frame comes.
std::uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

struct WindowProbe : vif::FrameSink {
  struct Step {
    std::uint64_t time_ns;    // on the show's timeline
    std::uint64_t shown_ns;   // CLOCK_MONOTONIC when the window had drawn it
    int depth;
  };
  std::vector<Step> steps;
  bool typed = false;
  double cpu_at_first_frame = 0;

  void Show(const vif::Frame& f) override {
    if (!typed) {
      PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
      typed = true;
      cpu_at_first_frame = ProcessCpuSeconds();
    }
    steps.push_back({f.time_ns, MonotonicNs(), vif::FadeDepth(f)});
  }

  struct Fade {
    std::uint64_t start_ns, end_ns;
    int frames;
    int deepest_step;  // the most 63rds the colours came down between two frames
    std::uint64_t longest_step_ns;
    std::vector<double> real_steps_ms;  // between the moments the window drew them
    std::uint64_t last_shown_ns;
  };
  std::vector<Fade> Fades() const {
    std::vector<Fade> out;
    int last_depth = 0;
    for (const Step& s : steps) {
      if (s.depth > 0 && last_depth == 0) out.push_back({s.time_ns, s.time_ns, 1, s.depth, 0, {}, s.shown_ns});
      else if (s.depth > 0 && s.depth != last_depth) {
        Fade& f = out.back();
        f.longest_step_ns = std::max(f.longest_step_ns, s.time_ns - f.end_ns);
        f.real_steps_ms.push_back(static_cast<double>(s.shown_ns - f.last_shown_ns) / 1e6);
        f.last_shown_ns = s.shown_ns;
        f.deepest_step = std::max(f.deepest_step, s.depth - last_depth);
        f.end_ns = s.time_ns;
        ++f.frames;
      }
      last_depth = s.depth;
    }
    return out;
  }
};

struct RunFigures {
  double cpu_per_s = 0;
  double p99_late_ms = 0;
};

RunFigures WindowRun(const char* scale, pid_t server) {
  std::string error;
  const auto options = vif::ParseOptions({"--window", "--scale", scale}, error);
  WindowProbe probe;
  vif::PlayStats stats;
  vif::PlayHooks hooks;
  hooks.extra_sinks.push_back(&probe);
  hooks.stats = &stats;
  double cpu = 0, server_cpu = 0, wall = 0;
  const double cpu0 = ProcessCpuSeconds();
  const double server0 = OtherCpuSeconds(server);
  const auto t0 = Clock::now();
  hooks.show_ended = [&] {
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu = ProcessCpuSeconds() - cpu0;
    server_cpu = OtherCpuSeconds(server) - server0;
    PushKey(SDLK_SPACE, SDL_SCANCODE_SPACE);  // and the window closes
  };
  const int code = vif::PlayInWindow(*options, hooks);

  std::vector<double> late_ms;
  for (auto ns : stats.wait_lateness_ns) late_ms.push_back(static_cast<double>(ns) / 1e6);
  std::printf("real-time show in a window (scale %s on Xvfb, drawn to the %s, Enter at the start), exit %d\n",
              scale, stats.window_drawn_with.c_str(), code);
  std::printf("  show length            %.3f s wall\n", wall);
  std::printf("  waits                  %zu\n", late_ms.size());
  std::printf("  lateness (ms)          median %.3f  p99 %.3f  max %.3f  (target p99 < 0.5; none early)\n",
              Percentile(late_ms, 0.5), Percentile(late_ms, 0.99), Percentile(late_ms, 1.0));
  std::printf("  CPU per second of show %.4f s/s  (target <= 0.02; %.3f s CPU in all, every thread, of which "
              "%.3f s opening the display and the window)\n",
              wall > 0 ? cpu / wall : 0.0, cpu, probe.cpu_at_first_frame - cpu0);
  std::printf("  X server's CPU         %.4f s/s  (the display's share, not the program's)\n",
              wall > 0 ? server_cpu / wall : 0.0);
  std::printf("  pictures drawn         %llu\n", static_cast<unsigned long long>(stats.pictures_drawn));
  // When the window had each frame drawn, against the frame's moment on the
  // show's timeline (the headless run's).
  std::vector<double> offsets_ms;
  for (const auto& st : probe.steps)
    offsets_ms.push_back((static_cast<double>(st.shown_ns) - static_cast<double>(stats.wall_origin_ns) -
                          static_cast<double>(st.time_ns)) / 1e6);
  std::printf("  frames drawn after their moment (ms)  median %.3f  p99 %.3f  max %.3f  (%zu frames)\n",
              Percentile(offsets_ms, 0.5), Percentile(offsets_ms, 0.99), Percentile(offsets_ms, 1.0), offsets_ms.size());
  int n = 0;
  for (const auto& f : probe.Fades()) {
    const double ms = static_cast<double>(f.end_ns - f.start_ns) / 1e6;
    const double frames = static_cast<double>(f.end_ns - f.start_ns) / static_cast<double>(vif::InputStatus::kFrameNs);
    std::printf("  fade %d                 %d steps over %.1f ms: %.3f display frames a step, the longest %.2f; "
                "at most %d/63 a step\n",
                ++n, f.frames, ms, f.frames > 1 ? frames / (f.frames - 1) : 0.0,
                static_cast<double>(f.longest_step_ns) / static_cast<double>(vif::InputStatus::kFrameNs),
                f.deepest_step);
    std::printf("                         in real time a step median %.2f ms, longest %.2f (a display frame is %.2f)\n",
                Percentile(f.real_steps_ms, 0.5), Percentile(f.real_steps_ms, 1.0),
                static_cast<double>(vif::InputStatus::kFrameNs) / 1e6);
  }
  return {wall > 0 ? cpu / wall : 0.0, Percentile(late_ms, 0.99)};
}

}  // namespace

int main() {
  std::string why_not;
  auto server = vif::test::XvfbServer::Start(why_not, "1920x1200x24");
  if (!server) {
    std::printf("real-time show in a window: not measured (%s)\n", why_not.c_str());
    return 0;
  }
  setenv("DISPLAY", server->display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  std::vector<double> cpu, late;
  for (int i = 0; i < 3; ++i) {
    const RunFigures f = WindowRun("1", server->pid());
    cpu.push_back(f.cpu_per_s);
    late.push_back(f.p99_late_ms);
  }
  std::printf("window at scale 1, median of %zu runs: CPU %.4f s per s of show (target <= 0.02), "
              "lateness p99 %.3f ms (target < 0.5)\n",
              cpu.size(), Percentile(cpu, 0.5), Percentile(late, 0.5));
  WindowRun("2", server->pid());
  return 0;
}
