#include "terminal/pixels/kitty_graphics.h"

#include "terminal/pixels/indexed_png.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace vif {

namespace {

constexpr std::size_t kChunkBytes = 4096;  // base64 bytes an escape code carries at most
// RGB's zlib level, for pictures of more than 256 colours: the quick one, as
// the show's frames are flat colours and repeated lines,
// which its fastest matching packs nearly as well as the slower ones.
constexpr int kCompression = 1;

// The rectangle's pixels, compressed.
std::string Compressed(RgbView image, ImageRect rect) {
  const std::size_t row = static_cast<std::size_t>(rect.width) * 3;
  z_stream z{};
  deflateInit(&z, kCompression);
  std::string out(deflateBound(&z, static_cast<uLong>(row * static_cast<std::size_t>(rect.height))), '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (int y = 0; y < rect.height; ++y) {
    const std::uint8_t* line =
        image.rgb + (static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(image.width) + rect.x) * 3;
    z.next_in = const_cast<Bytef*>(line);
    z.avail_in = static_cast<uInt>(row);
    deflate(&z, y + 1 == rect.height ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The rectangle's pixels as kitty reads them, and the keys that say how.
struct Payload {
  std::string format;  // "f=100" or "f=24,o=z"
  std::string bytes;
};

Payload PixelsOf(RgbView image, ImageRect rect) {
  if (std::optional<std::string> png = IndexedPng(image, rect)) return {"f=100", std::move(*png)};
  return {"f=24,o=z", Compressed(image, rect)};
}

// The command with its payload in chunks: the keys go with the first.
std::string Chunked(const std::string& keys, std::string_view compressed) {
  std::string b64;
  AppendBase64(b64, compressed);
  std::string out;
  out.reserve(b64.size() + b64.size() / kChunkBytes * 16 + keys.size() + 16);
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(kChunkBytes, b64.size() - at);
    const bool more = at + n < b64.size();
    out += "\x1B_G";
    out += first ? keys + "," : std::string("q=2,");
    out += more ? "m=1;" : "m=0;";
    out.append(b64, at, n);
    out += "\x1B\\";
    at += n;
    first = false;
  } while (at < b64.size());
  return out;
}

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  if (bytes.size() - i == 1) {
    const std::uint32_t v = at(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += '=';
  }
}

std::string KittyWholeImage(std::uint32_t id, RgbView image) {
  const Payload pixels = PixelsOf(image, {0, 0, image.width, image.height});
  const std::string keys = "a=T,i=" + std::to_string(id) + ",p=1," + pixels.format + ",s=" +
                           std::to_string(image.width) + ",v=" + std::to_string(image.height) + ",q=2,C=1";
  return Chunked(keys, pixels.bytes);
}

std::string KittyComposeRect(std::uint32_t id, RgbView image, ImageRect rect) {
  // kitty (0.26) composes a frame only when its pixels come in one chunk:
  // a rectangle whose pixels would not fit is sent as two halves, by lines
  // while it has more than one.
  const Payload pixels = PixelsOf(image, rect);
  if ((pixels.bytes.size() + 2) / 3 * 4 > kChunkBytes && (rect.height > 1 || rect.width > 1)) {
    ImageRect first = rect, second = rect;
    if (rect.height > 1) {
      first.height = rect.height / 2;
      second.y += first.height;
      second.height -= first.height;
    } else {
      first.width = rect.width / 2;
      second.x += first.width;
      second.width -= first.width;
    }
    return KittyComposeRect(id, image, first) + KittyComposeRect(id, image, second);
  }
  const std::string keys = "a=f,i=" + std::to_string(id) + ",r=1," + pixels.format + ",x=" + std::to_string(rect.x) +
                           ",y=" + std::to_string(rect.y) + ",s=" + std::to_string(rect.width) +
                           ",v=" + std::to_string(rect.height) + ",q=2";
  return Chunked(keys, pixels.bytes);
}

std::string KittyDelete(std::uint32_t id) { return "\x1B_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1B\\"; }

}  // namespace vif
