// A GIF read back with giflib, for the tests of what writes one.
#pragma once

#include "config.h"

#if VIF_HAVE_GIF

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "export/gif_writer.h"
#include "render/picture.h"

namespace vif::test {

// A GIF read back: each frame's rectangle, delay and table, and the screen
// as a viewer shows it after the last frame.
struct ReadGif {
  struct Image {
    ImageRect rect;
    int delay_cs;
    bool local_table;
  };
  std::vector<Image> images;
  Picture screen;
  int global_colours = 0;
  bool loops = false;
  int total_cs() const {
    return std::accumulate(images.begin(), images.end(), 0, [](int s, const Image& i) { return s + i.delay_cs; });
  }
};

inline ReadGif ReadGifFile(const std::string& path) {
  ReadGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (gif == nullptr) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, Picture::kWidth);
  EXPECT_EQ(gif->SHeight, Picture::kHeight);
  out.global_colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    out.images.push_back({{d.Left, d.Top, d.Width, d.Height}, control.DelayTime, d.ColorMap != nullptr});
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        out.screen.set(d.Left + x, d.Top + y, {c.Red, c.Green, c.Blue});
      }
    for (int e = 0; e < image.ExtensionBlockCount; ++e)
      if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) out.loops = true;
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace vif::test

#endif  // VIF_HAVE_GIF
