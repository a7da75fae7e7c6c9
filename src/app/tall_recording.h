// The recording of an 80x50 terminal's view, written beside a view that is
// no terminal's cells: a headless run's, a window's, the terminal's
// pictures. Every frame is drawn for an 80x50 xterm-256color terminal that
// starts on the power-on screen, so the file plays back the same whatever
// showed the show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/frame.h"
#include "host/frame_sink.h"
#include "record/asciicast_recorder.h"
#include "terminal/cells/terminal_renderer.h"
#include "terminal/held_output.h"

namespace vif {

// The show's tall screen, the text mode of 80x50 cells: the size the cell
// view needs and the size a recording of the picture is made at.
constexpr int kTallColumns = 80;
constexpr int kTallRows = 50;

// The recording is a sink like the view it goes beside; without a file it
// shows nothing.
class TallRecording : public FrameSink {
 public:
  // How the frames reach the file: each drawn and written when it is shown
  // (the virtual clock, a window), or, beside a view that draws ahead on the
  // real clock, drawn as soon as it is final and written at its moment.
  enum class Drawing { kAtShow, kAhead };

  // Opens `path` if there is one, writing nothing yet; false, with `error`
  // naming the file and why, if it cannot be written.
  bool Open(const std::optional<std::string>& path, std::string& error);
  // A recording opened already (the terminal opens its own before it knows
  // which view it will record).
  void Use(std::unique_ptr<AsciicastRecorder> recorder) { recorder_ = std::move(recorder); }

  // Writes the header, the file's first bytes. Only once the signals are
  // taken (a ShowRun, a terminal session): a pipe whose reader has quit, a
  // file past the size limit, answer a write with SIGPIPE or SIGXFSZ, which
  // end the program without a word until then. False, with `error` naming
  // the file and why, if the file takes nothing.
  bool Start(std::string& error);
  // Makes the 80x50 terminal the frames are drawn for; `startup_attribute`
  // is the colour the machine powered on with.
  void MakeTerminal(std::uint8_t startup_attribute, Drawing drawing);

  void Ready(const Frame& frame) override;
  void Show(const Frame& frame) override;
  void Beep(std::uint64_t time_ns) override;

  // Writes the hand-back.
  void Restore();
  // Throws OutputFailed if the recording could not be written to its end.
  void Check() const;
  void Finish() {
    Restore();
    Check();
  }

  std::uint64_t bytes_written() const { return renderer_ ? renderer_->bytes_written() : 0; }
  std::uint64_t frames_written() const { return renderer_ ? renderer_->frames_written() : 0; }

 private:
  std::unique_ptr<AsciicastRecorder> recorder_;
  std::unique_ptr<HeldOutput> held_;  // drawn ahead: the bytes until the frame's moment
  std::unique_ptr<TerminalRenderer> renderer_;
  std::unique_ptr<DrawnAhead> drawn_ahead_;
  FrameSink* sink_ = nullptr;  // the renderer, or what draws it ahead
};

}  // namespace vif
