// A PNG's scan lines as a zlib stream (RFC 1950, deflate inside, RFC 1951),
// made for the show's pictures. It looks first for what nearly all of a
// text screen's repeats are, a run of one byte (a flat colour) and the same
// bytes one line up (a glyph row that goes on, a scaled-up line), and a
// line that repeats the line above is one copy, never looked at; only
// where those give little does it ask a small hash where the next bytes
// were last (a block character's pattern a few lines up, a glyph a few
// cells back). One block, in its own Huffman codes or deflate's fixed ones,
// whichever is shorter (deflate_blocks.h writes it). It takes a fraction
// of the time zlib's quick level spends hashing every byte, and packs the
// show's pictures about as small.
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
