// make_icons: the desktop icon from a still of the show.
//
//   make_icons STILL.png X Y W H SIZE:OUT.png...
//
// Cuts the W x H pixels at X,Y out of the still and reduces them to each
// SIZE x SIZE icon by area averaging: every icon pixel is the mean of the
// still's pixels it covers, in proportion to how much of each it covers.
// The VGA's 720x400 pixels are not square (a monitor shows them at 4:3), so
// the caller picks a W x H that looks square on a monitor, and the two axes
// are reduced by different factors. Only the build runs this.
#include <png.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // row by row, three bytes a pixel
};

bool Read(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "make_icons: cannot read %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icons: cannot read %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

bool Write(const char* path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, picture.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

// How much of source pixel `s` (of `from` across the cut) falls in target
// pixel `t` (of `to`), in units of 1/(from*to) so that the sums stay whole.
long Overlap(int s, int t, int from, int to) {
  const long s0 = static_cast<long>(s) * to, s1 = s0 + to;
  const long t0 = static_cast<long>(t) * from, t1 = t0 + from;
  const long lo = s0 > t0 ? s0 : t0, hi = s1 < t1 ? s1 : t1;
  return hi > lo ? hi - lo : 0;
}

Picture Reduce(const Picture& still, int x, int y, int w, int h, int size) {
  Picture icon{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * 3)};
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      long sum[3] = {0, 0, 0};
      long weight = 0;
      // Only the source pixels near this icon pixel can overlap it.
      const int sy0 = ty * h / size, sy1 = ((ty + 1) * h + size - 1) / size;
      const int sx0 = tx * w / size, sx1 = ((tx + 1) * w + size - 1) / size;
      for (int sy = sy0; sy < sy1; ++sy) {
        const long wy = Overlap(sy, ty, h, size);
        for (int sx = sx0; sx < sx1; ++sx) {
          const long wxy = wy * Overlap(sx, tx, w, size);
          const unsigned char* p = &still.rgb[(static_cast<std::size_t>(y + sy) * still.width + x + sx) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += wxy * p[c];
          weight += wxy;
        }
      }
      unsigned char* q = &icon.rgb[(static_cast<std::size_t>(ty) * size + tx) * 3];
      for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>((sum[c] + weight / 2) / weight);
    }
  }
  return icon;
}

bool ParseInt(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0, y = 0, w = 0, h = 0;
  if (argc < 7 || !ParseInt(argv[2], x) || !ParseInt(argv[3], y) || !ParseInt(argv[4], w) ||
      !ParseInt(argv[5], h) || x < 0 || y < 0 || w < 1 || h < 1) {
    std::fputs("usage: make_icons STILL.png X Y W H SIZE:OUT.png...\n", stderr);
    return 2;
  }
  Picture still;
  if (!Read(argv[1], still)) return 1;
  if (x + w > still.width || y + h > still.height) {
    std::fprintf(stderr, "make_icons: %dx%d at %d,%d is not inside the %dx%d still\n", w, h, x, y, still.width,
                 still.height);
    return 2;
  }
  for (int i = 6; i < argc; ++i) {
    const std::string target = argv[i];
    const auto colon = target.find(':');
    int size = 0;
    if (colon == std::string::npos || !ParseInt(target.substr(0, colon), size) || size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icons: '%s' is not SIZE:OUT.png\n", argv[i]);
      return 2;
    }
    if (!Write(target.substr(colon + 1).c_str(), Reduce(still, x, y, w, h, size))) return 1;
  }
  return 0;
}
