// What a new screen costs the terminal's picture view to make: the show's
// frames that change the whole picture right after a pause (the tall
// picture at 0.953 s, the logo page at 19.513 s, the closing page at
// 25.009 s), each drawn by the picture renderer after the frame before it,
// with kitty's protocol and with sixel (one image a frame, and the strips of
// a terminal with synchronized output), and the encoders alone on the whole
// picture; and a shrunk picture brought to a VT340's 16 registers. These
// frames are final only at their moment, so all of their making is lateness
// at the terminal. Medians of repeated runs (caches warm) and the first run
// of a fresh renderer; prints figures, fails nothing.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/play.h"
#include "bench_stats.h"
#include "host/frame_sink.h"
#include "render/picture_fit.h"
#include "render/rasteriser.h"
#include "terminal/pixels/kitty_graphics.h"
#include "terminal/pixels/picture_renderer.h"
#include "encode/sixel_image.h"
#include "terminal/cells/terminal_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
using vif::bench::Percentile;

// Every frame of the show, in order.
struct AllFrames : vif::FrameSink {
  std::vector<vif::Frame> frames;
  void Show(const vif::Frame& f) override { frames.push_back(f); }
};

struct NullOutput : vif::TerminalOutput {
  std::size_t bytes = 0;
  void Write(std::string_view b, std::uint64_t) override { bytes += b.size(); }
};

// The frame shown at `time_ns` (the last of that instant), and the one shown
// before that instant.
std::pair<const vif::Frame*, const vif::Frame*> FramesAt(const std::vector<vif::Frame>& frames,
                                                         std::uint64_t time_ns) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].time_ns <= time_ns + 999) k = i;  // the moment to the microsecond
  std::size_t j = k;
  while (j > 0 && frames[j].time_ns == frames[k].time_ns) --j;
  return {&frames[j], &frames[k]};
}

template <typename F>
double TimeMs(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

vif::PictureRendererOptions Options(vif::ShownAs protocol, bool synchronized) {
  vif::PictureRendererOptions po;
  po.protocol = protocol;
  po.synchronized_output = synchronized;
  po.kitty_frames = true;
  po.columns = 100;
  po.rows = 30;
  po.cell = {9, 20};
  return po;
}

// The renderer drawing `now` after `before`: the first time in a fresh
// renderer, then the median of redrawing the change many times.
void TimeChange(const char* name, vif::ShownAs protocol, const vif::Frame& before, const vif::Frame& now,
                bool synchronized = false) {
  NullOutput out;
  vif::TerminalRendererOptions ro;
  vif::TerminalRenderer cells(out, ro);
  std::vector<double> ms;
  double first = 0;
  std::size_t bytes = 0;
  for (int run = 0; run < 41; ++run) {
    vif::PictureRenderer pictures(out, cells, Options(protocol, synchronized));
    vif::Frame dos = before, a = before, b = now;
    dos.mode_sets = 0;  // the screen DOS left, drawn in cells
    a.mode_sets = b.mode_sets = 1;
    pictures.Show(dos);
    pictures.Show(a);
    const std::size_t from = out.bytes;
    const double t = TimeMs([&] { pictures.Show(b); });
    bytes = out.bytes - from;
    if (run == 0) first = t;
    else ms.push_back(t);
  }
  std::printf("  %-34s median %.3f ms, p90 %.3f, first %.3f; %zu bytes\n", name, Percentile(ms, 0.5),
              Percentile(ms, 0.9), first, bytes);
}

}  // namespace

