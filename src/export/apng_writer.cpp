/*
 * Builds an APNG in memory from timed pictures and writes it out in one go. Add passes each
 * picture through the pacer; AddFrame cuts what comes out to the changed rectangle and splits long
 * delays, and Store deflates the pixels into frames_. All frames share one colour type and
 * palette, so the file gets nothing before Finish, which must be the last call, as it empties the
 * stored frames while writing. The first failure stays in error_ and stops later frames from being
 * stored.
 */
#include "export/apng_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vif {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kColourTypePalette = 3;
constexpr std::uint32_t kPlayOnce = 1;  // acTL's num_plays (0 would loop for ever)

// Most significant byte first, as PNG wants its integers: 1000 goes out as 00 00 03 E8.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// One key per colour, 0xRRGGBB: {255, 128, 0} gives 0xFF8000. The top byte stays zero, which
// Indexed relies on.
std::uint32_t Packed(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// The rectangle's pixels as they are, three bytes each.
ScanLines RgbLines(const Picture& picture, const ImageRect& rect) {
  ScanLines lines{rect.width, rect.height, 3, {}};
  const std::size_t row_bytes = static_cast<std::size_t>(rect.width) * 3;
  lines.bytes.resize(row_bytes * static_cast<std::size_t>(rect.height));
  // The picture's rows lie Picture::kWidth pixels apart, the rectangle's follow each other
  // directly, so each row needs its own copy.
  for (int y = 0; y < rect.height; ++y)
    std::memcpy(lines.bytes.data() + static_cast<std::size_t>(y) * row_bytes,
                picture.rgb.data() + (static_cast<std::size_t>(rect.y + y) * Picture::kWidth + rect.x) * 3, row_bytes);
  return lines;
}

}  // namespace

bool ApngWriter::DelayOfMs(std::int64_t ms, Delay& delay) {
  if (ms < 0) return false;
  // In milliseconds if it fits, else in the largest unit that holds it exactly.
  for (const std::int64_t ms_per_unit : {1, 10, 100, 1000}) {
    // 70000 ms is too many for 16 bits, but in units of 10 ms it is 7000/100 s. 70001 ms is a
    // multiple of none of the larger units and is refused.
    if (ms % ms_per_unit == 0 && ms / ms_per_unit <= kMaxDelayNum) {
      delay = {static_cast<std::uint16_t>(ms / ms_per_unit), static_cast<std::uint16_t>(1000 / ms_per_unit)};
      return true;
    }
  }
  return false;
}

std::unique_ptr<ApngWriter> ApngWriter::Open(std::unique_ptr<OutputFile> file, std::string&) {
  if (!file) return nullptr;  // the file's own failure is in `error` already
  return std::unique_ptr<ApngWriter>(new ApngWriter(std::move(file)));
}

// Only the first failure is kept. When the file itself has failed, its own message replaces
// `line`.
void ApngWriter::Fail(const std::string& line) {
  if (error_.empty()) error_ = file_->ok() ? "cannot write " + file_->path() + ": " + line : file_->error();
}

void ApngWriter::Add(const Picture& picture, std::uint64_t time_ns) {
  if (const auto frame = pacer_.Add(picture, time_ns)) AddFrame(*frame->picture, frame->ticks);
}

void ApngWriter::AddFrame(const Picture& picture, std::int64_t ticks) {
  if (!error_.empty()) return;
  // The first frame becomes the IDAT image, which must fill the size given in the header, so it is
  // never cut down.
  ImageRect rect = frames_.empty() ? kWholePicture : ChangedRect(written_, picture);
  // A frame that changes nothing (a picture came back within a frame's
  // length) still needs a rectangle to carry its delay: one pixel, as it is.
  if (rect.empty()) rect = {0, 0, 1, 1};
  written_ = picture;
  // Longer than one delay holds: frames that change nothing carry the rest.
  Delay delay;
  // For 70001 ms the real rectangle gets 65535 ms and a single unchanged pixel the other 4466. At
  // least 1 ms is left after each subtraction, because anything up to 65535 would have fitted.
  while (!DelayOfMs(ticks, delay)) {
    Store(picture, rect, {kMaxDelayNum, 1000});
    ticks -= kMaxDelayNum;
    rect = {0, 0, 1, 1};
  }
  Store(picture, rect, delay);
}

// Indices are handed out in order and never renumbered, so frames deflated earlier stay valid as
// the palette grows. On false, `lines` is only partly filled and Store replaces it.
bool ApngWriter::Indexed(const Picture& picture, const ImageRect& rect, ScanLines& lines) {
  lines = {rect.width, rect.height, 1, {}};
  lines.bytes.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
  // No packed colour has this value, so the first pixel always goes through the lookup.
  std::uint32_t last = 0xFFFFFFFFu;
  std::uint8_t last_index = 0;
  std::size_t i = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * Picture::kWidth + rect.x) * 3;
    for (int x = 0; x < rect.width; ++x, p += 3) {
      const std::uint32_t c = Packed(p);
      // Within a run of one colour the index is reused without a hash lookup.
      if (c != last) {
        auto it = index_of_.find(c);
        if (it == index_of_.end()) {
          // A 257th colour would need index 256, which a byte cannot hold.
          if (palette_.size() == kMaxPaletteColours) return false;
          it = index_of_.emplace(c, static_cast<std::uint8_t>(palette_.size())).first;
          palette_.push_back({p[0], p[1], p[2]});
        }
        last = c;
        last_index = it->second;
      }
      lines.bytes[i++] = last_index;
    }
  }
  return true;
}

