#include "terminal/pixels/picture_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "display/cell_look.h"
#include "render/rasteriser.h"
#include "terminal/pixels/kitty_graphics.h"
#include "encode/sixel_image.h"
#include "terminal/control_sequences.h"

namespace vif {

namespace {

using control::kEndSynchronized;
using control::kResetAttributes;
using control::kEraseBelow;
using control::kHideCursor;
using control::kShowCursor;

// The monitor around the picture is black: the 256-colour cube's black,
// which every terminal that draws pictures takes, erased into the screen.
constexpr std::string_view kBlackScreen = "\x1B[0;48;5;16m\x1B[2J";
// Changed lines closer than this are sent as one rectangle: each rectangle
// costs an escape code and a compressor's start.
constexpr int kKittyMergeLines = 16;
// Sixel strips a picture at most, where each frame's changes go as strips:
// a terminal keeps so many images at once (some no more than 16).
constexpr int kSixelStrips = 12;
// The sixel images xterm keeps: a newer one takes the place of the oldest,
// whether or not it covers it, and what the oldest drew is gone at the next
// redraw (the window uncovered). Where each frame is one image, a line last
// drawn so many images ago is drawn again.
constexpr std::int64_t kSixelImagesKept = 16;
constexpr std::int64_t kNeverDrawn = -kSixelImagesKept;
// A VGA text frame's colours at most: the attribute palette's 16.
constexpr int kVgaColours = 16;

void AppendCursorTo(std::string& out, int row, int column) {
  out += "\x1B[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

bool SameLayoutAndColours(const Frame& a, const Frame& b) {
  return a.columns == b.columns && a.rows == b.rows && a.font_height == b.font_height && a.colours == b.colours;
}

// The rows of cells whose characters or attributes differ: [first, end).
void ChangedCellRows(const Frame& before, const Frame& now, int& first, int& end) {
  const std::size_t row_bytes = static_cast<std::size_t>(now.columns) * 2;
  auto differs = [&](int r) {
    const std::size_t at = static_cast<std::size_t>(r) * row_bytes;
    return std::memcmp(before.cells.data() + at, now.cells.data() + at, row_bytes) != 0;
  };
  first = 0;
  end = now.rows;
  while (first < end && !differs(first)) ++first;
  while (end > first && !differs(end - 1)) --end;
}

}  // namespace

PictureRenderer::PictureRenderer(TerminalOutput& out, TerminalRenderer& dos_screen, PictureRendererOptions options)
    : dos_(dos_screen, std::nullopt),
      options_(std::move(options)),
      writes_(out, dos_screen, options_.synchronized_output, options_.frame_ends),
      palette_(options_.sixel_registers > 0 ? std::min(options_.sixel_registers, kSixelRegisters) : kSixelRegisters),
      reduction_(palette_.registers()) {
  Refit();
  WarmUp();
}

void PictureRenderer::WarmUp() {
  // The first picture is a new screen drawn right after a pause, when all of
  // its making is lateness; what is done only the first time (the buffers
  // grown and touched, the code paged in) is done now, before the show.
  RasteriseFrame(Frame{}, 0, picture_);
  scaled_.assign(static_cast<std::size_t>(fit_.width) * static_cast<std::size_t>(fit_.height) * 3, 0);
  const std::uint8_t pixels[2 * 2 * 3] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  const RgbView tiny{pixels, 2, 2};
  if (options_.protocol == ShownAs::kKitty) {
    (void)KittyWholeImage(kKittyImageId, tiny);
  } else {
    SixelPalette scratch;  // the terminal's registers are not touched
    (void)SixelImage(tiny, {0, 0, 2, 2}, scratch);
  }
}

void PictureRenderer::Refit() {
  const int cw = options_.cell.width, ch = options_.cell.height;
  const int max_width = options_.columns * cw;
  // The bottom row stays free: an image on it would scroll the screen, and
  // the shell's prompt comes there. A sixel image is drawn in bands of six
  // lines, which may reach five lines past its height.
  int max_height = (options_.rows - 1) * ch;
  int max_width_within = max_width;
  if (options_.protocol == ShownAs::kSixel) {
    max_height -= 5;
    // A sixel picture larger than the terminal takes is not drawn at all.
    if (options_.sixel_limit.known()) {
      max_width_within = std::min(max_width, options_.sixel_limit.width);
      max_height = std::min(max_height, options_.sixel_limit.height);
    }
  }
  fit_ = FitPicture(max_width_within, max_height);
  sent_.assign(static_cast<std::size_t>(fit_.width) * static_cast<std::size_t>(fit_.height) * 3, 0);
  line_drawn_by_.assign(static_cast<std::size_t>(fit_.height), kNeverDrawn);
  reduced_for_.reset();
  whole_next_ = true;
  if (options_.restore_changed) options_.restore_changed(RestoreSequence());
}

int PictureRenderer::picture_rows() const {
  const int ch = std::max(options_.cell.height, 1);
  return (fit_.height + ch - 1) / ch;
}

void PictureRenderer::Start(std::string& out) {
  started_ = true;
  out += kHideCursor;
  out += dos_.cells().OwnColoursBack();
  out += kBlackScreen;
  if (options_.restore_changed) options_.restore_changed(RestoreSequence());
}

void PictureRenderer::Show(const Frame& frame) {
  if (dos_.Show(frame, started_)) return;
  blinks_ = PictureBlinks(frame);
  Draw(frame, frame.time_ns, false);
}

void PictureRenderer::Beep(std::uint64_t time_ns) {
  if (dos_.Beep(time_ns, started_)) return;
  writes_.Write("\a", time_ns);
}

void PictureRenderer::Redraw(int columns, int rows, PixelSize cell, std::uint64_t time_ns) {
  options_.columns = columns;
  options_.rows = rows;
  if (cell.known()) options_.cell = cell;
  Refit();
  if (dos_.Redraw(columns, rows, started_)) return;
  std::string out;
  if (options_.protocol == ShownAs::kKitty) out += KittyDelete(kKittyImageId);
  out += kHideCursor;
  out += kBlackScreen;
  if (dos_.last()) {
    // Drawn whole below; the erase goes with it.
    pending_ = std::move(out);
    Draw(*dos_.last(), time_ns, true);
  } else {
    writes_.Frame(out, time_ns);
  }
}

std::optional<std::uint64_t> PictureRenderer::next_redraw_ns() const {
  if (!started_ || !blinks_ || !dos_.last()) return std::nullopt;
  return NextBlinkTurnNs(drawn_ns_);
}

void PictureRenderer::Tick(std::uint64_t now_ns) {
  if (const auto due = next_redraw_ns(); due && now_ns >= *due) Draw(*dos_.last(), now_ns, false);
}

void PictureRenderer::Draw(const Frame& frame, std::uint64_t time_ns, bool whole) {
  drawn_ns_ = std::max(drawn_ns_, time_ns);
  std::string out = std::exchange(pending_, {});
  if (!started_) Start(out);
  // A mode set makes a new screen: all of it is sent, with no time spent
  // finding what changed (a new screen is drawn right after a pause, when
  // all of its making is lateness).
  whole = whole || whole_next_ || (drawn_ && drawn_->mode_sets != frame.mode_sets);
  // At scale 1 the terminal's picture is the VGA's: nothing to scale, and
  // what the terminal shows is what the VGA's picture was, so only the lines
  // drawn again are kept, as they were, to find what changed in them.
  const bool reduces = ReducesColours();
  const bool unscaled = fit_.scale == 1 && sent_.size() == picture_.rgb.size() && !reduces;
  int first = 0, end = Picture::kHeight;
  RasteriseChanges(frame, time_ns, whole, unscaled && !whole ? sent_.data() : nullptr, first, end);
  std::vector<ImageRect> rects;
  ShownLines shown;
  if (first != end && fit_.width != 0) {
    // New colours come with the whole picture drawn again.
    const bool choose_colours = reduces && (whole || !reduced_for_ || *reduced_for_ != frame.colours);
    shown = ToTerminalSize(unscaled, first, end, choose_colours);
    if (choose_colours) reduced_for_ = frame.colours;
    rects = RectsToSend(shown, whole);
  }
  if (rects.empty()) {
    if (!out.empty()) writes_.Frame(out, time_ns);
    return;
  }
  const RgbView image{shown.pixels, fit_.width, fit_.height};
  if (options_.protocol == ShownAs::kKitty) {
    AppendKitty(out, image, rects, whole);
  } else if (options_.synchronized_output) {
    AppendSixel(out, image, rects, whole);
  } else {
    AppendSixelImage(out, image, rects, whole);
  }
  if (!unscaled) KeepSent(shown);
  whole_next_ = false;
  writes_.Frame(out, time_ns);
}

PictureRenderer::ShownLines PictureRenderer::ToTerminalSize(bool unscaled, int first, int end, bool choose_colours) {
  ShownLines shown{unscaled ? picture_.rgb.data() : nullptr, first, end};
  if (!unscaled) {
    ScalePictureLines(picture_, fit_, first, end, scaled_, shown.first, shown.end);
    shown.pixels = scaled_.data();
  }
  if (options_.protocol != ShownAs::kSixel) return shown;
  // A shrunk picture's averaged colours in as many sixel registers as there are.
  const std::size_t row = static_cast<std::size_t>(fit_.width) * 3;
  std::uint8_t* const lines = shown.pixels + static_cast<std::size_t>(shown.first) * row;
  const std::size_t line_count = static_cast<std::size_t>(shown.end - shown.first);
  if (ReducesColours()) {
    if (choose_colours || !reduction_.chosen())
      reduction_.Choose(shown.pixels, static_cast<std::size_t>(fit_.width) * static_cast<std::size_t>(fit_.height));
    reduction_.Apply(lines, line_count * static_cast<std::size_t>(fit_.width));
  } else if (fit_.scale == 0) {
    QuantiseToCube(lines, line_count * row);
  }
  return shown;
}

bool PictureRenderer::ReducesColours() const {
  if (options_.protocol != ShownAs::kSixel) return false;
  return palette_.registers() < (fit_.scale == 0 ? kCubeColours : kVgaColours);
}

std::vector<ImageRect> PictureRenderer::RectsToSend(const ShownLines& shown, bool whole) const {
  if (whole) return {{0, 0, fit_.width, fit_.height}};
  const std::size_t row = static_cast<std::size_t>(fit_.width) * 3;
  // Sixel strips are whole cell rows; one image a frame takes the changed
  // lines as they are.
  const int merge = options_.protocol == ShownAs::kKitty ? kKittyMergeLines
                    : options_.synchronized_output     ? options_.cell.height
                                                       : 1;
  std::vector<ImageRect> rects = ChangedRects(sent_.data() + shown.first * row, shown.pixels + shown.first * row,
                                              fit_.width, shown.end - shown.first, merge);
  for (ImageRect& r : rects) r.y += shown.first;
  return rects;
}

void PictureRenderer::AppendKitty(std::string& out, RgbView image, const std::vector<ImageRect>& rects,
                                  bool whole) const {
  if (whole || !options_.kitty_frames) {
    AppendCursorTo(out, 0, 0);
    out += KittyWholeImage(kKittyImageId, image);
  } else {
    for (const ImageRect& r : rects) out += KittyComposeRect(kKittyImageId, image, r);
  }
}

// One image, the full width of the picture, from the cell row of the first
// line it draws to the last: the bands of six lines with a line to draw, the
// others left out (a '-' each), where the terminal keeps what it shows.
// xterm draws a newer image over the older ones it overlaps, their pixels
// showing where it draws none. The lines to draw are those that changed and
// those whose last drawing is in the image the terminal forgets as this one
// comes.
void PictureRenderer::AppendSixelImage(std::string& out, RgbView image, const std::vector<ImageRect>& rects,
                                       bool whole) {
  const int height = fit_.height, ch = std::max(options_.cell.height, 1);
  std::vector<bool> draw(static_cast<std::size_t>(height), whole);
  for (const ImageRect& r : rects)
    for (int y = r.y; y < r.y + r.height; ++y) draw[static_cast<std::size_t>(y)] = true;
  for (int y = 0; y < height; ++y)
    if (sixel_images_ - line_drawn_by_[static_cast<std::size_t>(y)] >= kSixelImagesKept)
      draw[static_cast<std::size_t>(y)] = true;
  const auto first_drawn = std::find(draw.begin(), draw.end(), true);
  if (first_drawn == draw.end()) return;
  const int first = static_cast<int>(first_drawn - draw.begin());
  const int last = static_cast<int>(draw.rend() - std::find(draw.rbegin(), draw.rend(), true)) - 1;
  int top = first / ch * ch;
  std::vector<bool> bands(static_cast<std::size_t>((last - top) / 6 + 1), false);
  for (int y = top; y <= last; ++y)
    if (draw[static_cast<std::size_t>(y)]) bands[static_cast<std::size_t>((y - top) / 6)] = true;
  int lines = std::min(height - top, static_cast<int>(bands.size()) * 6);
  std::string sixel = SixelImage(image, {0, top, fit_.width, lines}, palette_, bands);
  if (sixel.empty()) {
    // The registers are used up: a new palette, and the whole picture in it.
    palette_.Reset();
    top = 0;
    lines = height;
    bands.assign(static_cast<std::size_t>((height + 5) / 6), true);
    sixel = SixelImage(image, {0, 0, fit_.width, height}, palette_);
  }
  for (std::size_t b = 0; b < bands.size(); ++b) {
    if (!bands[b]) continue;
    const int from = top + static_cast<int>(b) * 6;
    for (int y = from; y < std::min(from + 6, top + lines); ++y)
      line_drawn_by_[static_cast<std::size_t>(y)] = sixel_images_;
  }
  ++sixel_images_;
  AppendCursorTo(out, top / ch, 0);
  out += sixel;
}

// Strips of whole cell rows, the full width of the picture, each always the
// same image's place: a new one covers the old image exactly, so no image
// ever lies partly over another (terminals keep the images of the screen
// apart, and do not agree on which of two overlapping ones shows).
void PictureRenderer::AppendSixel(std::string& out, RgbView image, const std::vector<ImageRect>& rects, bool whole) {
  const int strip = SixelStripLines();
  const int strips = (fit_.height + strip - 1) / strip;
  std::vector<bool> send(static_cast<std::size_t>(strips), whole);
  for (const ImageRect& r : rects)
    for (int k = r.y / strip; k <= (r.y + r.height - 1) / strip; ++k) send[static_cast<std::size_t>(k)] = true;
  std::string images;
  for (int pass = 0; pass < 2; ++pass) {
    images.clear();
    if (AppendSixelStrips(images, image, strip, send)) break;
    // The registers are used up: a new palette, and every strip in it.
    palette_.Reset();
    send.assign(send.size(), true);
  }
  out += images;
}

bool PictureRenderer::AppendSixelStrips(std::string& images, RgbView image, int strip, const std::vector<bool>& send) {
  for (std::size_t k = 0; k < send.size(); ++k) {
    if (!send[k]) continue;
    const int y = static_cast<int>(k) * strip;
    const std::string sixel = SixelImage(image, {0, y, fit_.width, std::min(strip, fit_.height - y)}, palette_);
    AppendCursorTo(images, y / options_.cell.height, 0);
    images += sixel;
    if (sixel.empty()) return false;
  }
  return true;
}

void PictureRenderer::KeepSent(const ShownLines& shown) {
  const std::size_t row = static_cast<std::size_t>(fit_.width) * 3;
  std::memcpy(sent_.data() + shown.first * row, shown.pixels + shown.first * row,
              static_cast<std::size_t>(shown.end - shown.first) * row);
}

void PictureRenderer::RasteriseChanges(const Frame& frame, std::uint64_t time_ns, bool whole, std::uint8_t* keep_before,
                                       int& first, int& end) {
  const RasterLook look = RasterLookAt(frame, time_ns);
  constexpr std::size_t kLineBytes = static_cast<std::size_t>(Picture::kWidth) * 3;
  int first_row = 0, end_row = frame.rows;
  if (whole || !drawn_ || !SameLayoutAndColours(*drawn_, frame) || drawn_look_.characters != look.characters) {
    if (keep_before) std::memcpy(keep_before, picture_.rgb.data(), kLineBytes * Picture::kHeight);
    RasteriseFrame(frame, time_ns, picture_);
    first = 0;
    end = Picture::kHeight;
  } else {
    // Only the rows of cells that changed are drawn again, and the rows the
    // cursor left and came to.
    ChangedCellRows(*drawn_, frame, first_row, end_row);
    if (drawn_look_.cursor_drawn || look.cursor_drawn) {
      for (int r : {drawn_->cursor_row, frame.cursor_row}) {
        if (r < 0 || r >= frame.rows) continue;
        if (first_row == end_row) {
          first_row = r;
          end_row = r + 1;
        } else {
          first_row = std::min(first_row, r);
          end_row = std::max(end_row, r + 1);
        }
      }
    }
    const int font_height = std::clamp(frame.font_height, 1, 16);
    first = std::min(first_row * font_height, Picture::kHeight);
    end = std::min(end_row * font_height, Picture::kHeight);
    if (keep_before && first < end)
      std::memcpy(keep_before + static_cast<std::size_t>(first) * kLineBytes,
                  picture_.rgb.data() + static_cast<std::size_t>(first) * kLineBytes,
                  static_cast<std::size_t>(end - first) * kLineBytes);
    RasteriseCellRows(frame, time_ns, first_row, end_row, picture_);
  }
  drawn_ = frame;
  drawn_look_ = look;
}

int PictureRenderer::SixelStripLines() const {
  const int ch = std::max(options_.cell.height, 1);
  const int rows = (fit_.height + ch - 1) / ch;
  return std::max(1, (rows + kSixelStrips - 1) / kSixelStrips) * ch;
}

std::string PictureRenderer::RestoreSequence() const {
  if (!started_) return dos_.cells().RestoreSequence();
  // The terminal's own colours were handed back before the first picture
  // (the DOS screen's fade is over); resetting its palette now would
  // recolour the picture where the terminal's palette is its sixel
  // registers, as in xterm.
  std::string seq;
  AppendCursorTo(seq, std::min(picture_rows(), options_.rows - 1), 0);
  seq += kResetAttributes;
  seq += kShowCursor;
  if (options_.synchronized_output) seq += kEndSynchronized;
  return seq;
}

void PictureRenderer::Restore() {
  if (restored_) return;
  restored_ = true;
  if (!started_) {
    dos_.cells().Restore();
    return;
  }
  std::string seq = RestoreSequence();
  seq += kEraseBelow;  // in the terminal's own colours, the pen reset
  writes_.Write(seq, drawn_ns_);
}

}  // namespace vif
