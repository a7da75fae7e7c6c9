// The show as an animated GIF (GIF89a, LZW through giflib).
//
// Each frame stores only the rectangle that changed since the frame before
// and leaves the rest in place (disposal "do not dispose"). Colours: the
// global table holds the sixteen colours of the VGA's default text palette,
// which is what the screen shows outside the fades; a rectangle with any
// colour that table lacks (a fade step) brings a local table of exactly its
// own colours. A VGA text frame shows at most sixteen colours, so every
// table is exact: no dithering, no colour is ever approximated.
//
// Timing: delays are in hundredths of a second, each frame's start rounded
// from its moment in the show with the rounding carried, so the GIF lasts as
// long as the show to the hundredth. Browsers show a delay of 0 or 1
// hundredth as 10, so a picture that lasts under 2 hundredths (a step of a
// fade that moves every retrace) gives way to the next one.
//
// The GIF plays once and stops on its last frame, as the show ends on the
// closing page and leaves it on the screen: no looping extension is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/cell_look.h"
#include "export/animation_writer.h"
#include "render/changed_rect.h"
#include "export/frame_pacer.h"
#include "export/output_file.h"
#include "render/picture.h"

struct GifFileType;

namespace vif {

// The pixels of a rectangle as indices into a colour table.
struct IndexedRect {
  bool local_table = false;     // false: indices into the global table
  std::vector<Rgb8> colours;    // the local table, in order of first use
  std::vector<std::uint8_t> indices;  // row by row
};

// Indexes `rect` of `picture`: into `global` when it has every colour of the
// rectangle, else into a local table of the rectangle's own colours.
// Nothing if the rectangle has more than 256 colours (no VGA text frame does).
std::optional<IndexedRect> IndexRect(const Picture& picture, const ImageRect& rect, const std::vector<Rgb8>& global);

// The global colour table: the sixteen attribute colours of the default palette.
std::vector<Rgb8> DefaultTextColours();

class GifWriter : public AnimationWriter {
 public:
  static constexpr int kTicksPerSecond = 100;
  static constexpr int kMinDelayTicks = 2;
  static constexpr int kMaxDelayTicks = 65535;  // the delay field's 16 bits

  // Starts the GIF in `file`: header and screen with the global table.
  static std::unique_ptr<GifWriter> Open(std::unique_ptr<OutputFile> file, std::string& error);
  ~GifWriter() override;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  void Add(const Picture& picture, std::uint64_t time_ns) override;
  bool Finish(std::uint64_t end_ns) override;
  std::string error() const override { return error_; }

  std::int64_t frames_written() const { return frames_written_; }

 private:
  explicit GifWriter(std::unique_ptr<OutputFile> file);
  static int WriteBytes(GifFileType* gif, const unsigned char* bytes, int size);
  void WriteFrame(const Picture& picture, std::int64_t ticks);
  void WriteImage(const Picture& picture, const ImageRect& rect, int delay_ticks);
  void Fail(const std::string& line);

  std::unique_ptr<OutputFile> file_;
  GifFileType* gif_ = nullptr;
  std::vector<Rgb8> global_;
  FramePacer pacer_{kTicksPerSecond, kMinDelayTicks};
  Picture written_;  // what the GIF shows after the frames written so far
  bool first_ = true;
  std::int64_t frames_written_ = 0;
  std::string error_;
};

}  // namespace vif
