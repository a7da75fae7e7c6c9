#include "terminal/symbols/symbol_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "display/cell_look.h"
#include "display/cp437.h"
#include "render/image_rect.h"
#include "render/rasteriser.h"
#include "terminal/cells/terminal_colour.h"
#include "terminal/control_sequences.h"

namespace vif {

namespace {

using control::kEndSynchronized;
using control::kEraseBelow;
using control::kHideCursor;
using control::kResetAttributes;
using control::kShowCursor;

constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr SymbolCell kUnknownCell{0, 0, 0};

SymbolColours ColoursFor(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      return SymbolColours::kTrueColour;
    case ColourDepth::k256:
      return SymbolColours::k256;
    case ColourDepth::k16:
      return SymbolColours::k16;
  }
  return SymbolColours::kTrueColour;
}

// The UTF-8 of a space and of the block elements (U+2580-U+259F), the only
// symbols the picture has.
struct SymbolBytes {
  std::array<std::array<char, 3>, 32> blocks{};
  SymbolBytes() {
    for (int i = 0; i < 32; ++i) {
      std::string utf8;
      AppendUtf8(utf8, static_cast<char32_t>(0x2580 + i));
      std::copy(utf8.begin(), utf8.end(), blocks[static_cast<std::size_t>(i)].begin());
    }
  }
  std::string_view of(char32_t symbol) const {
    if (symbol >= 0x2580 && symbol <= 0x259F) return {blocks[symbol - 0x2580].data(), 3};
    return " ";
  }
};
const SymbolBytes kSymbolBytes;

bool IsSpace(const SymbolCell& cell) { return cell.symbol == U' '; }

// The cells of a row that print again as they are with the pen as it is, for
// a hop of the cursor.
class ShownSymbols final : public ReprintableCells {
 public:
  ShownSymbols(const SymbolCell* cells, bool pen_known, bool fg_known, std::uint32_t fg, std::uint32_t bg)
      : cells_(cells), pen_known_(pen_known), fg_known_(fg_known), fg_(fg), bg_(bg) {}
  std::optional<std::string_view> At(int column) const override {
    const SymbolCell& cell = cells_[column];
    if (!pen_known_ || cell.symbol == 0 || cell.bg != bg_) return std::nullopt;
    if (!IsSpace(cell) && (!fg_known_ || cell.fg != fg_)) return std::nullopt;
    return kSymbolBytes.of(cell.symbol);
  }

 private:
  const SymbolCell* cells_;
  bool pen_known_, fg_known_;
  std::uint32_t fg_, bg_;
};

void AppendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

}  // namespace

namespace {

// The same screen, cursor and characters in other colours: what a fade step is.
bool OnlyColoursDiffer(const Frame& a, const Frame& b) {
  return a.columns == b.columns && a.rows == b.rows && a.font_height == b.font_height && a.mode_sets == b.mode_sets &&
         a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row && a.cursor_visible == b.cursor_visible &&
         a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end && a.colours != b.colours &&
         std::memcmp(a.cells.data(), b.cells.data(), static_cast<std::size_t>(a.columns * a.rows * 2)) == 0;
}

bool RowIsEmpty(const Frame& frame, int row) {
  for (int c = 0; c < frame.columns; ++c) {
    const std::uint8_t code = frame.character(c, row), attribute = frame.attribute(c, row);
    const bool blank = code == 0 || code == ' ' || code == 0xFF;
    if (!blank || (attribute & 0x70) != 0) return false;
  }
  return true;
}

}  // namespace

SymbolRenderer::SymbolRenderer(TerminalOutput& out, TerminalRenderer& dos_screen, SymbolRendererOptions options)
    : options_(std::move(options)),
      dos_(dos_screen, options_.dos_mode_sets),
      writes_(out, dos_screen, options_.synchronized_output, options_.frame_ends) {
  Refit();
  // The first picture is a new screen drawn right after a pause, when all of
  // its making is lateness: what is done only the first time (the buffers
  // grown and touched, the code paged in) is done now. Both pictures are
  // rasterised, as each is grown by its first rasterising (it draws a byte
  // past the picture) and the frames take turns in them; a copy would leave
  // the second to grow at the first frame, a new buffer of a megabyte
  // faulted in.
  RasteriseFrame(Frame{}, 0, picture_);
  RasteriseFrame(Frame{}, 0, before_);
  if (symbols_) symbols_->Draw(RgbView{picture_.rgb.data(), Picture::kWidth, Picture::kHeight}, 0, Picture::kHeight);
}

