// Where the VGA's 720x400 picture goes in a window or on a whole display.
// A VGA monitor shows the 400 lines over the height of a 4:3 screen, so its
// pixels are 1.35 times as tall as wide; shown that way the picture is
// 720x540 a scale. Whole scales keep every dot the same size; only a picture
// that must fill a space of its own size (fullscreen, a window resized by
// hand) takes a scale between, sampled nearest so it stays sharp.
#pragma once

namespace vif {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The picture's size at scale 1: 720x400, or 720x540 at a monitor's aspect.
int ShownWidth();
int ShownHeight(bool monitor_aspect);

// The largest whole scale at which the picture fits in width x height; at
// least 1.
int LargestWholeScale(int width, int height, bool monitor_aspect);

// The picture centred in an output of width x height: at `scale` if one is
// asked for and it fits, else at the largest whole scale that fits; with
// `fill`, or when not even scale 1 fits, as large as fits with the aspect
// kept.
PixelRect PlacePicture(int width, int height, bool monitor_aspect, bool fill, int scale = 0);

}  // namespace vif
