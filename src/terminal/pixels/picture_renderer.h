// The terminal front end where the terminal draws pictures: the VGA's own
// picture (the rasteriser's 720x400 frame, the window's pixels) at the size
// the text area holds, from the top-left cell, with the VGA's cursor and
// blinking characters blinking in it; the terminal's cursor is hidden. Only
// what changed is sent: with kitty's protocol the changed rectangles
// composed onto the shown image, or the image replaced whole under the same
// id where the terminal composes nothing; with sixel, one image a frame, from
// the first changed line's cell row to the last changed line, its bands that
// did not change left out (a terminal without synchronized output, as xterm,
// draws an image only when it ends, so the frame appears whole), or, where
// the terminal has synchronized output, the strips of cells that changed,
// each an image of its own. A sixel picture stays within the largest picture
// and the colour registers the terminal says it has. Nothing is drawn on the
// terminal's bottom row, so a picture can never scroll the screen, and the
// shell's prompt comes up below the picture when the show ends.
//
// Until the first mode set the screen is the one DOS left, which is the
// terminal as the shell left it: the cell renderer draws it, as in the cell
// view.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/frame.h"
#include "host/frame_sink.h"
#include "render/picture.h"
#include "render/rasteriser.h"
#include "terminal/questions/view_choice.h"
#include "render/picture_fit.h"
#include "encode/sixel_image.h"
#include "render/image_rect.h"
#include "terminal/terminal_output.h"
#include "terminal/cells/dos_screen_first.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/cells/view_writes.h"

namespace vif {

struct PictureRendererOptions {
  ShownAs protocol = ShownAs::kKitty;  // kKitty or kSixel
  bool kitty_frames = false;           // kitty composes rectangles onto a shown image
  int columns = 80;                    // the terminal, in cells
  int rows = 24;
  PixelSize cell;                      // one cell, in pixels
  bool synchronized_output = false;    // each frame between ESC[?2026h and l
  // Sixel: the largest picture the terminal draws (unknown: 0x0), and its
  // colour registers (unknown: 0, taken as kSixelRegisters).
  PixelSize sixel_limit;
  int sixel_registers = 0;
  // Told each time the bytes that hand the terminal back change (where the
  // picture ends), so that a signal handler writes the right ones.
  std::function<void(const std::string&)> restore_changed;
  // For the benchmark: each frame's time and the bytes written up to its end.
  std::vector<std::pair<std::uint64_t, std::uint64_t>>* frame_ends = nullptr;
};

class PictureRenderer : public FrameSink {
 public:
  // `dos_screen` draws the screen DOS left, until the first mode set.
  PictureRenderer(TerminalOutput& out, TerminalRenderer& dos_screen, PictureRendererOptions options);

  void Show(const Frame& frame) override;
  void Beep(std::uint64_t time_ns) override;

  // The terminal is now `columns` x `rows` cells of `cell` pixels (unknown:
  // as before), and shows nothing of what was drawn (a resize, a return
  // from a suspend): the last frame is drawn again whole.
  void Redraw(int columns, int rows, PixelSize cell, std::uint64_t time_ns);

  // When the picture next changes by itself (a blink turn), if it blinks;
  // Tick draws it then.
  std::optional<std::uint64_t> next_redraw_ns() const;
  void Tick(std::uint64_t now_ns);

  // What hands the terminal back: the cursor below the picture, shown, the
  // colours reset. Safe to write from a signal handler.
  std::string RestoreSequence() const;
  // Writes it, and clears the rows below the picture for the shell's
  // prompt; before the first mode set the cell renderer hands back.
  void Restore();

  bool pictures_started() const { return started_; }
  const PictureFit& fit() const { return fit_; }
  std::uint64_t bytes_written() const { return writes_.bytes_written(); }
  std::uint64_t frames_written() const { return writes_.frames_written(); }