SymbolRenderer::~SymbolRenderer() = default;

void SymbolRenderer::Refit() {
  const int columns = std::max(options_.columns, 0);
  const int rows = drawable_rows();
  const std::int64_t cw = options_.cell.known() ? options_.cell.width : 1;
  const std::int64_t ch = options_.cell.known() ? options_.cell.height : 2;
  // The text area above the bottom row, in the terminal's pixels, and the
  // VGA's 720x400 in it, the aspect kept; then in whole cells, the nearest.
  const std::int64_t width = columns * cw, height = rows * ch;
  constexpr std::int64_t kW = Picture::kWidth, kH = Picture::kHeight;
  std::int64_t fit_columns, fit_rows;
  if (width * kH <= height * kW) {
    fit_columns = columns;
    fit_rows = (width * kH + kW * ch / 2) / (kW * ch);  // width * 400/720 pixels, in cells
  } else {
    fit_rows = rows;
    fit_columns = (height * kW + kH * cw / 2) / (kH * cw);
  }
  const int picture_columns = static_cast<int>(std::clamp<std::int64_t>(fit_columns, 1, std::max(columns, 1)));
  const int picture_rows = static_cast<int>(std::clamp<std::int64_t>(fit_rows, 1, std::max(rows, 1)));
  if (columns == 0 || rows == 0) {
    picture_columns_ = picture_rows_ = 0;
    symbols_.reset();
  } else if (!symbols_ || picture_columns != picture_columns_ || picture_rows != picture_rows_) {
    picture_columns_ = picture_columns;
    picture_rows_ = picture_rows;
    symbols_ = std::make_unique<SymbolPicture>(picture_columns_, picture_rows_, ColoursFor(options_.depth), options_.symbols);
  }
  shown_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), kUnknownCell);
  row_changed_.assign(static_cast<std::size_t>(rows), true);
  whole_next_ = true;
}

bool SymbolRenderer::ShowsAsText(const Frame& frame) const {
  // The terminal has the screen's columns and all its rows but the last:
  // the rows above its bottom one show all the screen's but two at most
  // (the 80x25 screen in 24 rows shows 23; the closing page's last rows are
  // blank).
  return options_.columns >= frame.columns && drawable_rows() >= frame.rows - 2;
}

int SymbolRenderer::TextEnd(const Frame& frame) {
  for (int r = frame.rows - 1; r >= 0; --r)
    if (!RowIsEmpty(frame, r)) return r + 1;
  return 0;
}

int SymbolRenderer::TextTop(const Frame& frame) const {
  // From the top, unless the text or the cursor would be below the rows
  // shown: then as far down as they need.
  const int shown = drawable_rows();
  if (frame.rows <= shown) return 0;
  int end = TextEnd(frame);
  if (frame.cursor_visible) end = std::max(end, std::clamp(frame.cursor_row, 0, frame.rows - 1) + 1);
  return std::clamp(end - shown, 0, frame.rows - shown);
}

void SymbolRenderer::Show(const Frame& frame) {
  if (dos_.Show(frame, started_)) return;
  Draw(frame, frame.time_ns, false);
}

void SymbolRenderer::Beep(std::uint64_t time_ns) {
  if (dos_.Beep(time_ns, started_)) return;
  writes_.Write("\a", time_ns);
}

void SymbolRenderer::Redraw(int columns, int rows, PixelSize cell, std::uint64_t time_ns) {
  options_.columns = columns;
  options_.rows = rows;
  if (cell.known()) options_.cell = cell;
  Refit();
  if (dos_.Redraw(columns, rows, started_)) return;
  cursor_ = {};
  pen_ = {};
  if (dos_.last()) Draw(*dos_.last(), time_ns, true);
}

