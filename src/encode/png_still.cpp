#include "encode/png_still.h"

#include <array>
#include <cstddef>

#include "config.h"

#if VIF_HAVE_PNG
#include <png.h>

#include <csetjmp>
#include <unordered_map>
#endif

namespace vif {

#if VIF_HAVE_PNG

namespace {

// The picture's colours as a palette and one index a pixel, if it has no
// more than 256 colours.
bool IndexColours(const Picture& picture, std::vector<png_color>& palette, std::vector<std::uint8_t>& indices) {
  std::unordered_map<std::uint32_t, std::uint8_t> index_of;
  const std::size_t pixels = static_cast<std::size_t>(Picture::kWidth * Picture::kHeight);
  indices.resize(pixels);
  std::uint32_t last = 0xFFFFFFFFu;
  std::uint8_t last_index = 0;
  const std::uint8_t* p = picture.rgb.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    if (rgb != last) {
      auto it = index_of.find(rgb);
      if (it == index_of.end()) {
        if (palette.size() == 256) return false;
        it = index_of.emplace(rgb, static_cast<std::uint8_t>(palette.size())).first;
        palette.push_back({p[0], p[1], p[2]});
      }
      last = rgb;
      last_index = it->second;
    }
    indices[i] = last_index;
  }
  return true;
}

struct PngState {
  std::vector<std::uint8_t>* out;
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngState*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + size);
}
void OnPngFlush(png_structp) {}

// Everything with a destructor lives in the caller: libpng leaves by longjmp.
bool Encode(PngState& state, const std::vector<png_color>& palette, const std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) {
    state.message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (state.message.empty()) state.message = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, OnPngWrite, OnPngFlush);
  // Text screens are long runs of one colour: zlib's default level packs
  // them about as well as its best, at a fraction of the time.
  png_set_compression_level(png, 6);
  if (!palette.empty()) {
    // Sixteen colours or fewer fit in 4 bits a pixel; libpng packs the
    // one-byte indices.
    const int depth = palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : palette.size() <= 16 ? 4 : 8;
    png_set_IHDR(png, info, Picture::kWidth, Picture::kHeight, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_set_packing(png);
  } else {
    png_set_IHDR(png, info, Picture::kWidth, Picture::kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
  }
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const Picture& picture, std::vector<std::uint8_t>& png, std::string& error) {
  if (picture.rgb.size() < static_cast<std::size_t>(Picture::kWidth * Picture::kHeight * 3)) {
    error = "the picture is not 720x400";
    return false;
  }
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices;
  std::vector<png_bytep> rows(Picture::kHeight);
  if (IndexColours(picture, palette, indices)) {
    for (int y = 0; y < Picture::kHeight; ++y) rows[y] = indices.data() + y * Picture::kWidth;
  } else {
    palette.clear();
    auto* rgb = const_cast<std::uint8_t*>(picture.rgb.data());
    for (int y = 0; y < Picture::kHeight; ++y) rows[y] = rgb + y * Picture::kWidth * 3;
  }
  png.clear();
  PngState state{&png, {}};
  if (!Encode(state, palette, rows)) {
    error = "cannot encode PNG: " + state.message;
    return false;
  }
  return true;
}

#else  // no libpng in this build

bool EncodePng(const Picture&, std::vector<std::uint8_t>&, std::string& error) {
  error = "this build has no PNG support (install libpng-dev and build again)";
  return false;
}

#endif

}  // namespace vif
