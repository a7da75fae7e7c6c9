#include "export/apng_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "encode/png_chunks.h"
#include "render/image_rect.h"

namespace vif {

namespace {

constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kColourTypePalette = 3;
constexpr std::uint32_t kPlayOnce = 1;  // acTL's num_plays (0 would loop for ever)
constexpr std::uint8_t kClear = 0;      // the transparent index, where there is one
constexpr ImageRect kOnePixel{0, 0, 1, 1};
constexpr std::size_t kRowBytes = static_cast<std::size_t>(Picture::kWidth) * 3;

// One key per colour, 0xRRGGBB: {255, 128, 0} gives 0xFF8000. The top byte stays zero, which
// Indexed relies on.
std::uint32_t Packed(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

const std::uint8_t* PixelAt(const Picture& picture, int x, int y) {
  return picture.rgb.data() + (static_cast<std::size_t>(y) * Picture::kWidth + static_cast<std::size_t>(x)) * 3;
}

std::size_t Area(const ImageRect& r) { return static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height); }

// `rect` of `from` copied into `to`.
void CopyRect(const Picture& from, const ImageRect& rect, Picture& to) {
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    std::memcpy(to.rgb.data() + (static_cast<std::size_t>(y) * Picture::kWidth + static_cast<std::size_t>(rect.x)) * 3,
                PixelAt(from, rect.x, y), static_cast<std::size_t>(rect.width) * 3);
}

// The smallest rectangle holding every pixel that differs between `a` and
// `b`, looked for only in the lines `within` covers (the pictures are the
// same elsewhere); one pixel if none does.
ImageRect ChangedWithin(const Picture& a, const Picture& b, const ImageRect& within) {
  const std::size_t skip = static_cast<std::size_t>(within.y) * kRowBytes;
  const std::vector<ImageRect> rects =
      ChangedRects(a.rgb.data() + skip, b.rgb.data() + skip, Picture::kWidth, within.height, within.height);
  if (rects.empty()) return kOnePixel;
  ImageRect r = rects.front();
  r.y += within.y;
  return r;
}

bool Meet(const ImageRect& a, const ImageRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

ImageRect Union(const ImageRect& a, const ImageRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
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
  // Longer than one delay holds: frames that change nothing carry the rest.
  Delay delay;
  while (!DelayOfMs(ticks, delay)) {
    Store(picture, {kMaxDelayNum, 1000});
    ticks -= kMaxDelayNum;
  }
  Store(picture, delay);
}

bool ApngWriter::Lines(const Picture& picture, const Picture& under, const ImageRect& rect, std::vector<std::uint8_t>& source,
                       std::vector<std::uint8_t>* over) {
  const std::size_t width = static_cast<std::size_t>(rect.width);
  if (colours_ == Colours::kRgb) {
    lines_.width = rect.width;
    lines_.height = rect.height;
    lines_.bytes_per_pixel = 3;
    lines_.bytes.resize(Area(rect) * 3);
    for (int y = 0; y < rect.height; ++y)
      std::memcpy(lines_.bytes.data() + static_cast<std::size_t>(y) * width * 3, PixelAt(picture, rect.x, rect.y + y), width * 3);
    FilterScanLinesAdaptive(lines_, source);
    return true;
  }
  // Unfiltered: each line its filter byte (0, "none") and its indices.
  const std::size_t first = colours_ == Colours::kPaletteAndClear ? 1 : 0;  // the first opaque colour's index
  const std::size_t size = (width + 1) * static_cast<std::size_t>(rect.height);
  source.resize(size);
  if (over != nullptr) over->resize(size);
  std::uint8_t* to = source.data();
  std::uint8_t* clear = over != nullptr ? over->data() : nullptr;
  std::uint32_t last = 0xFFFFFFFFu;  // no colour
  std::uint8_t last_index = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    *to++ = static_cast<std::uint8_t>(PngFilter::kNone);
    if (clear != nullptr) *clear++ = static_cast<std::uint8_t>(PngFilter::kNone);
    const std::uint8_t* p = PixelAt(picture, rect.x, y);
    const std::uint8_t* q = PixelAt(under, rect.x, y);
    for (std::size_t x = 0; x < width; ++x, p += 3, q += 3) {
      const std::uint32_t c = Packed(p);
      if (c != last) {
        // The colour with a bit above its 24 set, so that no key is 0.
        const std::uint32_t key = c | 0x80000000u;
        std::size_t slot = (c * 2654435761u) >> 22 & (kIndexSlots - 1);
        while (index_keys_[slot] != key && index_keys_[slot] != 0) slot = (slot + 1) & (kIndexSlots - 1);
        if (index_keys_[slot] == 0) {
          if (palette_.size() + first == kMaxPaletteColours) return false;
          index_keys_[slot] = key;
          index_values_[slot] = static_cast<std::uint8_t>(palette_.size() + first);
          palette_.push_back({p[0], p[1], p[2]});
        }
        last = c;
        last_index = index_values_[slot];
      }
      *to++ = last_index;
      if (clear != nullptr) *clear++ = c == Packed(q) ? kClear : last_index;
    }
  }
  return true;
}

void ApngWriter::Store(const Picture& picture, Delay delay) {
  if (!error_.empty()) return;
  // The ways to store it: over the canvas the last frame leaves, or (never
  // after the first frame, whose "previous" is the transparent canvas) over
  // the one it was drawn over, where that takes fewer pixels (it is the same
  // as the one shown but for the last frame's rectangle); each of its pixels
  // as it is, or only those that change. The first frame is drawn over
  // nothing and so whole, as it is.
  std::array<Choice, kChoices> choices{};
  std::size_t count = 0;
  const bool clear = colours_ == Colours::kPaletteAndClear;
  ImageRect changed = kWholePicture;
  auto add = [&](DisposeOp dispose_before, const Picture& under, const ImageRect& rect, bool over) {
    if (!Lines(picture, under, rect, candidates_[count], over ? &candidates_[count + 1] : nullptr)) return false;
    choices[count++] = {dispose_before, kBlendSource, rect};
    if (over) choices[count++] = {dispose_before, kBlendOver, rect};
    return true;
  };
  bool fit = true;
  if (frames_.empty()) {
    fit = add(kDisposeNone, shown_, kWholePicture, false);
  } else {
    changed = ChangedRect(shown_, picture);
    if (changed.empty()) changed = kOnePixel;  // still a rectangle, to carry the delay
    fit = add(kDisposeNone, shown_, changed, clear);
    // (Where the last frame's rectangle and this change do not meet, that
    // canvas differs from this picture in both.)
    if (fit && frames_.size() >= 2 && Meet(changed, frames_.back().rect)) {
      const ImageRect back = ChangedWithin(under_last_, picture, Union(changed, frames_.back().rect));
      if (Area(back) < Area(changed)) fit = add(kDisposePrevious, under_last_, back, clear);
    }
  }
  if (!fit) {
    // A colour the palette has no room for: the frames so far again, as
    // an opaque palette or RGB, then this one.
    Repack(colours_ == Colours::kPaletteAndClear ? Colours::kPalette : Colours::kRgb);
    return Store(picture, delay);
  }
  // Ranked by how often a byte of the scan lines differs from the one
  // before it: fewer turns, fewer symbols to pack (of the show's frames it
  // tells the smallest all but a few times, each by a few bytes). The best
  // is packed, and the second where it turns nearly as little.
  std::array<std::size_t, kChoices> turns{};
  std::array<std::size_t, kChoices> order{};
  for (std::size_t k = 0; k < count; ++k) {
    const std::vector<std::uint8_t>& lines = candidates_[k];
    std::size_t n = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) n += lines[i] != lines[i - 1];
    turns[k] = n;
    order[k] = k;
  }
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
            [&](std::size_t a, std::size_t b) { return turns[a] != turns[b] ? turns[a] < turns[b] : a < b; });
  auto pack = [&](std::size_t k, std::vector<std::uint8_t>& into) {
    const std::vector<std::uint8_t>& lines = candidates_[k];
    deflater_.Deflate(lines.data(), lines.size(), lines.size() / static_cast<std::size_t>(choices[k].rect.height), into);
  };
  std::size_t best = order[0];
  pack(best, best_);
  if (count > 1 && turns[order[1]] * kNearlyAsGood <= turns[best] * (kNearlyAsGood + 1)) {
    pack(order[1], packed_);
    if (packed_.size() < best_.size()) {
      std::swap(best_, packed_);
      best = order[1];
    }
  }
  const Choice& chosen = choices[best];
  if (!frames_.empty()) {
    StoredFrame& last = frames_.back();
    last.dispose = chosen.dispose_before;
    // What the next frame may go back to: the canvas this one is drawn over.
    if (last.dispose == kDisposeNone) CopyRect(shown_, last.rect, under_last_);
  }
  CopyRect(picture, changed, shown_);
  StoredFrame frame{chosen.rect, delay, kDisposeNone, chosen.blend, {}};
  frame.deflated.assign(best_.begin(), best_.end());
  frames_.push_back(std::move(frame));
}