std::optional<std::uint64_t> SymbolRenderer::next_redraw_ns() const {
  if (!started_ || shows_text_ || !blinks_ || !dos_.last()) return std::nullopt;
  return NextBlinkTurnNs(drawn_ns_);
}

void SymbolRenderer::Tick(std::uint64_t now_ns) {
  if (const auto due = next_redraw_ns(); due && now_ns >= *due) Draw(*dos_.last(), now_ns, false);
}

void SymbolRenderer::Draw(const Frame& frame, std::uint64_t time_ns, bool whole) {
  drawn_ns_ = std::max(drawn_ns_, time_ns);
  std::string out;
  if (!started_) {
    started_ = true;
    // The DOS screen's fade lowered the terminal's own colours.
    out += dos_.cells().OwnColoursBack();
  }
  const bool text = ShowsAsText(frame);
  const bool fresh = whole || whole_next_ || text != shows_text_;
  whole_next_ = false;
  shows_text_ = text;
  if (text)
    DrawText(frame, fresh, out);
  else
    DrawSymbols(frame, time_ns, fresh, out);
  if (!out.empty()) writes_.Frame(out, time_ns);
  TellRestore();
}

void SymbolRenderer::DrawText(const Frame& frame, bool fresh, std::string& out) {
  const int rows = drawable_rows();
  if (!text_) {
    TerminalRendererOptions o;
    o.terminal.columns = options_.columns;
    o.terminal.rows = rows;
    o.terminal.depth = options_.depth;
    o.terminal.erases_in_colour = options_.erases_in_colour;
    text_ = std::make_unique<TerminalRenderer>(text_out_, o);
  } else if (fresh) {
    text_->ForgetScreen(options_.columns, rows);
  }
  // The screen from its row text_top_, the rows above left out.
  text_top_ = TextTop(frame);
  Frame shown = frame;
  if (text_top_ > 0) {
    const std::size_t row_bytes = static_cast<std::size_t>(frame.columns) * 2;
    std::memmove(shown.cells.data(), shown.cells.data() + static_cast<std::size_t>(text_top_) * row_bytes,
                 static_cast<std::size_t>(frame.rows - text_top_) * row_bytes);
    shown.cursor_row -= text_top_;
  }
  // The prompt comes where the cursor is, or under the text if that is lower.
  text_end_ = std::clamp(std::max(TextEnd(frame), frame.cursor_row) - text_top_, 0, rows);
  text_out_.bytes.clear();
  text_->Show(shown);
  out += text_out_.bytes;
  // What the symbols knew of the screen is gone.
  if (fresh || !text_out_.bytes.empty()) {
    std::fill(shown_.begin(), shown_.end(), kUnknownCell);
    cursor_ = {};
    pen_ = {};
  }
  drawn_.reset();
  blinks_ = false;
}

void SymbolRenderer::DrawSymbols(const Frame& frame, std::uint64_t time_ns, bool fresh, std::string& out) {
  const int columns = options_.columns, rows = drawable_rows();
  if (!symbols_ || columns <= 0 || rows <= 0) return;
  fresh = fresh || !drawn_ || drawn_->mode_sets != frame.mode_sets;
  const RasterLook look = RasterLookAt(frame, time_ns);
  const bool colours_only = !fresh && OnlyColoursDiffer(*drawn_, frame) && look == drawn_look_;

  std::swap(picture_, before_);
  RasteriseFrame(frame, time_ns, picture_);
  const RgbView picture{picture_.rgb.data(), Picture::kWidth, Picture::kHeight};
  if (fresh) {
    out += kHideCursor;
    Erase(out);
    symbols_->Draw(picture, 0, Picture::kHeight);
    std::fill(row_changed_.begin(), row_changed_.end(), true);
  } else {
    // Lines closer than a row of cells are one change: the cells between
    // are made again either way.
    const int merge = std::max(1, Picture::kHeight / picture_rows_);
    for (const ImageRect& r : ChangedRects(before_.rgb.data(), picture_.rgb.data(), Picture::kWidth, Picture::kHeight, merge)) {
      const CellRows made = colours_only ? symbols_->Recolour(picture, r.y, r.y + r.height)
                                         : symbols_->Draw(picture, r.y, r.y + r.height);
      for (int row = made.first; row < made.end; ++row) row_changed_[static_cast<std::size_t>(row)] = true;
    }
  }
  drawn_ = frame;
  drawn_look_ = look;
  blinks_ = PictureBlinks(frame);

  const std::uint32_t black = EncodeColour(options_.depth, {0, 0, 0});
  const SymbolCell monitor{U' ', black, black};
  for (int row = 0; row < rows; ++row) {
    if (!row_changed_[static_cast<std::size_t>(row)]) continue;
    row_changed_[static_cast<std::size_t>(row)] = false;
    const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
    for (int column = 0; column < columns; ++column) {
      const SymbolCell& cell =
          row < picture_rows_ && column < picture_columns_ ? symbols_->at(column, row) : monitor;
      if (!(cell == shown_[base + static_cast<std::size_t>(column)])) WriteCell(out, column, row, cell);
    }
  }
}

