// The VGA picture's costs, measured: rasterising one frame of the show, and
// one frame rasterised and written as a PNG still, on frames of the show
// (the sign ten seconds in, 80x50, and the closing page, 80x25). Prints
// medians and their ratio to the targets; fails nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/options.h"
#include "app/play.h"
#include "export/png_file.h"
#include "host/frame_sink.h"
#include "render/rasteriser.h"
#include "bench_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

using vif::bench::Percentile;

// Keeps the frame on screen at a moment of the show, and the last one.
struct FramePicker : vif::FrameSink {
  std::uint64_t at_ns;
  vif::Frame at, last;
  explicit FramePicker(std::uint64_t t) : at_ns(t) {}
  void Show(const vif::Frame& f) override {
    if (f.time_ns <= at_ns) at = f;
    last = f;
  }
};

template <typename F>
std::vector<double> TimeMs(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return ms;
}

void Report(const char* what, const std::vector<double>& ms, double target_ms) {
  const double median = Percentile(ms, 0.5);
  std::printf("  %-26s median %.3f ms, p90 %.3f, min %.3f over %zu  (target < %.0f ms: %.0fx under)\n", what, median,
              Percentile(ms, 0.9), Percentile(ms, 0.0), ms.size(), target_ms, target_ms / median);
}

}  // namespace

int main() {
  vif::Options options;
  options.headless = true;
  options.keys.push_back({0, vif::KeyEvent::Code(13)});
  FramePicker picker(10'000'000'000ull);
  vif::PlayHooks hooks;
  hooks.extra_sinks.push_back(&picker);
  vif::PlayHeadless(options, hooks);

  // The worst case for the rasteriser: every cell a letter, no line of one
  // colour to copy whole.
  vif::Frame letters = picker.last;
  for (int i = 0; i < letters.columns * letters.rows; ++i) {
    letters.cells[i * 2] = static_cast<std::uint8_t>('A' + i % 26);
    letters.cells[i * 2 + 1] = static_cast<std::uint8_t>(0x10 + i % 0x70);
  }

  const std::string path = "/tmp/vif-render-bench-" + std::to_string(getpid()) + ".png";
  std::printf("VGA picture (720x400)\n");
  for (const auto& named : {std::pair{"sign at 10 s (80x50)", &picker.at},
                            std::pair{"closing page (80x25)", &picker.last},
                            std::pair{"every cell a letter (80x25)", &letters}}) {
    // Plain names rather than a structured binding: the lambdas below
    // capture them, which C++20 allows and clang 14 does not yet.
    const char* const name = named.first;
    const vif::Frame* const frame = named.second;
    std::printf(" %s\n", name);
    vif::Picture picture;
    const double cpu0 = vif::bench::ProcessCpuSeconds();
    const auto raster = TimeMs(500, [&] { vif::RasteriseFrame(*frame, frame->time_ns, picture); });
    const double cpu_raster = (vif::bench::ProcessCpuSeconds() - cpu0) / 500 * 1e3;
    Report("rasterise", raster, 1);
    std::string error;
    bool ok = true;
    const double cpu1 = vif::bench::ProcessCpuSeconds();
    const auto still = TimeMs(50, [&] {
      vif::RasteriseFrame(*frame, frame->time_ns, picture);
      ok = ok && vif::WritePng(picture, path, error);
    });
    const double cpu_still = (vif::bench::ProcessCpuSeconds() - cpu1) / 50 * 1e3;
    if (!ok) std::printf("  PNG: %s\n", error.c_str());
    Report("rasterise + PNG file", still, 50);
    struct stat st {};
    stat(path.c_str(), &st);
    std::printf("  %-26s %.3f ms rasterise, %.3f ms rasterise + PNG file; PNG %lld bytes\n", "CPU a frame",
                cpu_raster, cpu_still, static_cast<long long>(st.st_size));
  }
  std::remove(path.c_str());
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("  peak memory (whole process, show included)  %ld KB\n", u.ru_maxrss);
  return 0;
}