void ApngWriter::Repack(Colours to) {
  std::vector<StoredFrame> stored = std::move(frames_);
  const std::vector<Rgb8> palette = std::move(palette_);
  const Colours from = colours_;
  frames_.clear();
  palette_.clear();
  index_keys_.fill(0);
  colours_ = to;
  const std::size_t first = from == Colours::kPaletteAndClear ? 1 : 0;
  const int bpp = from == Colours::kRgb ? 3 : 1;
  // The canvas as a viewer draws it, and what a dispose "previous" goes back to.
  Picture canvas, saved;
  for (StoredFrame& frame : stored) {
    ScanLines lines{frame.rect.width, frame.rect.height, bpp, {}};
    std::string why;
    if (!InflateScanLines(frame.deflated, lines, why)) return Fail(why);
    std::vector<std::uint8_t>().swap(frame.deflated);
    if (frame.dispose == kDisposePrevious) saved = canvas;
    const std::uint8_t* in = lines.bytes.data();
    for (int y = frame.rect.y; y < frame.rect.y + frame.rect.height; ++y)
      for (int x = frame.rect.x; x < frame.rect.x + frame.rect.width; ++x, in += bpp) {
        if (bpp == 3) {
          canvas.set(x, y, {in[0], in[1], in[2]});
        } else if (!(first == 1 && *in == kClear)) {  // transparent: the canvas shows through
          canvas.set(x, y, palette[*in - first]);
        }
      }
    Store(canvas, frame.delay);
    if (!error_.empty()) return;
    if (frame.dispose == kDisposePrevious) canvas = saved;
  }
}

