#include "export/png_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
    // mkdtemp fills in the X's in the buffer it is given, hence a string that can be written to.
    path = mkdtemp(name.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
  // The names come in no set order, which does for directories expected to hold one file or none.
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
      // Before the remainder i reaches at most 239 + 399 = 638, so Stripes(1000) paints 639
      // colours, still too many for a palette of 256.
      const int i = (x / 3 + y) % colours;
      // Blue alone tells 256 neighbouring values of i apart; green, which steps every 4, separates
      // those further apart, such as 0 and 256.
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
    // The same name is written on each pass, so this also shows that replacing a file leaves no
    // temporary one beside it.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"still.png"});
  }
}

TEST_F(PngWriter, ANameItCannotWriteFailsWithOneLineAndLeavesNothing) {
  std::string error;
  const std::string missing_dir = (dir.path / "no such dir" / "still.png").string();
  EXPECT_FALSE(WritePng(Stripes(2), missing_dir, error));
  EXPECT_NE(error.find(missing_dir), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // A directory in the file's place: the temporary file is made, the rename fails.
  fs::create_directory(dir.path / "taken.png");
  error.clear();
  EXPECT_FALSE(WritePng(Stripes(2), (dir.path / "taken.png").string(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken.png"});
  EXPECT_TRUE(fs::is_directory(dir.path / "taken.png"));
}

TEST_F(PngWriter, AFullDiskLeavesTheOldFileAsItWasAndNoPartOfTheNewOne) {
  const fs::path path = dir.path / "still.png";
  { std::ofstream(path) << "the old still"; }

  // The file-size limit stands in for a full disk: writes past it fail as
  // they would with no space left. The process limit is put back after.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = WritePng(Stripes(1000), path.string(), error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"still.png"});
  std::ifstream in(path);
  std::string old_text;
  std::getline(in, old_text);
  EXPECT_EQ(old_text, "the old still");
}

}  // namespace
}  // namespace vif::test
