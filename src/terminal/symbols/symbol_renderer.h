// The terminal front end where the terminal draws no pictures and its cells
// cannot hold the screen: the VGA's own picture (the rasteriser's 720x400
// frame, the window's pixels) drawn in the terminal's cells with block
// symbols (symbol_picture.h), fitted to the text area with the VGA's aspect
// (a cell of unknown size is taken as twice as tall as wide), from the
// top-left cell, in the terminal's colour depth; the VGA's cursor and
// blinking characters blink in the picture, and the terminal's cursor is
// hidden. Only the cells that changed are sent: the picture is made again
// only where its lines changed, a fade keeps every cell's symbol and works
// out its colours again, and what the terminal already shows is not sent.
//
// A text screen keeps its letters where the terminal has its columns and
// all its rows but the last: it is drawn as text cells, as the cell view
// draws them (the terminal's cursor for the VGA's), on the rows above the
// terminal's bottom row, the screen's from its top, or from as far down as
// its text and its cursor need.
//
// Nothing is ever drawn on the terminal's bottom row, so nothing scrolls,
// and the shell's prompt comes up below what was drawn when the show ends.
// Until the first mode set the screen is the one DOS left, which is the
// terminal as the shell left it: the cell renderer draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/frame.h"
#include "encode/symbol_picture.h"
#include "host/frame_sink.h"
#include "render/picture.h"
#include "render/rasteriser.h"
#include "terminal/cells/cursor_moves.h"
#include "terminal/cells/dos_screen_first.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/cells/view_writes.h"
#include "terminal/questions/picture_answers.h"
#include "terminal/questions/terminal_info.h"
#include "terminal/terminal_output.h"

namespace vif {

struct SymbolRendererOptions {
  int columns = 80;  // the terminal, in cells
  int rows = 24;
  PixelSize cell;    // one cell, in pixels; unknown: twice as tall as wide
  ColourDepth depth = ColourDepth::kTrueColour;
  SymbolSet symbols = SymbolSet::kBlockElements;  // what the terminal's font draws
  bool erases_in_colour = true;                   // an erase fills with the pen's background
  bool synchronized_output = false;               // each frame between ESC[?2026h and l
  // The mode sets of the screen DOS left; unset: the first frame's (a
  // renderer made later in the show knows it from the one before).
  std::optional<std::uint32_t> dos_mode_sets;
  // Told each time the bytes that hand the terminal back change (where the
  // picture or the text ends), so that a signal handler writes the right ones.
  std::function<void(const std::string&)> restore_changed;
  // For the benchmark: each frame's time and the bytes written up to its end.
  std::vector<std::pair<std::uint64_t, std::uint64_t>>* frame_ends = nullptr;
};

class SymbolRenderer : public FrameSink {
 public:
  // `dos_screen` draws the screen DOS left, until the first mode set.
  SymbolRenderer(TerminalOutput& out, TerminalRenderer& dos_screen, SymbolRendererOptions options);
  ~SymbolRenderer() override;
  SymbolRenderer(const SymbolRenderer&) = delete;
  SymbolRenderer& operator=(const SymbolRenderer&) = delete;

  void Show(const Frame& frame) override;
  void Beep(std::uint64_t time_ns) override;

  // The terminal is now `columns` x `rows` cells of `cell` pixels (unknown:
  // as before), and shows nothing of what was drawn (a resize, a return
  // from a suspend): the last frame is drawn again whole.
  void Redraw(int columns, int rows, PixelSize cell, std::uint64_t time_ns);

  // When the picture next changes by itself (a blink turn), if it blinks;
  // Tick draws it then. A text screen's blink is the terminal's own.
  std::optional<std::uint64_t> next_redraw_ns() const;
  void Tick(std::uint64_t now_ns);

  // What hands the terminal back: the cursor below what was drawn, shown,
  // the colours reset. Safe to write from a signal handler.
  std::string RestoreSequence() const;
  // Writes it, and clears the rows from there down for the shell's prompt;
  // before the first mode set the cell renderer hands back.
  void Restore();

  bool started() const { return started_; }
  bool shows_text() const { return shows_text_; }
  // The cells the picture covers, from the top-left.
  int picture_columns() const { return picture_columns_; }
  int picture_rows() const { return picture_rows_; }
  std::uint64_t bytes_written() const { return writes_.bytes_written(); }
  std::uint64_t frames_written() const { return writes_.frames_written(); }

 private:
  struct TextOutput : TerminalOutput {
    std::string bytes;
    void Write(std::string_view b, std::uint64_t) override { bytes += b; }
  };

  void Refit();
  bool ShowsAsText(const Frame& frame) const;
  void Draw(const Frame& frame, std::uint64_t time_ns, bool whole);
  void DrawText(const Frame& frame, bool fresh, std::string& out);
  void DrawSymbols(const Frame& frame, std::uint64_t time_ns, bool fresh, std::string& out);
  // The first row of the text screen the terminal shows.
  int TextTop(const Frame& frame) const;
  // The row under the last of `frame` that has anything on it; 0 if none.
  static int TextEnd(const Frame& frame);
  void Erase(std::string& out);
  void WriteCell(std::string& out, int column, int row, const SymbolCell& cell);
  void SetPen(std::string& out, const SymbolCell& cell);
  void TellRestore();
  int drawable_rows() const { return std::max(options_.rows - 1, 0); }

  SymbolRendererOptions options_;
  DosScreenFirst dos_;
  ViewWrites writes_;
  bool started_ = false;
  bool restored_ = false;
  bool whole_next_ = true;  // the terminal shows nothing of ours that is known
  bool shows_text_ = false;
  std::uint64_t drawn_ns_ = 0;
  std::string told_restore_;

  // The picture in symbols.
  int picture_columns_ = 0, picture_rows_ = 0;
  std::unique_ptr<SymbolPicture> symbols_;
  Picture picture_, before_;     // the VGA's picture of drawn_, and of the frame before it
  std::optional<Frame> drawn_;   // the frame last drawn in symbols
  RasterLook drawn_look_;
  bool blinks_ = false;          // drawn_ has a visible cursor or blinking characters
  // What the terminal shows above its bottom row, as far as the bytes so
  // far tell: columns x drawable rows cells; a symbol of 0 is not known.
  std::vector<SymbolCell> shown_;
  std::vector<bool> row_changed_;
  TerminalCursor cursor_;
  struct Pen {
    bool known = false;
    bool fg_known = false;
    std::uint32_t fg = 0, bg = 0;
  } pen_;

  // A text screen, drawn by a cell renderer of its own, on the rows above
  // the bottom one; its bytes go out with this renderer's.
  TextOutput text_out_;
  std::unique_ptr<TerminalRenderer> text_;
  int text_top_ = 0;
  int text_end_ = 0;  // on the terminal: the row under the text and the cursor

};

}  // namespace vif
