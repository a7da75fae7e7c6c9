#include "encode/png_chunks.h"

#include <zlib.h>

namespace vif {

namespace {

constexpr std::size_t kLengthBytes = 4, kTypeBytes = 4;

}  // namespace

void AppendPngSignature(std::string& out) { out.append("\x89PNG\r\n\x1A\n", 8); }

void AppendPng32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}

void AppendPng16(std::string& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(b, 2);
}

std::size_t BeginPngChunk(std::string& out, const char (&type)[5]) {
  const std::size_t begun = out.size();
  AppendPng32(out, 0);  // the length, once the data is in
  out.append(type, kTypeBytes);
  return begun;
}

void EndPngChunk(std::string& out, std::size_t begun) {
  const std::size_t typed = begun + kLengthBytes;
  const auto length = static_cast<std::uint32_t>(out.size() - typed - kTypeBytes);
  for (std::size_t i = 0; i < kLengthBytes; ++i) out[begun + i] = static_cast<char>(length >> (24 - 8 * i));
  // The CRC covers the type and the data, not the length.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + typed), static_cast<uInt>(out.size() - typed));
  AppendPng32(out, static_cast<std::uint32_t>(crc));
}

void AppendPngChunk(std::string& out, const char (&type)[5], const void* data, std::size_t size) {
  const std::size_t begun = BeginPngChunk(out, type);
  if (size > 0) out.append(static_cast<const char*>(data), size);
  EndPngChunk(out, begun);
}

}  // namespace vif
