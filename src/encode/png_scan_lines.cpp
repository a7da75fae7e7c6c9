#include "encode/png_scan_lines.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace vif {

namespace {

std::size_t LineBytes(const ScanLines& lines) {
  return static_cast<std::size_t>(lines.width) * static_cast<std::size_t>(lines.bytes_per_pixel);
}

// The predictor of the Paeth filter: of left, above and upper-left, the one
// closest to left + above - upper-left.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// What `filter` predicts for byte i of a line, from the line so far (its
// raw bytes) and the raw line above (zeros above the first).
std::uint8_t Predicted(PngFilter filter, const std::uint8_t* line, const std::uint8_t* above, std::size_t i, int bpp) {
  const int left = i >= static_cast<std::size_t>(bpp) ? line[i - bpp] : 0;
  const int up = above[i];
  const int up_left = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
  switch (filter) {
    case PngFilter::kNone: return 0;
    case PngFilter::kSub: return static_cast<std::uint8_t>(left);
    case PngFilter::kUp: return static_cast<std::uint8_t>(up);
    case PngFilter::kAverage: return static_cast<std::uint8_t>((left + up) / 2);
    case PngFilter::kPaeth: return Paeth(left, up, up_left);
  }
  return 0;
}

void FilterLine(PngFilter filter, const std::uint8_t* line, const std::uint8_t* above, std::size_t n, int bpp,
                std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(line[i] - Predicted(filter, line, above, i, bpp));
}

// The filtered bytes read as signed numbers, summed without sign: small for
// lines that deflate well.
long Cost(const std::uint8_t* filtered, std::size_t n) {
  long sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  return sum;
}

}  // namespace

bool DeflateScanLines(const ScanLines& lines, int level, std::vector<std::uint8_t>& out, std::string& error) {
  const std::size_t n = LineBytes(lines);
  const int bpp = lines.bytes_per_pixel;
  std::vector<std::uint8_t> filtered(static_cast<std::size_t>(lines.height) * (n + 1));
  const std::vector<std::uint8_t> zeros(n, 0);
  std::vector<std::uint8_t> trial(n);
  for (int y = 0; y < lines.height; ++y) {
    const std::uint8_t* line = lines.bytes.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* above = y > 0 ? line - n : zeros.data();
    std::uint8_t* dest = filtered.data() + static_cast<std::size_t>(y) * (n + 1);
    if (bpp == 1) {
      dest[0] = static_cast<std::uint8_t>(PngFilter::kNone);
      std::memcpy(dest + 1, line, n);
      continue;
    }
    long best = -1;
    for (PngFilter f : {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp, PngFilter::kAverage, PngFilter::kPaeth}) {
      FilterLine(f, line, above, n, bpp, trial.data());
      const long cost = Cost(trial.data(), n);
      if (best < 0 || cost < best) {
        best = cost;
        dest[0] = static_cast<std::uint8_t>(f);
        std::memcpy(dest + 1, trial.data(), n);
      }
    }
  }

  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  out.resize(deflateBound(&z, static_cast<uLong>(filtered.size())));
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  out.shrink_to_fit();  // a frame kept until the file is written holds only its bytes
  deflateEnd(&z);
  if (result != Z_STREAM_END) {
    error = "zlib cannot compress a frame";
    return false;
  }
  return true;
}

bool InflateScanLines(const std::vector<std::uint8_t>& deflated, ScanLines& lines, std::string& error) {
  const std::size_t n = LineBytes(lines);
  std::vector<std::uint8_t> filtered(static_cast<std::size_t>(lines.height) * (n + 1));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    error = "zlib cannot start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = filtered.data();
  z.avail_out = static_cast<uInt>(filtered.size());
  const int result = inflate(&z, Z_FINISH);
  const bool whole = result == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  if (!whole) {
    error = "a frame's data is not a zlib stream of its size";
    return false;
  }
  lines.bytes.resize(static_cast<std::size_t>(lines.height) * n);
  const std::vector<std::uint8_t> zeros(n, 0);
  for (int y = 0; y < lines.height; ++y) {
    const std::uint8_t* source = filtered.data() + static_cast<std::size_t>(y) * (n + 1);
    if (source[0] > static_cast<std::uint8_t>(PngFilter::kPaeth)) {
      error = "a scan line has an unknown filter type";
      return false;
    }
    const auto filter = static_cast<PngFilter>(source[0]);
    std::uint8_t* line = lines.bytes.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* above = y > 0 ? line - n : zeros.data();
    for (std::size_t i = 0; i < n; ++i)
      line[i] = static_cast<std::uint8_t>(source[1 + i] + Predicted(filter, line, above, i, lines.bytes_per_pixel));
  }
  return true;
}

}  // namespace vif
