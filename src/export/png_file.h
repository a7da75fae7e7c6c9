// A PNG still as a file: the export's --at still and the window's picture key.
#pragma once

#include <string>

#include "render/picture.h"

namespace vif {

// Writes `picture` to `path`, whole or not at all (see output_file.h).
bool WritePng(const Picture& picture, const std::string& path, std::string& error);

}  // namespace vif
