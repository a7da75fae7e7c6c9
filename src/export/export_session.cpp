#include "export/export_session.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "config.h"
#include "display/cell_look.h"
#include "encode/png_still.h"
#if VIF_HAVE_APNG
#include "export/apng_writer.h"
#endif
#include "render/picture.h"
#include "render/rasteriser.h"
#if VIF_HAVE_GIF
#include "export/gif_writer.h"
#endif
#if VIF_HAVE_VIDEO
#include "export/video_writer.h"
#endif

namespace vif {

namespace {

// The extension keeps its dot, and a dot counts only after the last slash: "a/B.PNG" gives ".png",
// "out.d/show" gives nothing.
std::string LowerExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Whether the picture of `frame` can change while it is held: the cursor
// blinks, and so do characters with attribute bit 7.
bool FrameBlinks(const Frame& frame) {
  if (frame.cursor_visible && (frame.cursor_start & 0x20) == 0) return true;  // bit 5: no cursor
  // A cell takes two bytes with the attribute second, so cell i has its attribute at 2i + 1.
  const int cells = frame.columns * frame.rows;
  for (int i = 0; i < cells; ++i)
    if (ResolveAttribute(frame.cells[static_cast<std::size_t>(i) * 2 + 1]).blink) return true;
  return false;
}

// The formats by the extension that names them.
constexpr struct {
  const char* extension;
  ExportFormat format;
} kFormatOfExtension[] = {
    {".png", ExportFormat::kPng},  {".apng", ExportFormat::kApng}, {".gif", ExportFormat::kGif},
    {".mp4", ExportFormat::kMp4},  {".webm", ExportFormat::kWebm},
};

}  // namespace

std::optional<ExportFormat> ExportFormatOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  for (const auto& entry : kFormatOfExtension)
    if (ext == entry.extension) return entry.format;
  return std::nullopt;
}

std::string ExportExtensions() {
  std::string list;
  const std::size_t n = std::size(kFormatOfExtension);
  for (std::size_t i = 0; i < n; ++i) {
    // With five entries, ", " goes before the second to the fourth and " or " before the fifth.
    if (i > 0) list += i + 1 == n ? " or " : ", ";
    list += kFormatOfExtension[i].extension;
  }
  return list;
}

// The VIF_HAVE_ macros are used as values here, so each must be defined as 0 or 1 even when its
// library is absent.
std::string MissingForFormat(ExportFormat format) {
  switch (format) {
    case ExportFormat::kPng: return VIF_HAVE_PNG ? "" : "libpng (libpng-dev)";
    case ExportFormat::kApng: return VIF_HAVE_APNG ? "" : "zlib (zlib1g-dev)";
    case ExportFormat::kGif: return VIF_HAVE_GIF ? "" : "giflib (libgif-dev)";
    case ExportFormat::kMp4:
    case ExportFormat::kWebm:
      return VIF_HAVE_VIDEO ? "" : "FFmpeg's libraries (libavcodec-dev, libavformat-dev, libavutil-dev)";
  }
  return "";
}

std::unique_ptr<ExportSession> ExportSession::Open(const std::string& path, std::optional<std::uint64_t> still_at_ns,
                                                   std::string& error) {
  const auto format = ExportFormatOf(path);
  if (!format) {
    error = "cannot tell what to write from the name " + path + "; end it in " + ExportExtensions();
    return nullptr;
  }
  // This test comes before the file is created, so a format the build lacks never gets as far as
  // OutputFile::Create.
  if (const std::string missing = MissingForFormat(*format); !missing.empty()) {
    error = "this vif-intro was built without " + missing + ", so it cannot write " + path +
            "; install it and build again";
    return nullptr;
  }
  auto file = OutputFile::Create(path, error);
  if (!file) return nullptr;
  // The constructor is private, out of reach of make_unique, hence the plain new.
  std::unique_ptr<ExportSession> session(new ExportSession(*format, nullptr, still_at_ns));
  switch (*format) {
    case ExportFormat::kPng:
      session->file_ = std::move(file);
      break;
    case ExportFormat::kApng:
#if VIF_HAVE_APNG
      session->writer_ = ApngWriter::Open(std::move(file), error);
#endif
      break;
    case ExportFormat::kGif:
#if VIF_HAVE_GIF
      session->writer_ = GifWriter::Open(std::move(file), error);
#endif
      break;
    case ExportFormat::kMp4:
    case ExportFormat::kWebm:
#if VIF_HAVE_VIDEO
      session->writer_ = VideoWriter::Open(
          std::move(file), *format == ExportFormat::kMp4 ? VideoFormat::kMp4H264 : VideoFormat::kWebmVp9, error);
#endif
      break;
  }
  // Both are null when a writer failed to open, or when the case above had its body compiled out.
  if (!session->file_ && !session->writer_) return nullptr;
  return session;
}

