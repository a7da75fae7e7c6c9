// PNG's container: the signature, then chunks, each its data's length (4
// bytes, big-endian), its type (4 letters), the data, and a CRC-32 of the
// type and the data. Written in place at the end of a string: a chunk is
// begun, its data appended to the string as it is made (no copy of it
// through a buffer of its own), and ended, which puts in the length and
// the CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vif {

void AppendPngSignature(std::string& out);

// Starts a chunk of `type` at the end of `out`; gives where it starts, for
// EndPngChunk, once its data follows it in `out`.
std::size_t BeginPngChunk(std::string& out, const char (&type)[5]);
void EndPngChunk(std::string& out, std::size_t begun);

// A whole chunk of `size` bytes of data.
void AppendPngChunk(std::string& out, const char (&type)[5], const void* data, std::size_t size);

// Big-endian numbers, as the chunks' data has them.
void AppendPng32(std::string& out, std::uint32_t v);
void AppendPng16(std::string& out, std::uint16_t v);

}  // namespace vif