 private:
  void Refit();
  void WarmUp();
  void Start(std::string& out);
  // Draws `frame` as it looks at `time_ns`; the whole picture when `whole`.
  void Draw(const Frame& frame, std::uint64_t time_ns, bool whole);
  // The picture at the terminal's size, and its lines that may have
  // changed, [first, end).
  struct ShownLines {
    std::uint8_t* pixels = nullptr;
    int first = 0, end = 0;
  };
  // The scan lines [first, end) of picture_ at the terminal's size (scaled
  // into scaled_ unless `unscaled`); for sixel, a shrunk picture's colours
  // put on the cube its registers hold, or, where there are fewer
  // registers, brought to as many colours, chosen anew from the whole
  // picture when `choose_colours` (the lines are all of it).
  ShownLines ToTerminalSize(bool unscaled, int first, int end, bool choose_colours);
  // What of the picture is sent: all of it when `whole`, else the
  // rectangles where it differs from what the terminal shows.
  std::vector<ImageRect> RectsToSend(const ShownLines& shown, bool whole) const;
  // Kitty: the whole image again under its id (`whole`, or a terminal that
  // composes nothing), else each rectangle composed onto the shown one.
  void AppendKitty(std::string& out, RgbView image, const std::vector<ImageRect>& rects, bool whole) const;
  // The frame as one sixel image: the lines `rects` cover (all of them when
  // `whole`) and those the terminal would otherwise lose; the whole picture
  // in a new palette if the registers run out.
  void AppendSixelImage(std::string& out, RgbView image, const std::vector<ImageRect>& rects, bool whole);
  // Synchronized output: the sixel strips that `rects` touch (every strip
  // when `whole`), each at its place; all of them in a new palette if the
  // registers run out.
  void AppendSixel(std::string& out, RgbView image, const std::vector<ImageRect>& rects, bool whole);
  // The strips of `strip` lines marked in `send`, each after a move to its
  // place; false, after the strip that found no register left, if the
  // palette is used up.
  bool AppendSixelStrips(std::string& images, RgbView image, int strip, const std::vector<bool>& send);
  // Whether a sixel picture must be brought to fewer colours than it has:
  // a shrunk one's averages where the registers are fewer than the cube's,
  // any where they are fewer than the VGA's 16.
  bool ReducesColours() const;
  // The lines `shown` are now what the terminal shows.
  void KeepSent(const ShownLines& shown);
  // Brings picture_ to `frame` at `time_ns`, drawing again only the rows of
  // cells that changed since the last frame drawn, unless `whole`; gives the
  // scan lines that may have changed, [first, end), and keeps what they
  // were in `keep_before` (a picture's size) unless it is null.
  void RasteriseChanges(const Frame& frame, std::uint64_t time_ns, bool whole, std::uint8_t* keep_before, int& first,
                        int& end);
  // Sixel: the lines of one strip, whole cell rows.
  int SixelStripLines() const;
  int picture_rows() const;

  DosScreenFirst dos_;
  PictureRendererOptions options_;
  ViewWrites writes_;
  PictureFit fit_;
  std::optional<std::uint32_t> dos_mode_sets_;  // the mode sets of the first frame
  bool started_ = false;
  bool restored_ = false;
  bool whole_next_ = true;  // the terminal shows no picture of ours yet
  std::string pending_;     // written before the next picture (a redraw's erase)
  bool blinks_ = false;  // the last frame has a visible cursor or blinking characters
  std::uint64_t drawn_ns_ = 0;
  Picture picture_;                 // the VGA's picture of drawn_
  std::optional<Frame> drawn_;      // the frame last drawn into picture_
  RasterLook drawn_look_;
  std::vector<std::uint8_t> scaled_;  // the picture at the terminal's size
  // What the terminal shows, at its size; at scale 1 that is picture_
  // itself, and this keeps only the lines drawn again, as they were before,
  // to find what changed in them.
  std::vector<std::uint8_t> sent_;
  SixelPalette palette_;  // the registers' colours on the screen
  // The colours a picture of more colours than registers is brought to,
  // and the DAC's colours they were chosen for.
  ColourReduction reduction_;
  std::optional<std::array<DacColour, 16>> reduced_for_;
  // One image a frame: the images sent so far, and for each line of the
  // picture the number of the image that drew it last.
  std::int64_t sixel_images_ = 0;
  std::vector<std::int64_t> line_drawn_by_;
};

}  // namespace vif
