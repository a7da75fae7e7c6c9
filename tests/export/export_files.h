// A private directory for a test's exports, and what is left in it.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/picture.h"

namespace vif::test {

class ExportDirectory {
 public:
  ExportDirectory() {
    std::string pattern = testing::TempDir() + "vif_export_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ExportDirectory() {
    for (const auto& name : Entries()) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  ExportDirectory(const ExportDirectory&) = delete;
  ExportDirectory& operator=(const ExportDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Every name in the directory, hidden temporary files included, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// The colours the export tests paint with.
constexpr Rgb8 kBlack{0, 0, 0};
constexpr Rgb8 kWhite{255, 255, 255};
constexpr Rgb8 kGrey{170, 170, 170};     // the VGA's light grey
constexpr Rgb8 kHalfGrey{61, 61, 61};    // not one of the sixteen: a step of a fade

// A picture of one colour, with optional blocks of another.
inline Picture Filled(Rgb8 colour) {
  Picture p;
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x) p.set(x, y, colour);
  return p;
}
inline Picture WithBlock(Picture p, int x0, int y0, int width, int height, Rgb8 colour) {
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) p.set(x, y, colour);
  return p;
}

}  // namespace vif::test
