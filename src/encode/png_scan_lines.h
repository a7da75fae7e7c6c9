// A rectangle of pixels as a PNG image stores it (IDAT, and an APNG frame's
// fdAT): each scan line one filter-type byte and the line's bytes filtered,
// all lines deflated as one zlib stream.
//
// Filters: a palette image's lines go unfiltered (an index is no quantity to
// take differences of, so filters only cost time there); an RGB image's
// lines each take the filter whose output has the smallest sum of absolute
// values, the usual guess at what deflates best.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vif {

enum class PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct ScanLines {
  int width = 0, height = 0;
  int bytes_per_pixel = 1;         // 1: palette indices, 3: RGB
  std::vector<std::uint8_t> bytes;  // height lines of width * bytes_per_pixel, top first
};

// Filters and deflates `lines` into `out` (replacing it), at zlib's `level`.
bool DeflateScanLines(const ScanLines& lines, int level, std::vector<std::uint8_t>& out, std::string& error);

// Inflates and unfilters what DeflateScanLines (or any PNG encoder) made
// of a width x height rectangle. False, with `error`, on data that is not that.
bool InflateScanLines(const std::vector<std::uint8_t>& deflated, ScanLines& lines, std::string& error);

}  // namespace vif
