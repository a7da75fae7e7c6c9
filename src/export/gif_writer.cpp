/*
 * Turns timed pictures into GIF images and sends the encoded bytes through an OutputFile. Open
 * writes the screen and the global table; Add passes a picture to the pacer, which hands back the
 * one before it once its length is known, then WriteFrame cuts that to the changed rectangle and
 * WriteImage indexes and encodes it. Finish must come last: it writes the pending picture, closes
 * the GIF and commits the file. The first error is kept in error_, stops further frames and keeps
 * the file from being committed.
 */
#include "export/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "display/dac_palette.h"
#include "display/frame.h"

namespace vif {

namespace {

// Pixels as one number, for comparing and looking up colours fast.
std::uint32_t Packed(Rgb8 c) { return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b; }

const std::uint8_t* Row(const Picture& p, int y) { return p.rgb.data() + static_cast<std::size_t>(y) * Picture::kWidth * 3; }

// A colour table as giflib takes it: a power of two entries, at least two.
ColorMapObject* MakeColourMap(const std::vector<Rgb8>& colours) {
  // Unused entries stay black: 3 colours give a table of 4, 17 one of 32. GifMakeMapObject refuses
  // a size that is not a power of two and copies the entries, so the vector may go.
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = {colours[i].r, colours[i].g, colours[i].b};
  return GifMakeMapObject(size, entries.data());
}

}  // namespace

std::optional<IndexedRect> IndexRect(const Picture& picture, const ImageRect& rect, const std::vector<Rgb8>& global) {
  IndexedRect out;
  out.indices.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
  std::vector<std::uint32_t> seen;  // the rectangle's colours, in order of first use
  // No packed colour reaches this value, as they use 24 bits, so the first pixel is looked up.
  // Afterwards a run of one colour costs one search.
  std::uint32_t last = 0xFFFFFFFF;
  std::uint8_t last_index = 0;
  std::size_t i = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* p = Row(picture, y) + rect.x * 3;
    for (int x = 0; x < rect.width; ++x, p += 3) {
      const std::uint32_t c = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
      if (c != last) {
        auto it = std::find(seen.begin(), seen.end(), c);
        if (it == seen.end()) {
          // A 257th colour would not fit a one-byte index.
          if (seen.size() == 256) return std::nullopt;
          seen.push_back(c);
          it = seen.end() - 1;
        }
        last = c;
        last_index = static_cast<std::uint8_t>(it - seen.begin());
      }
      out.indices[i++] = last_index;
    }
  }
  // Every colour in the global table: point the indices there instead.
  std::vector<std::uint8_t> to_global(seen.size());
  // One colour missing from the global table is enough to need a local one, since an image uses a
  // single table. If `seen` holds the global colours 7 and 1, to_global is {7, 1}: index 0 becomes
  // 7 and index 1 stays 1.
  bool all_global = true;
  for (std::size_t s = 0; s < seen.size() && all_global; ++s) {
    const auto it = std::find_if(global.begin(), global.end(), [&](Rgb8 g) { return Packed(g) == seen[s]; });
    if (it == global.end()) all_global = false;
    else to_global[s] = static_cast<std::uint8_t>(it - global.begin());
  }
  if (all_global) {
    for (auto& index : out.indices) index = to_global[index];
    return out;
  }
  out.local_table = true;
  out.colours.reserve(seen.size());
  for (std::uint32_t c : seen)
    out.colours.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  return out;
}

std::vector<Rgb8> DefaultTextColours() {
  std::vector<Rgb8> colours;
  for (std::uint8_t entry : kColourToDacEntry) colours.push_back(ToRgb8(DacPalette::Default()[entry]));
  return colours;
}

GifWriter::GifWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)), global_(DefaultTextColours()) {}

GifWriter::~GifWriter() {
  // Still open only if Finish did not get to close it. Closing can write through WriteBytes, which
  // works because file_ outlives this body; the file stays uncommitted and is dropped with it.
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
  }
}

// giflib takes a count other than `size` as a failed write. UserData is the writer given to
// EGifOpen, so the object must stay at its address while the GIF is open.
int GifWriter::WriteBytes(GifFileType* gif, const unsigned char* bytes, int size) {
  auto* self = static_cast<GifWriter*>(gif->UserData);
  return self->file_->Write(bytes, static_cast<std::size_t>(size)) ? size : 0;
}

