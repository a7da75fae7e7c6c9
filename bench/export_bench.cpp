// What --export costs, measured as a user meets it: the program itself run
// as a child, once a format and run, writing into a scratch directory. For
// each format: the CPU time of the run (user + system, every thread), its
// wall time, its peak memory (ru_maxrss of the child) and the file's size,
// as medians of a few runs with their ratio to the targets. Fails nothing.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "bench_stats.h"

namespace {

struct Run {
  double cpu_s = 0, wall_s = 0;
  long peak_kb = 0;
  long long bytes = 0;
  bool ok = false;
};

// The program beside this benchmark in the build directory.
std::string ProgramPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "vif-intro";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "vif-intro";
}

Run Export(const std::string& program, const std::string& file, const char* at_ms) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // No terminal on stderr: no progress line in the figures.
    freopen("/dev/null", "w", stderr);
    if (at_ms != nullptr)
      execl(program.c_str(), "vif-intro", "--export", file.c_str(), "--at", at_ms, static_cast<char*>(nullptr));
    else
      execl(program.c_str(), "vif-intro", "--export", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_s = vif::bench::CpuSecondsOf(u);
  run.peak_kb = u.ru_maxrss;
  struct stat st {};
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && stat(file.c_str(), &st) == 0;
  run.bytes = run.ok ? static_cast<long long>(st.st_size) : 0;
  std::remove(file.c_str());
  return run;
}

using vif::bench::Median;

}  // namespace

int main() {
  const std::string program = ProgramPath();
  char scratch[] = "/tmp/vif_export_bench_XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("export bench: scratch directory");
    return 1;
  }
  struct Case {
    const char* name;
    const char* file;
    const char* at_ms;
    int runs;
    double target_cpu_s;     // 0: none
    double target_bytes;     // 0: none
  } cases[] = {
      {"PNG, the sign at 10 s", "sign.png", "10000", 9, 0.050, 0},
      {"PNG, the end of the show", "end.png", nullptr, 9, 0.050, 0},
      {"APNG, the whole show", "show.apng", nullptr, 5, 2.0, 1e6},
      {"GIF, the whole show", "show.gif", nullptr, 5, 2.0, 1e6},
      {"MP4 (H.264), whole show", "show.mp4", nullptr, 3, 5.0, 3e6},
      {"WebM (VP9), whole show", "show.webm", nullptr, 3, 0, 0},
  };
  std::printf("Export (%s, Enter at 0 ms; medians; CPU = user + system of the run)\n", program.c_str());
  for (const Case& c : cases) {
    std::vector<double> cpu, wall;
    std::vector<long> peak;
    long long bytes = 0;
    bool ok = true;
    for (int i = 0; i < c.runs; ++i) {
      const Run r = Export(program, std::string(scratch) + "/" + c.file, c.at_ms);
      ok = ok && r.ok;
      cpu.push_back(r.cpu_s);
      wall.push_back(r.wall_s);
      peak.push_back(r.peak_kb);
      bytes = r.bytes;
    }
    if (!ok) {
      std::printf("  %-26s FAILED (the export did not write its file)\n", c.name);
      continue;
    }
    const double median_cpu = Median(cpu);
    std::printf("  %-26s CPU %8.3f s  wall %7.3f s  peak %7ld KB  file %9lld bytes", c.name, median_cpu, Median(wall),
                Median(peak), bytes);
    if (c.target_cpu_s > 0) std::printf("  (CPU %.0f%% of %.3g s", 100 * median_cpu / c.target_cpu_s, c.target_cpu_s);
    if (c.target_bytes > 0) std::printf(", size %.0f%% of %.0f KB", 100 * static_cast<double>(bytes) / c.target_bytes, c.target_bytes / 1000);
    if (c.target_cpu_s > 0) std::printf(")");
    std::printf("  over %d runs\n", c.runs);
  }
  rmdir(scratch);
  return 0;
}
