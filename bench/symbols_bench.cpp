// The show in symbols, in a terminal that draws no pictures and is smaller
// than the screen's cells: the whole show's frames (Enter typed at once,
// the frames of one instant shown as one, as the real host does) drawn by
// the symbol renderer on the virtual clock, in this process. Reports what
// the codec costs on a whole picture (a new screen's making, lateness at the
// terminal) and on a fade's step, what the renderer costs per frame and over
// the whole show per second of show, and the bytes the whole show sends, in
// each colour depth at 80x24 and at the least size, 40x12. Medians of the
// show's frames; prints figures, fails nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "display/machine.h"
#include "display/text_console.h"
#include "encode/symbol_picture.h"
#include "host/frame_sink.h"
#include "host/virtual_host.h"
#include "render/rasteriser.h"
#include "show/intro/run_intro.h"
#include "show/show.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/symbols/symbol_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
using vif::bench::Median;
using vif::bench::Percentile;

struct AllFrames : vif::FrameSink {
  std::vector<vif::Frame> frames;
  void Show(const vif::Frame& f) override { frames.push_back(f); }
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
std::vector<vif::Frame> ShowFrames(std::uint8_t& startup_attribute) {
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
  const std::vector<vif::Frame> frames = ShowFrames(startup_attribute);
  std::printf("the show in symbols (%zu frames, %.3f s; targets: <= 0.02 CPU s/s for the program on an 80x24"
              " pseudo-terminal, <= 1 MB)\n",
              frames.size(), static_cast<double>(frames.back().time_ns) / 1e9);
  Codec(frames);
  for (vif::ColourDepth depth : {vif::ColourDepth::kTrueColour, vif::ColourDepth::k256, vif::ColourDepth::k16})
    Renderer(frames, startup_attribute, 80, 24, depth);
  Renderer(frames, startup_attribute, 40, 12, vif::ColourDepth::kTrueColour);
  return 0;
}