// `format` must not be kPng: Show would then never use the writer, and Finish would reach for
// file_, which is null here.
std::unique_ptr<ExportSession> ExportSession::ForWriter(std::unique_ptr<AnimationWriter> writer,
                                                        ExportFormat format) {
  std::unique_ptr<ExportSession> session(new ExportSession(format, nullptr, std::nullopt));
  session->writer_ = std::move(writer);
  return session;
}

ExportSession::ExportSession(ExportFormat format, std::unique_ptr<OutputFile> file,
                             std::optional<std::uint64_t> still_at_ns)
    : format_(format), file_(std::move(file)), still_at_ns_(still_at_ns), picture_(std::make_unique<Picture>()) {}

ExportSession::~ExportSession() = default;

void ExportSession::Show(const Frame& frame) {
  if (progress_) progress_->Update(frame.time_ns);
  // The first frame is taken even if it comes after the still's moment, so there is something to
  // write. With a moment of 100 ms and frames at 0, 80 and 120 ms, the one at 80 is kept; with no
  // moment, each frame replaces the one before.
  if (format_ == ExportFormat::kPng) {
    // A still keeps the last frame that is on the screen at its moment.
    if (!held_ || !still_at_ns_ || frame.time_ns <= *still_at_ns_) held_ = frame;
    return;
  }
  // A frame is handed on once the next one says how long it lasted; frames
  // of the same moment replace each other unseen.
  if (held_ && frame.time_ns > held_->time_ns) Emit(*held_, frame.time_ns);
  held_ = frame;
}

void ExportSession::Emit(const Frame& frame, std::uint64_t until_ns) {
  RasteriseFrame(frame, frame.time_ns, *picture_);
  writer_->Add(*picture_, frame.time_ns);
  if (!FrameBlinks(frame)) return;
  // `until_ns` itself is left out, since the next frame takes over then and gets its own picture.
  // The loop ends only because each turn lies later than the time it is asked for.
  for (std::uint64_t t = NextBlinkTurnNs(frame.time_ns); t < until_ns; t = NextBlinkTurnNs(t)) {
    RasteriseFrame(frame, t, *picture_);
    writer_->Add(*picture_, t);
  }
}

bool ExportSession::Finish(std::uint64_t end_ns) {
  if (progress_) progress_->Clear();
  if (format_ == ExportFormat::kPng) {
    if (!held_) {
      error_ = "cannot write " + file_->path() + ": the show showed nothing";
      return false;
    }
    // Drawn as of the still's moment, not the frame's start, because the blink phase depends on
    // the time.
    RasteriseFrame(*held_, still_at_ns_.value_or(end_ns), *picture_);
    std::vector<std::uint8_t> png;
    if (!EncodePng(*picture_, png, error_)) return false;
    // Commit is tried only after the whole PNG was written, so a failed write never puts the file
    // in place.
    if (!file_->Write(png.data(), png.size()) || !file_->Commit()) {
      error_ = file_->error();
      return false;
    }
    return true;
  }
  const bool plays_once = format_ == ExportFormat::kGif || format_ == ExportFormat::kApng;
  const std::uint64_t tail_ns = plays_once ? 0 : kVideoTailNs;
  // The writer's end below carries the same tail, so blinking goes on up to the end of the file: a
  // 60 s show gives a 65 s MP4 but a 60 s GIF.
  if (held_) Emit(*held_, end_ns + tail_ns);
  if (!writer_->Finish(end_ns + tail_ns)) {
    error_ = writer_->error();
    return false;
  }
  return true;
}

}  // namespace vif
