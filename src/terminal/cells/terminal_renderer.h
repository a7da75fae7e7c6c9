// The terminal front end: turns the machine's frames into the bytes a
// terminal needs, writing only what a viewer would see change.
//
// A cell is sent by what it shows: a cell that shows one colour only (a
// blank, a full block, any glyph whose foreground and background agree) goes
// as a space in that colour, because fonts' block glyphs often leave seams
// between cells; a space's foreground and a full block's background cannot be
// seen, so they are neither compared nor sent. A screen that becomes mostly
// one colour is erased in it rather than drawn cell by cell, and the cursor
// is moved the shortest way.
//
// The renderer works out what each cell should look like with the frame's
// colours (terminal_colour.h) and hands that to the frame writer
// (frame_writer.h), which sends what changed; the screen DOS left in a live
// terminal is the shell's (live_dos_screen.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/frame_sink.h"
#include "terminal/cells/terminal_colour.h"
#include "terminal/questions/terminal_info.h"
#include "terminal/terminal_output.h"

namespace vif {

struct TerminalRendererOptions {
  // Live: the screen DOS left is the terminal as the shell left it. Until the
  // first mode set the renderer draws only the cells the show writes, at the
  // shell's cursor, in the terminal's own colours, and fades those colours
  // with the DAC. Not live (headless recordings): the power-on screen is drawn
  // in full from the first frame.
  bool live = false;
  TerminalInfo terminal;
  // The attribute the machine found under the cursor at power-on; in the live
  // DOS screen it stands for the terminal's own colours.
  std::uint8_t startup_attribute = 0x07;
  // The mode sets of the screen DOS left; unset: the first frame's. A live
  // renderer made later in the show (the view changed with the terminal's
  // size) draws a later screen whole, as after a mode set.
  std::optional<std::uint32_t> dos_mode_sets;
};

class TerminalRenderer : public FrameSink {
 public:
  TerminalRenderer(TerminalOutput& out, TerminalRendererOptions options);
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  // Rows of the terminal below the VGA's screen (the 80x25 mode on a taller
  // terminal) are the monitor around the picture: black. A terminal smaller
  // than the screen shows the part that fits, from the top-left.
  void Show(const Frame& frame) override;
  void Beep(std::uint64_t time_ns) override;

  // The terminal no longer shows what the renderer drew (it was resized to
  // `columns` x `rows`, or handed back and taken again): the next Show draws
  // the whole screen afresh at that size. The live DOS screen keeps the
  // shell's text; the cells the show wrote there are drawn again.
  void ForgetScreen(int columns, int rows);

  // What hands the terminal back as it was: its colours and palette as it
  // answered them, then reset, the cursor shown. Safe to write from a signal
  // handler (a plain byte string).
  std::string RestoreSequence() const;
  // The terminal's own colours given back (see LiveDosScreen::OwnColoursBack).
  std::string OwnColoursBack() const;
  // Writes RestoreSequence (at the last frame's time). After a mode set the
  // screen from the cursor down is handed back in the terminal's own colours,
  // so what the show left above the cursor stays and the shell's prompt
  // comes up under it on a clean screen.
  void Restore();

  std::uint64_t bytes_written() const { return bytes_written_; }
  std::uint64_t frames_written() const { return frames_written_; }

 private:
  struct State;
  TerminalOutput& out_;
  TerminalRendererOptions options_;
  std::uint64_t bytes_written_ = 0;
  std::uint64_t frames_written_ = 0;
  // What the terminal shows now, as far as the renderer has told it: cells,
  // colours, cursor, and the state of the DOS screen it started on.
  std::unique_ptr<State> state_;
};

}  // namespace vif
