// Reads a PNG file back to the picture it shows, for comparing pixels (two
// encoders may store the same picture in different bytes).
#pragma once

#include <string>

#include "config.h"
#include "render/picture.h"

#if VIF_HAVE_PNG
#include <png.h>
#endif

namespace vif::test {

// False (with `error`) unless `path` is a 720x400 PNG.
inline bool ReadPng(const std::string& path, Picture& out, std::string& error) {
#if VIF_HAVE_PNG
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  if (image.width != Picture::kWidth || image.height != Picture::kHeight) {
    png_image_free(&image);
    error = path + " is not 720x400";
    return false;
  }
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
#else
  (void)path;
  (void)out;
  error = "no libpng in this build";
  return false;
#endif
}

}  // namespace vif::test