std::unique_ptr<GifWriter> GifWriter::Open(std::unique_ptr<OutputFile> file, std::string& error) {
  if (!file) return nullptr;  // the file's own failure is in `error` already
  std::unique_ptr<GifWriter> writer(new GifWriter(std::move(file)));
  int gif_error = 0;
  writer->gif_ = EGifOpen(writer.get(), &GifWriter::WriteBytes, &gif_error);
  if (writer->gif_ == nullptr) {
    error = "cannot write " + writer->file_->path() + ": " + GifErrorString(gif_error);
    return nullptr;
  }
  EGifSetGifVersion(writer->gif_, true);  // GIF89a: frame delays
  ColorMapObject* map = MakeColourMap(writer->global_);
  const int result = EGifPutScreenDesc(writer->gif_, Picture::kWidth, Picture::kHeight, 8, 0, map);
  GifFreeMapObject(map);
  if (result == GIF_ERROR) {
    error = writer->file_->ok() ? "cannot write " + writer->file_->path() + ": " + GifErrorString(writer->gif_->Error)
                                : writer->file_->error();
    return nullptr;
  }
  return writer;
}

// Only the first failure is kept. The file's own error goes first, because giflib knows just that
// a write failed, not why.
void GifWriter::Fail(const std::string& line) {
  if (error_.empty()) error_ = file_->ok() ? "cannot write " + file_->path() + ": " + line : file_->error();
}

void GifWriter::Add(const Picture& picture, std::uint64_t time_ns) {
  if (const auto frame = pacer_.Add(picture, time_ns)) WriteFrame(*frame->picture, frame->ticks);
}

// Writes one paced picture as one or more images. With 70000 ticks the changed rectangle gets a
// delay of 65535 and a one-pixel image the remaining 4465.
void GifWriter::WriteFrame(const Picture& picture, std::int64_t ticks) {
  if (!error_.empty()) return;
  ImageRect rect = first_ ? kWholePicture : ChangedRect(written_, picture);
  // A frame that changes nothing (a picture came back within a frame's
  // length) still needs an image to carry its delay: one pixel, as it is.
  if (rect.empty()) rect = {0, 0, 1, 1};
  WriteImage(picture, rect, static_cast<int>(std::min<std::int64_t>(ticks, kMaxDelayTicks)));
  // The next ChangedRect compares against this, which holds because images are left in place
  // rather than disposed of.
  written_ = picture;
  first_ = false;
  // Longer than the delay field holds: more one-pixel frames carry the rest.
  for (ticks -= kMaxDelayTicks; ticks > 0 && error_.empty(); ticks -= kMaxDelayTicks)
    WriteImage(picture, {0, 0, 1, 1}, static_cast<int>(std::min<std::int64_t>(ticks, kMaxDelayTicks)));
}

void GifWriter::WriteImage(const Picture& picture, const ImageRect& rect, int delay_ticks) {
  const auto image = IndexRect(picture, rect, global_);
  if (!image) {
    Fail("a frame has more than 256 colours");
    return;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay_ticks;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto extension_size = EGifGCBToExtension(&control, extension);
  // The control extension applies to the image that follows it, so it has to go out before the
  // descriptor.
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size), extension) == GIF_ERROR) {
    Fail(GifErrorString(gif_->Error));
    return;
  }
  ColorMapObject* map = image->local_table ? MakeColourMap(image->colours) : nullptr;
  const int result = EGifPutImageDesc(gif_, rect.x, rect.y, rect.width, rect.height, false, map);
  if (map != nullptr) GifFreeMapObject(map);
  if (result == GIF_ERROR) {
    Fail(GifErrorString(gif_->Error));
    return;
  }
  // giflib takes the line as writable though it only reads it.
  auto* pixels = const_cast<GifPixelType*>(image->indices.data());
  for (int y = 0; y < rect.height; ++y) {
    if (EGifPutLine(gif_, pixels + static_cast<std::size_t>(y) * rect.width, rect.width) == GIF_ERROR) {
      Fail(GifErrorString(gif_->Error));
      return;
    }
  }
  // giflib keeps its copy of a local table until the next image, and drops
  // it unfreed when that image has none: let go of it here.
  if (gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  ++frames_written_;
}

bool GifWriter::Finish(std::uint64_t end_ns) {
  if (const auto frame = pacer_.Finish(end_ns)) WriteFrame(*frame->picture, frame->ticks);
  int gif_error = 0;
  const int result = EGifCloseFile(gif_, &gif_error);
  // Cleared whatever the result, as EGifCloseFile has released it and the destructor would
  // otherwise close it again.
  gif_ = nullptr;
  if (result == GIF_ERROR) Fail(GifErrorString(gif_error));
  if (!error_.empty()) return false;
  if (!file_->Commit()) {
    error_ = file_->error();
    return false;
  }
  return true;
}

}  // namespace vif
