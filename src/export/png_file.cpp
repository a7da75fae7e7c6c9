#include "export/png_file.h"

#include <cstdint>
#include <vector>

#include "encode/png_still.h"
#include "export/output_file.h"

namespace vif {

bool WritePng(const Picture& picture, const std::string& path, std::string& error) {
  std::vector<std::uint8_t> png;
  if (!EncodePng(picture, png, error)) return false;
  auto file = OutputFile::Create(path, error);
  if (!file) return false;
  file->Write(png.data(), png.size());
  if (file->Commit()) return true;
  error = file->error();
  return false;
}

}  // namespace vif