void ApngWriter::Store(const Picture& picture, const ImageRect& rect, Delay delay) {
  if (!error_.empty()) return;
  ScanLines lines;
  // When the palette overflows, the switch sets rgb_, and the next line then builds this same
  // frame again as RGB.
  if (!rgb_ && !Indexed(picture, rect, lines)) SwitchToRgb();
  if (rgb_) lines = RgbLines(picture, rect);
  StoredFrame frame{rect, delay, {}};
  std::string why;
  if (!DeflateScanLines(lines, kDeflateLevel, frame.deflated, why)) return Fail(why);
  frames_.push_back(std::move(frame));
}

// Each stored frame is inflated to its indices, looked up in the palette and deflated again in
// place; rectangles and delays stay as they are.
void ApngWriter::SwitchToRgb() {
  rgb_ = true;
  for (StoredFrame& frame : frames_) {
    ScanLines indexed{frame.rect.width, frame.rect.height, 1, {}};
    std::string why;
    if (!InflateScanLines(frame.deflated, indexed, why)) return Fail(why);
    ScanLines rgb{frame.rect.width, frame.rect.height, 3, {}};
    rgb.bytes.reserve(indexed.bytes.size() * 3);
    for (std::uint8_t index : indexed.bytes) {
      const Rgb8 c = palette_[index];
      rgb.bytes.insert(rgb.bytes.end(), {c.r, c.g, c.b});
    }
    if (!DeflateScanLines(rgb, kDeflateLevel, frame.deflated, why)) return Fail(why);
  }
  // Cleared only now, since the loop above needs the palette for every stored frame.
  palette_.clear();
  index_of_.clear();
}

// `type` is four letters and the terminating null; only the letters are written.
void ApngWriter::WriteChunk(const char (&type)[5], const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> head;
  Put32(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  // The CRC covers the type and the data, not the length.
  uLong crc = crc32(0L, head.data() + 4, 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));  // (null data restarts it)
  std::vector<std::uint8_t> tail;
  Put32(tail, static_cast<std::uint32_t>(crc));
  file_->Write(head.data(), head.size());
  file_->Write(data.data(), data.size());
  file_->Write(tail.data(), tail.size());
}

bool ApngWriter::Finish(std::uint64_t end_ns) {
  // The pacer may still hold the last picture, whose length is known only from `end_ns`.
  if (const auto frame = pacer_.Finish(end_ns)) AddFrame(*frame->picture, frame->ticks);
  if (error_.empty() && frames_.empty()) Fail("the show showed nothing");
  if (!error_.empty()) return false;

  file_->Write(kPngSignature, sizeof kPngSignature);
  std::vector<std::uint8_t> data;
  Put32(data, Picture::kWidth);
  Put32(data, Picture::kHeight);
  // 8 bits a sample; deflate, adaptive filtering, no interlace.
  data.insert(data.end(), {8, rgb_ ? kColourTypeRgb : kColourTypePalette, 0, 0, 0});
  WriteChunk("IHDR", data);
  data.clear();
  // acTL comes ahead of the frames and states their number, one more reason to hold them all back
  // until here.
  Put32(data, static_cast<std::uint32_t>(frames_.size()));
  Put32(data, kPlayOnce);
  WriteChunk("acTL", data);
  if (!rgb_) {
    data.clear();
    for (const Rgb8& c : palette_) data.insert(data.end(), {c.r, c.g, c.b});
    WriteChunk("PLTE", data);
  }
  // fcTL and fdAT share one run of sequence numbers; the first frame's
  // pixels are the image's own IDAT, which has none.
  std::uint32_t sequence = 0;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    StoredFrame& frame = frames_[i];
    data.clear();
    // Three frames are numbered fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    Put32(data, sequence++);
    Put32(data, static_cast<std::uint32_t>(frame.rect.width));
    Put32(data, static_cast<std::uint32_t>(frame.rect.height));
    Put32(data, static_cast<std::uint32_t>(frame.rect.x));
    Put32(data, static_cast<std::uint32_t>(frame.rect.y));
    Put16(data, frame.delay.num);
    Put16(data, frame.delay.den);
    data.insert(data.end(), {kDisposeNone, kBlendSource});
    WriteChunk("fcTL", data);
    if (i == 0) {
      WriteChunk("IDAT", frame.deflated);
    } else {
      data.clear();
      // An fdAT is its sequence number followed by the same kind of zlib stream an IDAT holds.
      Put32(data, sequence++);
      data.insert(data.end(), frame.deflated.begin(), frame.deflated.end());
      WriteChunk("fdAT", data);
    }
    std::vector<std::uint8_t>().swap(frame.deflated);  // written: let it go
  }
  WriteChunk("IEND", {});
  if (!file_->Commit()) {
    error_ = file_->error();
    return false;
  }
  return true;
}

}  // namespace vif
