#include "encode/png_still.h"
#include "export/png_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config.h"
#include "png_read.h"

namespace vif::test {
namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed after it.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string name = testing::TempDir() + "vif-png-XXXXXX";
    path = mkdtemp(name.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
  }
};

Picture Stripes(int colours) {
  Picture p;
  for (int y = 0; y < Picture::kHeight; ++y)
    for (int x = 0; x < Picture::kWidth; ++x) {
      const int i = (x / 3 + y) % colours;
      p.set(x, y, Rgb8{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i >> 2), static_cast<std::uint8_t>(255 - i)});
    }
  return p;
}

class PngWriter : public testing::Test {
 protected:
  void SetUp() override {
#if !VIF_HAVE_PNG
    GTEST_SKIP() << "no libpng in this build";
#endif
  }
  ScratchDir dir;
};

TEST_F(PngWriter, PicturesDecodeToTheirOwnPixelsWithOrWithoutAPalette) {
  // 2 and 16 colours take a palette of 1 and 4 bits; 256 a full palette; 1000 RGB.
  for (const int colours : {2, 16, 256, 1000}) {
    SCOPED_TRACE(colours);
    const Picture picture = Stripes(colours);
    const std::string path = (dir.path / "still.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(picture, path, error)) << error;
    Picture back;
    ASSERT_TRUE(ReadPng(path, back, error)) << error;
    EXPECT_TRUE(back == picture);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"still.png"});
  }
}

TEST_F(PngWriter, ANameItCannotWriteFailsWithOneLineAndLeavesNothing) {
  // What OutputFile does with a full disk or a taken name is its own test's.
  std::string error;
  const std::string missing_dir = (dir.path / "no such dir" / "still.png").string();
  EXPECT_FALSE(WritePng(Stripes(2), missing_dir, error));
  EXPECT_EQ(error, "cannot write " + missing_dir + ": No such file or directory");
  EXPECT_TRUE(dir.Names().empty());
}

#if !VIF_HAVE_PNG
TEST(PngWriterMissing, ABuildWithoutLibpngSaysSoAndWritesNothing) {
  std::string error;
  EXPECT_FALSE(WritePng(Picture{}, testing::TempDir() + "vif-never.png", error));
  EXPECT_NE(error.find("libpng"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(testing::TempDir() + "vif-never.png"));
}
#endif

}  // namespace
}  // namespace vif::test
