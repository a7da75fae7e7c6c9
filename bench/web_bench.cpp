// The page's costs, measured: plays the whole show in real time in headless
// Chromium (tests/web/chromium_driver.mjs: a key starts it, Enter is typed at
// once as a real key press) a few times, and reports the show's length
// against the program's, each fade's steps, the CPU it cost, and the size of
// the page. Prints figures, fails nothing; says so and stops when the page or
// the browser is not there (make bench builds the page when emcc is).
//   VIF_WEB_BENCH_RUNS=N  runs (default 3)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/play.h"
#include "display/input_status.h"
#include "bench_stats.h"

#ifndef VIF_WEB_PAGE
#define VIF_WEB_PAGE ""
#endif
#ifndef VIF_NODE
#define VIF_NODE ""
#endif

namespace {

using vif::bench::Median;

// Gives 0 for an empty list, so a fade of one step, which has no gaps between steps, can still be
// reported.
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Searches the text for the first quoted key followed directly by a colon, at whatever depth it is
// nested, rather than parsing the JSON. The 3 added to the key's length covers its two quotes and
// the colon. A missing key gives -1, which callers must not take for a measurement.
double NumberAfter(const std::string& json, const std::string& key) {
  const auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

// The trace: one [page ms, show ms, fade depth, mode sets] a frame.
struct TracedFrame {
  double page_ms, show_ms;
  int depth;
};
// Walks the array by hand and relies on compact JSON: four numbers in each entry and no space
// between entries. A missing or empty trace gives an empty list.
std::vector<TracedFrame> Trace(const std::string& json) {
  std::vector<TracedFrame> out;
  auto at = json.find("\"trace\":[");
  if (at == std::string::npos) return out;
  // The 9 is the length of the text just found, so p stands on the first entry's bracket, or on
  // the closing one if the list is empty.
  const char* p = json.c_str() + at + 9;
  while (*p == '[' || *p == ',') {
    if (*p == ',') ++p;
    if (*p != '[') break;
    double v[4];
    char* end = const_cast<char*>(p + 1);
    for (double& x : v) {
      // strtod reads from end and then moves it past the number, so each value starts where the
      // previous one stopped.
      x = std::strtod(end, &end);
      if (*end == ',') ++end;
    }
    // The fourth number is parsed only to reach the end of the entry and is then dropped.
    out.push_back({v[0], v[1], static_cast<int>(v[2])});
    p = end + 1;  // past ']'
  }
  return out;
}

// A fade: the run of frames whose palette is darker than the default one.
struct Fade {
  int steps = 0;
  // Gaps between neighbouring frames, so each list holds one entry fewer than steps.
  std::vector<double> page_steps_ms, show_steps_ms;
  double page_ms = 0, show_ms = 0;
};
// A frame of depth 0 closes the current fade, and the next darker one opens another: depths 0, 3,
// 5, 0, 2 give two fades, of 2 steps and 1. The pointers refer into trace, which must stay
// unchanged during the loop.
std::vector<Fade> Fades(const std::vector<TracedFrame>& trace) {
  std::vector<Fade> fades;
  const TracedFrame* first = nullptr;
  const TracedFrame* last = nullptr;
  for (const TracedFrame& f : trace) {
    if (f.depth == 0) {
      first = last = nullptr;
      continue;
    }
    if (!first) {
      fades.emplace_back();
      first = &f;
    } else {
      fades.back().page_steps_ms.push_back(f.page_ms - last->page_ms);
      fades.back().show_steps_ms.push_back(f.show_ms - last->show_ms);
    }
    last = &f;
    ++fades.back().steps;
    // Rewritten at each step, so the final value spans the first dark frame to the last.
    fades.back().page_ms = f.page_ms - first->page_ms;
    fades.back().show_ms = f.show_ms - first->show_ms;
  }
  return fades;
}

}  // namespace

int main() {
  const std::string page = VIF_WEB_PAGE;
  if (page.empty() || std::string(VIF_NODE).empty() || access(page.c_str(), R_OK) != 0) {
    std::printf("web page benchmark skipped: it needs the page (make bench builds it when emcc is installed), "
                "node and chromium\n");
    return 0;
  }
  // Text that is not a number, zero and negative values all end up as one run, so the lists below
  // are never empty when the figures are printed.
  const int runs = std::max(1, std::atoi(std::getenv("VIF_WEB_BENCH_RUNS") ? std::getenv("VIF_WEB_BENCH_RUNS") : "3"));
  std::string error;
  const auto options = vif::ParseOptions({"--headless"}, error);
  const double program_ms = static_cast<double>(vif::ShowLengthNs(*options)) / 1e6;
  // The process id keeps benchmarks running at the same time from sharing a result file.
  const std::string out = "/tmp/vif-web-bench-" + std::to_string(getpid()) + ".json";

  std::vector<double> page_ms, late_ms, timeline_off_ms, wait_late_median, wait_late_max, cpu_all, cpu_renderer,
      cpu_thread, cpu_script, pictures, draw_ms;
  std::vector<std::vector<Fade>> fades;
  double bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string command = std::string(VIF_NODE) + " '" + VIF_TEST_DIR + "/web/chromium_driver.mjs' live '" +
                                page + "' '" + out + "'";
    const int status = std::system(command.c_str());
    // system() returns a wait status, so a normal exit has to be established before the exit code
    // is read. One failed run ends the benchmark without figures, still with exit code 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("web page benchmark: the browser run failed (see above)\n");
      return 0;
    }
    std::ifstream in(out);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double page_end = NumberAfter(json, "pageMs"), show_end = NumberAfter(json, "showMs");
    page_ms.push_back(page_end);
    late_ms.push_back(page_end - program_ms);
    timeline_off_ms.push_back(show_end - program_ms);
    wait_late_median.push_back(NumberAfter(json, "lateMedianMs"));
    wait_late_max.push_back(NumberAfter(json, "lateMaxMs"));
    // CPU seconds over the run's own length in seconds: 0.5 s over 25000 ms gives 0.02. Dividing
    // run by run keeps a longer run from skewing the medians.
    cpu_all.push_back(NumberAfter(json, "browserCpuSeconds") / (page_end / 1e3));
    cpu_renderer.push_back(NumberAfter(json, "renderer") / (page_end / 1e3));
    cpu_thread.push_back(NumberAfter(json, "ThreadTime") / (page_end / 1e3));
    cpu_script.push_back(NumberAfter(json, "ScriptDuration") / (page_end / 1e3));
    pictures.push_back(NumberAfter(json, "pictures"));
    // The lower bound of 1 avoids dividing by zero when nothing was drawn, or by -1 when the count
    // is missing.
    draw_ms.push_back(NumberAfter(json, "drawMs") / std::max(1.0, NumberAfter(json, "pictures")));
    bytes = NumberAfter(json, "pageBytes");
    fades.push_back(Fades(Trace(json)));
  }
  std::remove(out.c_str());

  std::printf("the page in headless Chromium, real time (Enter typed at the start), medians of %d runs\n", runs);
  std::printf("  page file              %.0f bytes (%.0f KB; target < 500 KB)\n", bytes, bytes / 1024);
  std::printf("  show length            %.1f ms on the page's clock; the program's %.1f ms: %.1f ms after it "
              "(max %.1f; target within 20)\n",
              Median(page_ms), program_ms, Median(late_ms), Max(late_ms));
  std::printf("  show's own timeline    %.3f ms from the program's\n", Median(timeline_off_ms));
  std::printf("  waits                  lateness on the page's clock: median %.3f ms, max %.3f\n",
              Median(wait_late_median), Max(wait_late_max));
  // Fades are matched between runs by position, and the first run decides how many are reported. A
  // run with fewer is left out of the later ones.
  for (std::size_t i = 0; i < fades.front().size(); ++i) {
    std::vector<double> steps, page_len, show_len, step_med, step_max;
    for (const auto& run : fades) {
      if (i >= run.size()) continue;
      steps.push_back(run[i].steps);
      page_len.push_back(run[i].page_ms);
      show_len.push_back(run[i].show_ms);
      step_med.push_back(Median(run[i].page_steps_ms));
      step_max.push_back(Max(run[i].page_steps_ms));
    }
    // The show's length in ms is turned into display frames, then divided by the gaps between
    // steps: 64 steps have 63 gaps.
    std::printf("  fade %zu                 %.0f steps (target 64) over %.1f ms (show's timeline %.1f ms, %.3f "
                "display frames a step); page's clock: a step median %.2f ms, longest %.2f\n",
                i + 1, Median(steps), Median(page_len), Median(show_len),
                Median(show_len) / static_cast<double>(vif::InputStatus::kFrameNs) * 1e6 / (Median(steps) - 1),
                Median(step_med), Max(step_max));
  }
  // Drawing time is already an average per picture within each run, so this is the median of those
  // averages.
  std::printf("  pictures drawn         %.0f (at the display's refresh, only when the screen changed), %.3f ms "
              "of rasteriser and RGBA a picture\n",
              Median(pictures), Median(draw_ms));
  std::printf("  CPU per second of show the page's script %.4f s/s; its main thread %.4f (target <= 0.05);\n"
              "                         the renderer process %.4f; the whole browser %.4f\n",
              Median(cpu_script), Median(cpu_thread), Median(cpu_renderer), Median(cpu_all));
  return 0;
}
