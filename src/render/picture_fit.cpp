#include "render/picture_fit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vif {

namespace {

constexpr int kW = Picture::kWidth;
constexpr int kH = Picture::kHeight;

// Fixed-point weights: a source dot covers `weight` 1/kOne of an output pixel.
constexpr std::int64_t kOne = 1 << 16;

// The box filter along one axis: for each output pixel the source dots it
// covers and how much of each. Output pixel i covers source [i*n/m,
// (i+1)*n/m), in units of 1/m dot.
struct Tap {
  int first = 0;                 // first source dot
  std::vector<std::int64_t> w;   // the weight of each dot from `first`, summing to kOne
};

std::vector<Tap> Taps(int source, int target) {
  std::vector<Tap> taps(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    // Positions in 1/target of a source dot.
    const std::int64_t from = static_cast<std::int64_t>(i) * source, to = from + source;
    Tap& t = taps[static_cast<std::size_t>(i)];
    t.first = static_cast<int>(from / target);
    std::int64_t given = 0;
    for (std::int64_t d = t.first; d * target < to; ++d) {
      const std::int64_t lo = std::max(from, d * target), hi = std::min(to, (d + 1) * target);
      t.w.push_back((hi - lo) * kOne / source);
      given += t.w.back();
    }
    t.w.back() += kOne - given;  // what rounding left over
  }
  return taps;
}

}  // namespace

PictureFit FitPicture(int max_width, int max_height) {
  PictureFit fit;
  if (max_width <= 0 || max_height <= 0) return fit;
  const int scale = std::min(max_width / kW, max_height / kH);
  if (scale >= 1) return {kW * scale, kH * scale, scale};
  // Smaller: as wide as the room lets the aspect be kept.
  int width = std::min(max_width, static_cast<int>(static_cast<std::int64_t>(max_height) * kW / kH));
  int height = static_cast<int>((static_cast<std::int64_t>(width) * kH + kW / 2) / kW);
  height = std::clamp(height, 1, max_height);
  width = std::max(width, 1);
  return {width, height, 0};
}

void ScalePictureLines(const Picture& picture, const PictureFit& fit, int first_line, int end_line,
                       std::vector<std::uint8_t>& out, int& out_first, int& out_end) {
  const std::size_t size = static_cast<std::size_t>(fit.width) * static_cast<std::size_t>(fit.height) * 3;
  if (out.size() != size) out.assign(size, 0);
  first_line = std::clamp(first_line, 0, kH);
  end_line = std::clamp(end_line, first_line, kH);
  out_first = out_end = 0;
  if (first_line == end_line || size == 0) return;

  if (fit.scale >= 1) {
    const int s = fit.scale;
    const std::size_t out_row = static_cast<std::size_t>(fit.width) * 3;
    for (int y = first_line; y < end_line; ++y) {
      const std::uint8_t* src = &picture.rgb[static_cast<std::size_t>(y) * kW * 3];
      std::uint8_t* dst = &out[static_cast<std::size_t>(y * s) * out_row];
      if (s == 1) {
        std::memcpy(dst, src, out_row);
      } else {
        for (int x = 0; x < kW; ++x)
          for (int k = 0; k < s; ++k) std::memcpy(dst + (static_cast<std::size_t>(x * s + k)) * 3, src + x * 3, 3);
      }
      for (int k = 1; k < s; ++k) std::memcpy(dst + k * out_row, dst, out_row);
    }
    out_first = first_line * s;
    out_end = end_line * s;
    return;
  }

  // Shrunk: the output lines any changed scan line reaches, each made again
  // whole from every scan line it covers.
  static thread_local std::vector<Tap> taps_x, taps_y;
  static thread_local int taps_for_w = 0, taps_for_h = 0;
  if (taps_for_w != fit.width || taps_for_h != fit.height) {
    taps_x = Taps(kW, fit.width);
    taps_y = Taps(kH, fit.height);
    taps_for_w = fit.width;
    taps_for_h = fit.height;
  }
  out_first = static_cast<int>(static_cast<std::int64_t>(first_line) * fit.height / kH);
  out_end = std::min(fit.height, static_cast<int>((static_cast<std::int64_t>(end_line) * fit.height + kH - 1) / kH));
  std::vector<std::int64_t> line(static_cast<std::size_t>(kW) * 3);
  for (int oy = out_first; oy < out_end; ++oy) {
    const Tap& ty = taps_y[static_cast<std::size_t>(oy)];
    std::fill(line.begin(), line.end(), 0);
    for (std::size_t k = 0; k < ty.w.size(); ++k) {
      const std::uint8_t* src = &picture.rgb[static_cast<std::size_t>(ty.first + static_cast<int>(k)) * kW * 3];
      for (std::size_t i = 0; i < line.size(); ++i) line[i] += src[i] * ty.w[k];
    }
    std::uint8_t* dst = &out[static_cast<std::size_t>(oy) * static_cast<std::size_t>(fit.width) * 3];
    for (int ox = 0; ox < fit.width; ++ox) {
      const Tap& tx = taps_x[static_cast<std::size_t>(ox)];
      for (int c = 0; c < 3; ++c) {
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < tx.w.size(); ++k)
          sum += line[static_cast<std::size_t>(tx.first + static_cast<int>(k)) * 3 + c] * tx.w[k];
        dst[ox * 3 + c] = static_cast<std::uint8_t>((sum + kOne * kOne / 2) / (kOne * kOne));
      }
    }
  }
}

}  // namespace vif