bool ApngWriter::Finish(std::uint64_t end_ns) {
  if (const auto frame = pacer_.Finish(end_ns)) AddFrame(*frame->picture, frame->ticks);
  if (error_.empty() && frames_.empty()) Fail("the show showed nothing");
  if (!error_.empty()) return false;

  std::string out;
  AppendPngSignature(out);
  std::size_t chunk = BeginPngChunk(out, "IHDR");
  AppendPng32(out, Picture::kWidth);
  AppendPng32(out, Picture::kHeight);
  // 8 bits a sample; deflate, adaptive filtering, no interlace.
  const char format[5] = {8, static_cast<char>(colours_ == Colours::kRgb ? kColourTypeRgb : kColourTypePalette), 0, 0, 0};
  out.append(format, 5);
  EndPngChunk(out, chunk);
  chunk = BeginPngChunk(out, "acTL");
  AppendPng32(out, static_cast<std::uint32_t>(frames_.size()));
  AppendPng32(out, kPlayOnce);
  EndPngChunk(out, chunk);
  if (colours_ != Colours::kRgb) {
    chunk = BeginPngChunk(out, "PLTE");
    if (colours_ == Colours::kPaletteAndClear) out.append(3, '\0');  // the transparent entry's colour: black
    for (const Rgb8& c : palette_) {
      const char rgb[3] = {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      out.append(rgb, 3);
    }
    EndPngChunk(out, chunk);
    // The alpha of the entries from the first: the transparent one's,
    // the others opaque. Only if some frame shows through.
    const bool over = std::any_of(frames_.begin(), frames_.end(), [](const StoredFrame& f) { return f.blend == kBlendOver; });
    if (colours_ == Colours::kPaletteAndClear && over) AppendPngChunk(out, "tRNS", "\0", 1);
  }
  file_->Write(out.data(), out.size());
  // fcTL and fdAT share one run of sequence numbers; the first frame's
  // pixels are the image's own IDAT, which has none.
  std::uint32_t sequence = 0;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    StoredFrame& frame = frames_[i];
    out.clear();
    chunk = BeginPngChunk(out, "fcTL");
    AppendPng32(out, sequence++);
    AppendPng32(out, static_cast<std::uint32_t>(frame.rect.width));
    AppendPng32(out, static_cast<std::uint32_t>(frame.rect.height));
    AppendPng32(out, static_cast<std::uint32_t>(frame.rect.x));
    AppendPng32(out, static_cast<std::uint32_t>(frame.rect.y));
    AppendPng16(out, frame.delay.num);
    AppendPng16(out, frame.delay.den);
    const char ops[2] = {static_cast<char>(frame.dispose), static_cast<char>(frame.blend)};
    out.append(ops, 2);
    EndPngChunk(out, chunk);
    if (i == 0) {
      chunk = BeginPngChunk(out, "IDAT");
    } else {
      chunk = BeginPngChunk(out, "fdAT");
      AppendPng32(out, sequence++);
    }
    out.append(reinterpret_cast<const char*>(frame.deflated.data()), frame.deflated.size());
    EndPngChunk(out, chunk);
    file_->Write(out.data(), out.size());
    std::vector<std::uint8_t>().swap(frame.deflated);  // written: let it go
  }
  out.clear();
  AppendPngChunk(out, "IEND", nullptr, 0);
  file_->Write(out.data(), out.size());
  if (!file_->Commit()) {
    error_ = file_->error();
    return false;
  }
  return true;
}

}  // namespace vif
