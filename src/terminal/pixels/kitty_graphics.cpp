#include "terminal/pixels/kitty_graphics.h"

#include "encode/indexed_png.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vif {

namespace {

constexpr std::size_t kChunkBytes = 4096;  // base64 bytes an escape code carries at most
constexpr std::size_t kChunkPayload = kChunkBytes / 4 * 3;  // the bytes they carry

// The rectangle's RGB pixels, compressed: rows of the image one after
// another where the rectangle is its full width, else copied together.
void AppendCompressed(RgbView image, ImageRect rect, std::string& out) {
  const std::size_t row = static_cast<std::size_t>(rect.width) * 3;
  const std::size_t height = static_cast<std::size_t>(rect.height);
  const std::uint8_t* first =
      image.rgb + (static_cast<std::size_t>(rect.y) * static_cast<std::size_t>(image.width) + rect.x) * 3;
  if (rect.x == 0 && rect.width == image.width) {
    AppendZlib(first, row * height, out);
    return;
  }
  thread_local std::vector<std::uint8_t> rows;
  if (rows.size() < row * height) rows.resize(row * height);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  for (std::size_t y = 0; y < height; ++y) std::memcpy(rows.data() + y * row, first + y * stride, row);
  AppendZlib(rows.data(), row * height, out);
}

// The rectangle's pixels as kitty reads them: appends them to `bytes` and
// gives the keys that say how.
const char* AppendPixels(RgbView image, ImageRect rect, std::string& bytes) {
  if (AppendIndexedPng(image, rect, bytes)) return "f=100";
  AppendCompressed(image, rect, bytes);
  return "f=24,o=z";
}

// The command with its payload in chunks, appended to `out`: the keys go
// with the first. A chunk's base64 is whole groups of four, so each chunk's
// bytes are encoded on their own, straight into `out`.
void AppendChunked(std::string& out, std::string_view keys, std::string_view payload) {
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(kChunkPayload, payload.size() - at);
    const bool more = at + n < payload.size();
    out += "\x1B_G";
    if (first) {
      out += keys;
      out += ',';
    } else {
      out += "q=2,";
    }
    out += more ? "m=1;" : "m=0;";
    AppendBase64(out, payload.substr(at, n));
    out += "\x1B\\";
    at += n;
    first = false;
  } while (at < payload.size());
}

void AppendNumber(std::string& out, const char* key, long long value) {
  out += key;
  out += std::to_string(value);
}

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t from = out.size();
  out.resize(from + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + from;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, to += 4) {
    const std::uint32_t v = static_cast<std::uint32_t>(in[i] << 16 | in[i + 1] << 8 | in[i + 2]);
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[v >> 12 & 63];
    to[2] = kAlphabet[v >> 6 & 63];
    to[3] = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    const std::uint32_t v = static_cast<std::uint32_t>(in[whole] << 16 | (rest == 2 ? in[whole + 1] << 8 : 0));
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[v >> 12 & 63];
    to[2] = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    to[3] = '=';
  }
}

std::string KittyWholeImage(std::uint32_t id, RgbView image) {
  std::string pixels;
  const char* format = AppendPixels(image, {0, 0, image.width, image.height}, pixels);
  std::string keys = "a=T";
  AppendNumber(keys, ",i=", id);
  keys += ",p=1,";
  keys += format;
  AppendNumber(keys, ",s=", image.width);
  AppendNumber(keys, ",v=", image.height);
  keys += ",q=2,C=1";
  std::string out;
  out.reserve((pixels.size() + 2) / 3 * 4 + (pixels.size() / kChunkPayload + 1) * 16 + keys.size());
  AppendChunked(out, keys, pixels);
  return out;
}

namespace {

void AppendComposed(std::string& out, std::uint32_t id, RgbView image, ImageRect rect) {
  // kitty (0.26) composes a frame only when its pixels come in one chunk:
  // a rectangle whose pixels would not fit is sent as two halves, by lines
  // while it has more than one.
  std::string pixels;
  const char* format = AppendPixels(image, rect, pixels);
  if (pixels.size() > kChunkPayload && (rect.height > 1 || rect.width > 1)) {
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
    AppendComposed(out, id, image, first);
    AppendComposed(out, id, image, second);
    return;
  }
  std::string keys = "a=f";
  AppendNumber(keys, ",i=", id);
  keys += ",r=1,";
  keys += format;
  AppendNumber(keys, ",x=", rect.x);
  AppendNumber(keys, ",y=", rect.y);
  AppendNumber(keys, ",s=", rect.width);
  AppendNumber(keys, ",v=", rect.height);
  keys += ",q=2";
  AppendChunked(out, keys, pixels);
}

}  // namespace

std::string KittyComposeRect(std::uint32_t id, RgbView image, ImageRect rect) {
  std::string out;
  AppendComposed(out, id, image, rect);
  return out;
}

std::string KittyDelete(std::uint32_t id) { return "\x1B_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1B\\"; }

}  // namespace vif