int main() {
  vif::Options options;
  options.headless = true;
  options.keys.push_back({0, vif::KeyEvent::Code(13)});
  AllFrames all;
  vif::PlayHooks hooks;
  hooks.extra_sinks.push_back(&all);
  vif::PlayHeadless(options, hooks);

  std::printf("a new screen in the terminal's picture view (100x30 cells of 9x20: the picture at scale 1)\n");
  for (const auto& [name, at_ns] : {std::pair{"tall picture at 0.953 s", 952'565'000ull},
                                    std::pair{"logo page at 19.513 s", 19'512'566'000ull},
                                    std::pair{"closing page at 25.009 s", 25'008'725'000ull}}) {
    // Plain names rather than a structured binding: the lambdas below
    // capture them, which C++20 allows and clang 14 does not yet.
    const auto frames = FramesAt(all.frames, at_ns);
    const vif::Frame* const before = frames.first;
    const vif::Frame* const now = frames.second;
    std::printf(" %s\n", name);
    TimeChange("kitty: renderer, after the frame before", vif::ShownAs::kKitty, *before, *now);
    TimeChange("sixel: renderer, after the frame before", vif::ShownAs::kSixel, *before, *now);
    TimeChange("sixel: the same in strips (2026)", vif::ShownAs::kSixel, *before, *now, true);
    vif::Picture picture;
    vif::RasteriseFrame(*now, now->time_ns, picture);
    const vif::RgbView image{picture.rgb.data(), vif::Picture::kWidth, vif::Picture::kHeight};
    std::vector<double> raster, kitty, sixel, one_image, reduce;
    std::size_t kitty_bytes = 0, sixel_bytes = 0, one_image_bytes = 0;
    // A VT340's window of 80x24 cells of 6x13: the picture shrunk to 480x267.
    const vif::PictureFit shrunk = vif::FitPicture(480, 294);
    std::vector<std::uint8_t> averaged, reduced;
    int first = 0, end = 0;
    vif::ScalePictureLines(picture, shrunk, 0, vif::Picture::kHeight, averaged, first, end);
    for (int run = 0; run < 40; ++run) {
      raster.push_back(TimeMs([&] { vif::RasteriseFrame(*now, now->time_ns, picture); }));
      kitty.push_back(TimeMs([&] { kitty_bytes = vif::KittyWholeImage(1, image).size(); }));
      sixel.push_back(TimeMs([&] {
        vif::SixelPalette palette;
        sixel_bytes = 0;
        for (int y = 0; y < vif::Picture::kHeight; y += 40)
          sixel_bytes += vif::SixelImage(image, {0, y, vif::Picture::kWidth, 40}, palette).size();
      }));
    }
    // Each in a loop of its own, so that none takes the caches of another.
    for (int run = 0; run < 40; ++run) {
      one_image.push_back(TimeMs([&] {
        vif::SixelPalette palette;
        one_image_bytes = vif::SixelImage(image, {0, 0, vif::Picture::kWidth, vif::Picture::kHeight}, palette).size();
      }));
    }
    for (int run = 0; run < 40; ++run) {
      reduce.push_back(TimeMs([&] {
        reduced = averaged;
        vif::ColourReduction reduction(16);
        reduction.Choose(reduced.data(), reduced.size() / 3);
        reduction.Apply(reduced.data(), reduced.size() / 3);
      }));
    }
    // How far the 16 colours leave the averages: the mean and the largest
    // difference of a pixel's channels.
    double error_sum = 0;
    int error_max = 0;
    for (std::size_t i = 0; i < averaged.size(); i += 3) {
      int d = 0;
      for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(averaged[i + c] - reduced[i + c]));
      error_sum += d;
      error_max = std::max(error_max, d);
    }
    std::printf("  %-34s median %.3f ms\n", "rasterise (720x400)", Percentile(raster, 0.5));
    std::printf("  %-34s median %.3f ms; %zu bytes\n", "kitty: the whole picture", Percentile(kitty, 0.5),
                kitty_bytes);
    std::printf("  %-34s median %.3f ms; %zu bytes\n", "sixel: the whole picture, 10 strips", Percentile(sixel, 0.5),
                sixel_bytes);
    std::printf("  %-34s median %.3f ms; %zu bytes\n", "sixel: the whole picture, one image",
                Percentile(one_image, 0.5), one_image_bytes);
    std::printf("  %-34s median %.3f ms; off the averages by %.3f a pixel on average, %d at most\n",
                "sixel: 480x267 in 16 colours", Percentile(reduce, 0.5),
                error_sum * 3 / static_cast<double>(averaged.size()), error_max);
  }
  return 0;
}