void SymbolRenderer::Erase(std::string& out) {
  // The monitor around the picture is black, erased into the screen.
  const std::uint32_t black = EncodeColour(options_.depth, {0, 0, 0});
  out += "\x1b[0;";
  AppendSgrColour(out, options_.depth, black, true);
  out += 'm';
  out += kEraseScreen;
  pen_ = {true, false, 0, black};
  // An erase in a terminal that erases in its own background leaves every
  // cell to be drawn.
  std::fill(shown_.begin(), shown_.end(), options_.erases_in_colour ? SymbolCell{U' ', black, black} : kUnknownCell);
  if (cursor_.wrap_pending) cursor_.known = false;  // terminals differ on what an erase does to it
}

void SymbolRenderer::SetPen(std::string& out, const SymbolCell& cell) {
  const bool fg_seen = !IsSpace(cell);
  const bool fg_differs = fg_seen && (!pen_.fg_known || pen_.fg != cell.fg);
  const bool bg_differs = pen_.bg != cell.bg;
  if (pen_.known && !fg_differs && !bg_differs) return;
  out += pen_.known ? "\x1b[" : "\x1b[0;";
  bool first = true;
  auto part = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (fg_seen && (fg_differs || !pen_.known)) {
    part();
    AppendSgrColour(out, options_.depth, cell.fg, false);
    pen_.fg = cell.fg;
    pen_.fg_known = true;
  } else if (!pen_.known) {
    pen_.fg_known = false;
  }
  if (bg_differs || !pen_.known) {
    part();
    AppendSgrColour(out, options_.depth, cell.bg, true);
    pen_.bg = cell.bg;
  }
  out += 'm';
  pen_.known = true;
}

void SymbolRenderer::WriteCell(std::string& out, int column, int row, const SymbolCell& cell) {
  const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(options_.columns);
  if (!cursor_.At(column, row)) {
    const ShownSymbols cells(&shown_[base], pen_.known, pen_.fg_known, pen_.fg, pen_.bg);
    MoveCursor(cursor_, out, column, row, options_.rows, true, &cells);
  }
  SetPen(out, cell);
  out += kSymbolBytes.of(cell.symbol);
  if (cursor_.column + 1 >= options_.columns) cursor_.wrap_pending = true;
  else ++cursor_.column;
  shown_[base + static_cast<std::size_t>(column)] = cell;
}

std::string SymbolRenderer::RestoreSequence() const {
  if (!started_) return dos_.cells().RestoreSequence();
  // The terminal's own colours were handed back before the first picture.
  std::string seq;
  AppendCursorTo(seq, shows_text_ ? text_end_ : std::min(picture_rows_, drawable_rows()), 0);
  seq += kResetAttributes;
  seq += kShowCursor;
  if (options_.synchronized_output) seq += kEndSynchronized;
  return seq;
}

void SymbolRenderer::TellRestore() {
  if (!options_.restore_changed) return;
  std::string seq = RestoreSequence();
  if (seq == told_restore_) return;
  told_restore_ = std::move(seq);
  options_.restore_changed(told_restore_);
}

void SymbolRenderer::Restore() {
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
