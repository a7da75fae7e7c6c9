// A PNG's scan lines as a zlib stream (RFC 1950, deflate inside, RFC 1951),
// made for the show's pictures: the only strings it looks for are a run of
// one byte (a flat colour) and the same bytes one line up (a glyph row
// that goes on, a scaled-up line), which are nearly all a text screen's
// repeats, and a line that repeats the line above is one copy, never
// looked at. One block, its Huffman codes made for its symbols. It does in
// a few passes over the bytes what a general compressor's hashing of every
// position takes several times longer for, and packs these pictures about
// as small as zlib's quick level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vif {

// Appends the zlib stream of `rows` lines of `line_bytes` bytes each, one
// after another at `lines`; `repeats[y]` is nonzero where line y is the
// same as line y - 1.
void AppendScanlineZlib(const std::uint8_t* lines, std::size_t line_bytes, std::size_t rows,
                        const std::uint8_t* repeats, std::string& out);

}  // namespace vif
