// libFuzzer target: the scan-line deflate, on pictures made from the input,
// read back by zlib. A picture is lines of one length (from 1 byte to past
// deflate's 32 KiB window) built of pieces: bytes from the input, runs of one
// byte, the line above, pieces of earlier lines (some farther back than a
// copy may reach), noise; and whole lines that repeat the one above, most of
// them flagged so. The lengths lean to where deflate's copies have edges: a
// copy says 3 to 258 bytes, so a line or run of 259-261 bytes must be split
// without a piece of 1 or 2. zlib must take the stream (its header, codes,
// distances and Adler-32) and give back the picture's bytes exactly.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encode/scanline_deflate.h"

namespace {

constexpr std::size_t kMaxMatch = 258;        // the longest copy deflate says
constexpr std::size_t kWindow = 32768;        // the farthest one reaches back
constexpr std::size_t kMaxPicture = 1 << 17;  // bytes: a few lines past the window, quick to run
constexpr std::size_t kMaxRows = 48;

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::size_t Word() { return static_cast<std::size_t>(Byte()) << 8 | Byte(); }
};

// Noise for long pieces that the input is too short to spell out.
struct Noise {
  std::uint32_t state;
  std::uint8_t Byte() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// A multiple of deflate's longest copy, give or take 3.
std::size_t NearCopyEdge(Reader& in, std::size_t most_times) {
  const std::size_t times = 1 + in.Byte() % most_times;
  const std::size_t off = in.Byte() % 7;
  return times * kMaxMatch + off - 3;
}

std::size_t LineBytes(Reader& in) {
  switch (in.Byte() % 8) {
    case 0:
    case 1: return 1 + in.Byte() % 64;
    case 2: return 1 + in.Byte();
    case 3: return NearCopyEdge(in, 3);  // 255..777
    case 4: return NearCopyEdge(in, 127);  // up to the window
    case 5: return kWindow - 2 + in.Byte() % 5;  // the window's edge
    case 6: return 1 + in.Word() % 45000;
    default: return 1 + in.Word() % 1024;
  }
}

// A piece's length: short, around one copy's longest, around a few, or long.
std::size_t PieceBytes(Reader& in, std::uint8_t kind) {
  switch (kind >> 4 & 3) {
    case 0: return 1 + in.Byte() % 16;
    case 1: return kMaxMatch - 3 + in.Byte() % 8;
    case 2: return NearCopyEdge(in, 4);
    default: return 1 + in.Word();
  }
}

[[noreturn]] void Fail(const char* what, std::size_t line_bytes, std::size_t rows) {
  std::fprintf(stderr, "scanline deflate: %zu lines of %zu bytes: %s\n", rows, line_bytes, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::size_t line_bytes = LineBytes(in);
  const std::size_t rows =
      std::min<std::size_t>(1 + in.Byte() % kMaxRows, std::max<std::size_t>(1, kMaxPicture / line_bytes));
  Noise noise{0x9E3779B9u ^ static_cast<std::uint32_t>(in.Word() << 8 | in.Byte())};

  std::vector<std::uint8_t> picture(line_bytes * rows);
  std::vector<std::uint8_t> repeats(rows, 0);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* line = picture.data() + y * line_bytes;
    const std::size_t start = y * line_bytes;
    // Past the input's end: a line of noise, then lines that repeat it.
    const std::uint8_t op = in.more() ? in.Byte() : (y > 0 ? 0 : 2);
    if (y > 0 && op % 4 == 0) {
      std::memcpy(line, line - line_bytes, line_bytes);
      repeats[y] = (op & 0x30) != 0x30;  // a repeat left unflagged is still a repeat
      continue;
    }
    for (std::size_t x = 0; x < line_bytes;) {
      const std::uint8_t kind = in.more() ? in.Byte() : 5;
      std::size_t n = std::min(line_bytes - x, kind % 6 == 5 ? line_bytes : PieceBytes(in, kind));
      std::uint8_t* to = line + x;
      switch (kind % 6) {
        case 0:  // bytes of the input
          n = std::min<std::size_t>(n, 1 + kind / 8);
          for (std::size_t k = 0; k < n; ++k) to[k] = in.Byte();
          break;
        case 1:  // one byte over and over
          std::memset(to, in.Byte(), n);
          break;
        case 2:  // the line above, where this line is
          if (y > 0) {
            std::memcpy(to, to - line_bytes, n);
            break;
          }
          [[fallthrough]];
        case 3: {  // earlier bytes: near, at the window's edge, or anywhere up to beyond it
          const std::size_t back = !(kind & 0x40) ? 1 + in.Word() % 600
                                   : !(kind & 0x80) ? kWindow - 3 + in.Byte() % 7
                                                    : 1 + in.Word() * 2;
          if (start + x >= back) {
            // Byte by byte: a copy may overlap what it makes.
            for (std::size_t k = 0; k < n; ++k) to[k] = picture[start + x + k - back];
            break;
          }
          [[fallthrough]];
        }
        default:  // noise
          for (std::size_t k = 0; k < n; ++k) to[k] = noise.Byte();
          break;
      }
      x += n;
    }
    // A line built of pieces may come out as the one above; say so or not.
    if (y > 0 && (op & 0x40) && std::memcmp(line, line - line_bytes, line_bytes) == 0) repeats[y] = 1;
  }

  // Appended after what is there already, as into a PNG's IDAT chunk.
  const std::string before = "IDAT";
  std::string out = before;
  vif::AppendScanlineZlib(picture.data(), line_bytes, rows, repeats.data(), out);
  if (out.compare(0, before.size(), before) != 0) Fail("the bytes before the stream changed", line_bytes, rows);

  // zlib's own checks: the header, the codes, every distance within the
  // window, the end of the block and the Adler-32 after it.
  std::vector<std::uint8_t> back(picture.size() + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) Fail("zlib could not start", line_bytes, rows);
  z.next_in = reinterpret_cast<Bytef*>(out.data() + before.size());
  z.avail_in = static_cast<uInt>(out.size() - before.size());
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int result = inflate(&z, Z_FINISH);
  const std::size_t left_in = z.avail_in, made = z.total_out;
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (result == Z_BUF_ERROR && made == back.size()) Fail("more bytes came back than the picture has", line_bytes, rows);
  if (result == Z_BUF_ERROR) Fail("the stream stops before its end", line_bytes, rows);
  if (result != Z_STREAM_END) {
    const std::string what = "zlib refused the stream (" + (message.empty() ? std::to_string(result) : message) + ")";
    Fail(what.c_str(), line_bytes, rows);
  }
  if (left_in != 0) Fail("bytes after the stream's end", line_bytes, rows);
  if (made != picture.size()) Fail("a picture of another size came back", line_bytes, rows);
  if (std::memcmp(back.data(), picture.data(), picture.size()) != 0) Fail("other bytes came back", line_bytes, rows);
  return 0;
}
