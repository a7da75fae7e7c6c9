// An export of the show to a file: a still (PNG) or the whole show (APNG,
// GIF, MP4, WebM). It is shown every frame the machine presents, in the
// machine's virtual time, draws each through the rasteriser as the VGA shows
// it, and hands the pictures to the format's writer.
//
// Between two frames the screen can still change: the VGA blinks the cursor
// and blinking characters off its frame counter. While a frame with either
// is held, the animation gets a picture at every turn of the blink phase.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "display/frame.h"
#include "export/animation_writer.h"
#include "export/output_file.h"
#include "export/progress_line.h"
#include "render/picture.h"

namespace vif {

enum class ExportFormat { kPng, kApng, kGif, kMp4, kWebm };

// The format a file name asks for, by its extension (any case); nothing if
// the extension is none of ExportExtensions().
std::optional<ExportFormat> ExportFormatOf(const std::string& path);
// The extensions an export takes, for messages: ".png, .apng, ... or .webm".
std::string ExportExtensions();
// What this build lacks to write a format, as "giflib (libgif-dev)"; empty
// if it can write it.
std::string MissingForFormat(ExportFormat format);

// A video keeps the last screen up for this long after the show's end: the
// closing page stays on the screen when the show returns to DOS, and a
// video that ended on the instant the page appears would not show it. (A
// GIF or an APNG plays once and stops on its last frame, so it needs no
// such tail.)
constexpr std::uint64_t kVideoTailNs = 5'000'000'000;

class ExportSession {
 public:
  // Opens the export to `path` (its temporary file, for a still nothing
  // more). `still_at_ns`: the moment of a still; the end of the show if
  // none. On failure returns null with one line in `error`.
  static std::unique_ptr<ExportSession> Open(const std::string& path, std::optional<std::uint64_t> still_at_ns,
                                             std::string& error);
  // A session that hands its pictures to `writer` (an animation format).
  static std::unique_ptr<ExportSession> ForWriter(std::unique_ptr<AnimationWriter> writer, ExportFormat format);
  ~ExportSession();
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  // Shows the progress line while it works (the caller checks the terminal).
  void ShowProgress(std::unique_ptr<ProgressLine> progress) { progress_ = std::move(progress); }

  // A frame the machine presents; frames come in the order of their times.
  void Show(const Frame& frame);
  // The show ended at `end_ns`: writes what is left and renames the file
  // into place. False on failure, with error() saying why; no file is left.
  bool Finish(std::uint64_t end_ns);
  const std::string& error() const { return error_; }

  ExportFormat format() const { return format_; }

 private:
  ExportSession(ExportFormat format, std::unique_ptr<OutputFile> file, std::optional<std::uint64_t> still_at_ns);
  // Hands the writer `frame` as it shows from its time until `until_ns`.
  void Emit(const Frame& frame, std::uint64_t until_ns);

  ExportFormat format_;
  std::unique_ptr<OutputFile> file_;  // a still's; an animation's writer holds its own
  std::unique_ptr<AnimationWriter> writer_;
  std::optional<std::uint64_t> still_at_ns_;
  std::optional<Frame> held_;  // the frame on the screen now, not yet handed on
  std::unique_ptr<Picture> picture_;
  std::unique_ptr<ProgressLine> progress_;
  std::string error_;
};

}  // namespace vif
