// An animated PNG read back chunk by chunk, for the tests of what writes
// one: every CRC and sequence number checked, every frame inflated,
// unfiltered and drawn over the canvas as its fcTL says (blend, dispose,
// the palette's transparency), as a viewer does. Written from the PNG and
// APNG chunk layouts, apart from the writer. The show is opaque: a frame
// that leaves a pixel of the canvas transparent is an error, and so is a
// pixel neither opaque nor transparent (which no exact picture comes of).
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "render/changed_rect.h"
#include "render/picture.h"

namespace vif::test {

// One frame as its fcTL describes it. dispose says what becomes of the frame's rectangle
// afterwards: 0 leaves it, 1 clears it, 2 puts back what was there before. blend is 0 for source
// and 1 for over.
struct ApngFrame {
  ImageRect rect;
  std::uint16_t delay_num = 0, delay_den = 0;
  std::uint8_t dispose = 0, blend = 0;
  // The delay in whole milliseconds; -1 if it is not a whole number of them.
  std::int64_t delay_ms() const {
    const std::uint16_t den = delay_den == 0 ? 100 : delay_den;  // 0 stands for 100
    // Scaled before dividing so that no remainder is lost: 3/100 gives 3000 / 100 = 30 ms, while
    // 1/60 leaves 1000 % 60 = 40 and gives -1.
    const std::int64_t scaled = std::int64_t{delay_num} * 1000;
    return scaled % den == 0 ? scaled / den : -1;
  }
};

struct ReadApng {
  std::string error;  // empty: the file read back whole
  int colour_type = -1;
  int palette_colours = 0;
  std::vector<std::uint8_t> palette_alpha;  // tRNS: the alpha of the entries from the first
  std::uint32_t num_frames = 0, num_plays = 0;  // acTL
  std::vector<ApngFrame> frames;
  std::int64_t total_ms() const {
    // Means something only if each delay is a whole number of milliseconds, as the -1 of any other
    // would be added in.
    std::int64_t sum = 0;
    for (const ApngFrame& f : frames) sum += f.delay_ms();
    return sum;
  }
};

namespace apng_detail {

inline std::uint32_t Get32(const std::uint8_t* p) {
  // PNG stores numbers with the high byte first. Each byte is widened to 32 unsigned bits before
  // the shift, as a byte of 128 or more shifted by 24 would not fit an int.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

inline bool Inflate(const std::vector<std::uint8_t>& in, std::size_t size, std::vector<std::uint8_t>& out) {
  out.assign(size, 0);
  uLongf out_size = static_cast<uLongf>(size);
  // uncompress fails if the data needs more than `size` bytes, and the second test refuses data
  // that gives fewer.
  return uncompress(out.data(), &out_size, in.data(), static_cast<uLong>(in.size())) == Z_OK && out_size == size;
}

// Undoes the five filters of PNG's filter method 0 on `lines` (each a
// filter byte and `n` bytes), giving the raw bytes.
inline bool Unfilter(const std::vector<std::uint8_t>& lines, int height, std::size_t n, int bpp,
                     std::vector<std::uint8_t>& raw) {
  raw.assign(static_cast<std::size_t>(height) * n, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = lines.data() + static_cast<std::size_t>(y) * (n + 1);
    std::uint8_t* out = raw.data() + static_cast<std::size_t>(y) * n;
    const std::uint8_t* up = y > 0 ? out - n : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      // a, b and c are the bytes to the left, above, and above left, taken from output already
      // restored, so lines and bytes must go in order. Neighbours outside the rectangle count as
      // 0.
      const int a = i >= static_cast<std::size_t>(bpp) ? out[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<std::size_t>(bpp) ? up[i - bpp] : 0;
      int predicted = 0;
      switch (in[0]) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          // The Paeth filter picks the neighbour nearest to a + b - c, with ties going to a, then
          // b. For a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, so c is
          // taken.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return false;
      }
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      out[i] = static_cast<std::uint8_t>(in[1 + i] + predicted);
    }
  }
  return true;
}

}  // namespace apng_detail

// Reads the APNG at `path`. `on_frame(i, frame, canvas)` sees the canvas as
// a viewer shows it while frame i is up (before the frame's dispose op).
inline ReadApng ReadApngFile(const std::string& path,
                             const std::function<void(std::size_t, const ApngFrame&, const Picture&)>& on_frame = {}) {
  using namespace apng_detail;
  ReadApng out;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    out.error = "no PNG signature";
    return out;
  }
  std::vector<Rgb8> palette;
  // The canvas, each pixel's colour and alpha (0 or 255), transparent black
  // to begin with; and what a dispose "previous" puts back.
  Picture canvas, saved;
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(Picture::kWidth * Picture::kHeight), 0), saved_alpha;
  auto alpha_at = [&](int x, int y) -> std::uint8_t& {
    return alpha[static_cast<std::size_t>(y) * Picture::kWidth + static_cast<std::size_t>(x)];
  };
  ApngFrame frame;
  bool frame_open = false, seen_idat = false, seen_iend = false;
  std::vector<std::uint8_t> data;  // the open frame's deflated bytes
  std::uint32_t next_sequence = 0;

  // Draws the open frame and hands it over.
  auto close_frame = [&]() -> bool {
    if (!frame_open) return true;
    frame_open = false;
    const std::string which = "frame " + std::to_string(out.frames.size());
    const int bpp = out.colour_type == 3 ? 1 : 3;
    const std::size_t n = static_cast<std::size_t>(frame.rect.width) * bpp;
    std::vector<std::uint8_t> lines, raw;
    if (!Inflate(data, static_cast<std::size_t>(frame.rect.height) * (n + 1), lines) ||
        !Unfilter(lines, frame.rect.height, n, bpp, raw)) {
      out.error = which + ": its data does not inflate to its rectangle";
      return false;
    }
    // The first frame's "previous" is the canvas before it: cleared.
    const int dispose = out.frames.empty() && frame.dispose == 2 ? 1 : frame.dispose;
    if (dispose == 2) {
      saved = canvas;
      saved_alpha = alpha;
    }
    for (int y = 0; y < frame.rect.height; ++y)
      for (int x = 0; x < frame.rect.width; ++x) {
        const std::uint8_t* p = raw.data() + static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x) * bpp;
        Rgb8 c{p[0], bpp == 3 ? p[1] : std::uint8_t{0}, bpp == 3 ? p[2] : std::uint8_t{0}};
        std::uint8_t a = 255;
        if (bpp == 1) {
          if (p[0] >= palette.size()) {
            out.error = which + ": an index past the palette";
            return false;
          }
          c = palette[p[0]];
          if (p[0] < out.palette_alpha.size()) a = out.palette_alpha[p[0]];
        }
        if (a != 0 && a != 255) {
          out.error = which + ": a pixel neither opaque nor transparent";
          return false;
        }
        const int cx = frame.rect.x + x, cy = frame.rect.y + y;
        // "Over" leaves the canvas as it is under a transparent pixel;
        // "source" puts any pixel down, a transparent one too.
        if (frame.blend == 1 && a == 0) continue;
        canvas.set(cx, cy, a == 0 ? Rgb8{0, 0, 0} : c);
        alpha_at(cx, cy) = a;
      }
    if (std::memchr(alpha.data(), 0, alpha.size()) != nullptr) {
      out.error = which + ": leaves pixels transparent";
      return false;
    }
    out.frames.push_back(frame);
    if (on_frame) on_frame(out.frames.size() - 1, frame, canvas);
    if (dispose == 1) {  // to transparent black
      for (int y = 0; y < frame.rect.height; ++y)
        for (int x = 0; x < frame.rect.width; ++x) {
          canvas.set(frame.rect.x + x, frame.rect.y + y, {0, 0, 0});
          alpha_at(frame.rect.x + x, frame.rect.y + y) = 0;
        }
    } else if (dispose == 2) {
      canvas = saved;
      alpha = saved_alpha;
    }
    data.clear();
    return true;
  };

  std::size_t at = 8;
  bool first_chunk = true;
  while (at < file.size()) {
    if (seen_iend) {
      out.error = "bytes after IEND";
      return out;
    }
    if (file.size() - at < 12) {
      out.error = "a chunk cut short";
      return out;
    }
    const std::uint32_t length = Get32(&file[at]);
    if (file.size() - at - 12 < length) {
      out.error = "a chunk cut short";
      return out;
    }
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::uint8_t* body = &file[at + 8];
    const uLong crc = crc32(crc32(0L, &file[at + 4], 4), body, length);
    if (crc != Get32(body + length)) {
      out.error = type + ": bad CRC";
      return out;
    }
    at += 12 + length;
    if (first_chunk != (type == "IHDR")) {
      out.error = "IHDR is not the first chunk";
      return out;
    }
    first_chunk = false;
    if (type == "IHDR") {
      if (length != 13 || Get32(body) != Picture::kWidth || Get32(body + 4) != Picture::kHeight || body[8] != 8 ||
          (body[9] != 2 && body[9] != 3) || body[10] != 0 || body[11] != 0 || body[12] != 0) {
        out.error = "IHDR: not 720x400, 8 bits, RGB or palette, not interlaced";
        return out;
      }
      out.colour_type = body[9];
    } else if (type == "acTL") {
      if (seen_idat || length != 8) {
        out.error = "acTL after the image data, or of the wrong size";
        return out;
      }
      out.num_frames = Get32(body);
      out.num_plays = Get32(body + 4);
    } else if (type == "PLTE") {
      if (seen_idat || length % 3 != 0 || length == 0 || length > 768) {
        out.error = "PLTE after the image data, or of the wrong size";
        return out;
      }
      for (std::uint32_t i = 0; i < length; i += 3) palette.push_back({body[i], body[i + 1], body[i + 2]});
      out.palette_colours = static_cast<int>(palette.size());
    } else if (type == "tRNS") {
      if (out.colour_type != 3 || palette.empty() || seen_idat || length > palette.size()) {
        out.error = "tRNS not after a palette, after the image data, or longer than the palette";
        return out;
      }
      out.palette_alpha.assign(body, body + length);
    } else if (type == "fcTL" || type == "fdAT") {
      if (length < 4 || Get32(body) != next_sequence++) {
        out.error = type + ": sequence number out of order";
        return out;
      }
      if (type == "fdAT") {
        if (!frame_open || !seen_idat) {
          out.error = "fdAT without its fcTL";
          return out;
        }
        data.insert(data.end(), body + 4, body + length);
        continue;
      }
      if (!close_frame()) return out;
      if (length != 26) {
        out.error = "fcTL of the wrong size";
        return out;
      }
      frame = {};
      frame.rect = {static_cast<int>(Get32(body + 12)), static_cast<int>(Get32(body + 16)),
                    static_cast<int>(Get32(body + 4)), static_cast<int>(Get32(body + 8))};
      frame.delay_num = Get16(body + 20);
      frame.delay_den = Get16(body + 22);
      frame.dispose = body[24];
      frame.blend = body[25];
      if (frame.rect.empty() || frame.rect.x + frame.rect.width > Picture::kWidth ||
          frame.rect.y + frame.rect.height > Picture::kHeight || frame.dispose > 2 || frame.blend > 1) {
        out.error = "fcTL: a rectangle outside the image, or an unknown op";
        return out;
      }
      if (!seen_idat && !(frame.rect == kWholePicture)) {
        out.error = "the first frame is not the whole image";
        return out;
      }
      frame_open = true;
    } else if (type == "IDAT") {
      if (out.colour_type == 3 && palette.empty()) {
        out.error = "a palette image with no PLTE before its data";
        return out;
      }
      if (!frame_open || out.frames.size() > 0) {
        out.error = "IDAT outside the first frame (its fcTL missing)";
        return out;
      }
      seen_idat = true;
      data.insert(data.end(), body, body + length);
    } else if (type == "IEND") {
      if (!close_frame()) return out;
      seen_iend = true;
    } else if ((type[0] & 0x20) == 0) {
      out.error = "an unknown critical chunk " + type;
      return out;
    }
  }
  if (!seen_iend) out.error = "no IEND";
  else if (out.num_frames != out.frames.size()) out.error = "acTL's frame count is not the number of frames";
  return out;
}

}  // namespace vif::test
