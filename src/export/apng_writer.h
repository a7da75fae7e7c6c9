// The show as an animated PNG (APNG): every picture at its moment, to the
// millisecond, lossless; it plays once and stays on its last frame, as the
// show leaves the closing page on the screen.
//
// The file is written here, chunk by chunk (png_chunks.h). Debian's libpng
// 1.6 carries no APNG support, and an animation frame's data (fdAT) is a
// zlib stream of a rectangle that no libpng call produces: the encoder
// would have to be written here anyway, and one encoder for every frame
// (the first, in IDAT, included) keeps them alike. A viewer without APNG
// shows the first frame.
//
// Frames: each stores a rectangle that holds what changed, in whichever of
// the ways APNG has to say it comes out smallest:
//  - drawn over what the frame before left (that frame's dispose "none"),
//    or over what was there before that frame (its dispose "previous"),
//    which takes fewer pixels where a frame takes back what the one
//    before did;
//  - its pixels put down as they are (blend "source"), or only those that
//    change, the others transparent (blend "over", palette index 0 being
//    transparent): the pixels around a change inside its rectangle become
//    runs of one byte, and a palette fade's frame is one colour on nothing.
// The ways are ranked by how often a byte of their scan lines differs from
// the one before it (fewer turns, fewer symbols to pack: for the show's
// frames it names the smallest all but a few times, and then one a few
// bytes larger); the first is packed, and the second too where it turns
// nearly as little, and the smaller kept. PngDeflater packs a frame that
// differs from one packed before only in which index stands where (a
// fade's) for next to nothing, and harder than the first time.
// Dispose "background" (the rectangle cleared to transparent black) never
// packs smaller: what it clears, the next frame must draw again. Scan
// lines of palette indices go unfiltered (an index is no quantity to take
// differences of: on the show's frames the filters gain a few bytes in
// all); an RGB frame's lines take the filter that suits each.
//
// Colours: every frame of an APNG shares the one colour type of the header
// and the one palette (PLTE), both written before the first frame. The show
// has few colours (a VGA text frame shows at most sixteen; with every step
// of its fades some seventy in all), so the file is a palette image when the
// whole animation has at most 256 colours and RGB otherwise; index 0 is the
// transparent one (tRNS) while 255 colours leave room for it. The frames
// are kept packed in memory until the end, when the header can be written;
// when a colour comes that the palette has no room for, the frames so far
// are drawn again from what is kept and packed anew, as an opaque palette of
// 256 colours or as RGB.
//
// Timing: each frame's delay is delay_num/delay_den seconds with delay_den
// 1000 (100, 10 or 1 for a delay longer than 65.535 s that they hold
// exactly). A frame starts at its moment rounded to the millisecond, the
// rounding carried, so the delays add up to the show's length to the
// millisecond; a picture that would last under a millisecond gives way to
// the next one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encode/png_scan_lines.h"
#include "export/animation_writer.h"
#include "export/frame_pacer.h"
#include "export/output_file.h"
#include "render/changed_rect.h"
#include "render/picture.h"

namespace vif {

class ApngWriter : public AnimationWriter {
 public:
  static constexpr int kTicksPerSecond = 1000;
  static constexpr int kMinDelayTicks = 1;
  static constexpr int kMaxDelayNum = 65535;  // the field's 16 bits
  static constexpr std::size_t kMaxPaletteColours = 256;

  // APNG's frame control values (fcTL): what becomes of a frame's rectangle
  // before the next frame, and how it is drawn over the canvas.
  enum DisposeOp : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
  enum BlendOp : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

  // How the frames' pixels are stored.
  enum class Colours : std::uint8_t {
    kPaletteAndClear,  // palette indices, 0 transparent, up to 255 colours
    kPalette,          // 256 colours, none transparent
    kRgb,
  };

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
  Colours colours() const { return colours_; }
  // A palette image (false: RGB), once a frame is in.
  bool palette_image() const { return colours_ != Colours::kRgb; }

 private:
  struct StoredFrame {
    ImageRect rect;
    Delay delay;
    DisposeOp dispose = kDisposeNone;  // chosen with the next frame
    BlendOp blend = kBlendSource;
    std::vector<std::uint8_t> deflated;  // the rectangle's scan lines
  };
  // One way to store a frame.
  struct Choice {
    DisposeOp dispose_before;  // the op of the frame before
    BlendOp blend;
    ImageRect rect;
  };

  explicit ApngWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  void AddFrame(const Picture& picture, std::int64_t ticks);
  // Stores `picture` as the next frame, in whichever way packs smallest.
  void Store(const Picture& picture, Delay delay);
  // The scan lines of `picture`'s `rect`, as they are into `source` and,
  // if `over` is given, into it with the pixels that `under` has already
  // transparent (index 0). New colours join the palette; false at one it
  // has no room for.
  bool Lines(const Picture& picture, const Picture& under, const ImageRect& rect, std::vector<std::uint8_t>& source,
             std::vector<std::uint8_t>* over);
  // Draws the frames stored so far again and stores them anew as `to`.
  void Repack(Colours to);
  void Fail(const std::string& line);

  std::unique_ptr<OutputFile> file_;
  FramePacer pacer_{kTicksPerSecond, kMinDelayTicks};
  std::vector<StoredFrame> frames_;
  Picture shown_;       // the canvas while the last frame stored is up
  Picture under_last_;  // the canvas that frame was drawn over
  Colours colours_ = Colours::kPaletteAndClear;
  std::vector<Rgb8> palette_;  // the opaque colours, in order of first use
  // Each colour's index: an open hash of the colours (0: an empty slot).
  static constexpr std::size_t kIndexSlots = 1024;  // 256 colours fill a quarter
  std::array<std::uint32_t, kIndexSlots> index_keys_{};
  std::array<std::uint8_t, kIndexSlots> index_values_{};
  PngDeflater deflater_;
  ScanLines lines_;
  static constexpr std::size_t kChoices = 4;
  // The second best way is packed too where it turns at most 1/kNearlyAsGood more.
  static constexpr std::size_t kNearlyAsGood = 32;
  std::array<std::vector<std::uint8_t>, kChoices> candidates_;
  std::vector<std::uint8_t> packed_, best_;
  std::string error_;
};

}  // namespace vif
