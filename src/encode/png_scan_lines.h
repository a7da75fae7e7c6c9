// A rectangle of pixels as a PNG image stores it (IDAT, and an APNG frame's
// fdAT): each scan line one filter-type byte and the line's bytes filtered,
// all lines deflated as one zlib stream.
//
// The deflater is made for an animation's frames, which are written once
// and kept: it spends its time on fewer bytes rather than on speed. Its
// copies are chosen by cost over the whole rectangle (a cheapest path
// through the bytes, each step a byte or a copy, priced in the bits the
// codes of a first path give it), not one at a time as zlib's are: a
// picture of few colours takes a couple of bits a byte as it is, so a
// short copy from far back often costs more than the bytes it stands for.
// And it remembers the last few rectangles it packed, up to a renaming of
// their byte values: a frame of a palette fade is the frame before with
// one index put for another, and every copy of the one is as good in the
// other, so only the codes are made anew. A rectangle is looked at quickly
// the first time (most come once) and harder when it comes again (a fade
// brings it back frame after frame). The show's frames come out nearly a
// fifth smaller than from zlib's default level, in three quarters of its
// time, and a twentieth smaller than from zlib's best, in a thirteenth. One
// block, in its own codes, the fixed codes or stored, whichever is shortest
// (deflate_blocks.h writes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vif {

enum class PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct ScanLines {
  int width = 0, height = 0;
  int bytes_per_pixel = 1;         // 1: palette indices, 3: RGB
  std::vector<std::uint8_t> bytes;  // height lines of width * bytes_per_pixel, top first
};

// Each line with its filter-type byte, filtered, into `filtered` (replacing
// it): every line with `filter`, or with `adaptive` each the filter whose
// output has the smallest sum of absolute values (the usual guess at what
// deflates best, for RGB; an index is no quantity to take differences of).
void FilterScanLines(const ScanLines& lines, PngFilter filter, std::vector<std::uint8_t>& filtered);
void FilterScanLinesAdaptive(const ScanLines& lines, std::vector<std::uint8_t>& filtered);

class PngDeflater {
 public:
  PngDeflater();
  ~PngDeflater();
  PngDeflater(const PngDeflater&) = delete;
  PngDeflater& operator=(const PngDeflater&) = delete;

  // The zlib stream of `size` bytes of filtered scan lines, `line_bytes`
  // each (their filter bytes included), into `out` (replacing it).
  void Deflate(const std::uint8_t* filtered, std::size_t size, std::size_t line_bytes, std::vector<std::uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Inflates and unfilters what PngDeflater (or any PNG encoder) made of a
// width x height rectangle. False, with `error`, on data that is not that.
bool InflateScanLines(const std::vector<std::uint8_t>& deflated, ScanLines& lines, std::string& error);

}  // namespace vif
