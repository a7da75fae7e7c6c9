// The show as an animated PNG (APNG): every picture at its moment, to the
// millisecond, lossless; it plays once and stays on its last frame, as the
// show leaves the closing page on the screen.
//
// The file is written here, chunk by chunk (length, type, data, CRC-32),
// with zlib's deflate and crc32. Debian's libpng 1.6 carries no APNG
// support, and an animation frame's data (fdAT) is a zlib stream of a
// rectangle that no libpng call produces: the encoder would have to be
// written here anyway, and one encoder for every frame (the first, in IDAT,
// included) keeps them alike. A viewer without APNG shows the first frame.
//
// Frames: each stores only the rectangle that changed since the frame
// before (its fcTL offsets), drawn over the canvas (blend "source": the
// rectangle's pixels replace what was there, exactly, as nothing in it is
// transparent) and left there for the next frame (dispose "none").
//
// Colours: every frame of an APNG shares the one colour type of the header
// and the one palette (PLTE), both written before the first frame. The show
// has few colours (a VGA text frame shows at most sixteen; with every step
// of its fades some seventy in all), so the file is a palette image when the
// whole animation has at most 256 colours and RGB otherwise. The frames are
// kept deflated in memory until the end, when the header can be written:
// as palette indices, converted once to RGB if a 257th colour comes.
//
// Timing: each frame's delay is delay_num/delay_den seconds with delay_den
// 1000 (100, 10 or 1 for a delay longer than 65.535 s that they hold
// exactly). A frame starts at its moment rounded to the millisecond, the
// rounding carried, so the delays add up to the show's length to the
// millisecond; a picture that would last under a millisecond gives way to
// the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/animation_writer.h"
#include "render/changed_rect.h"
#include "export/frame_pacer.h"
#include "export/output_file.h"
#include "encode/png_scan_lines.h"
#include "render/picture.h"

namespace vif {

class ApngWriter : public AnimationWriter {
 public:
  static constexpr int kTicksPerSecond = 1000;
  static constexpr int kMinDelayTicks = 1;
  static constexpr int kMaxDelayNum = 65535;  // the field's 16 bits
  static constexpr std::size_t kMaxPaletteColours = 256;
  // Text screens are long runs of one index: zlib's default level packs
  // them about as well as its best, at a fraction of the time.
  static constexpr int kDeflateLevel = 6;

  // APNG's frame control values (fcTL): what becomes of a frame's rectangle
  // before the next frame, and how it is drawn over the canvas.
  enum DisposeOp : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
  enum BlendOp : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

  // A frame's delay as APNG stores it: num/den seconds.
  struct Delay {
    std::uint16_t num = 0, den = 1000;
    friend bool operator==(const Delay&, const Delay&) = default;
  };
  // `ms` milliseconds as one delay, exactly; false if none holds it (the
  // frame then takes more than one).
  static bool DelayOfMs(std::int64_t ms, Delay& delay);

  // Starts the APNG for `file`; nothing is written to it before Finish.
  static std::unique_ptr<ApngWriter> Open(std::unique_ptr<OutputFile> file, std::string& error);

  void Add(const Picture& picture, std::uint64_t time_ns) override;
  bool Finish(std::uint64_t end_ns) override;
  std::string error() const override { return error_; }

  std::size_t frames() const { return frames_.size(); }
  // A palette image (false: RGB), once a frame is in.
  bool palette_image() const { return !rgb_; }

 private:
  struct StoredFrame {
    ImageRect rect;
    Delay delay;
    std::vector<std::uint8_t> deflated;  // the rectangle's scan lines
  };

  explicit ApngWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  void AddFrame(const Picture& picture, std::int64_t ticks);
  void Store(const Picture& picture, const ImageRect& rect, Delay delay);
  // The rectangle as palette indices, new colours joining the palette;
  // false if it would take the palette past 256 colours.
  bool Indexed(const Picture& picture, const ImageRect& rect, ScanLines& lines);
  // Converts the frames stored so far to RGB, for good.
  void SwitchToRgb();
  void WriteChunk(const char (&type)[5], const std::vector<std::uint8_t>& data);
  void Fail(const std::string& line);

  std::unique_ptr<OutputFile> file_;
  FramePacer pacer_{kTicksPerSecond, kMinDelayTicks};
  Picture written_;  // the canvas after the frames stored so far
  std::vector<StoredFrame> frames_;
  bool rgb_ = false;
  std::vector<Rgb8> palette_;  // in order of first use
  std::unordered_map<std::uint32_t, std::uint8_t> index_of_;
  std::string error_;
};

}  // namespace vif
