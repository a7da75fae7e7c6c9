#include "export/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vif::test {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public testing::Test {
 protected:
  WholeFileTest() {
    std::string name = testing::TempDir() + "vif-whole-XXXXXX";
    dir = mkdtemp(name.data());
  }
  ~WholeFileTest() override { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  static std::string Text(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir;
};

TEST_F(WholeFileTest, TheNameShowsOnlyTheWholeFileAndNothingUntilThen) {
  const fs::path path = dir / "out.bin";
  { std::ofstream(path) << "old"; }
  std::string error;
  {
    WholeFile f;
    ASSERT_TRUE(f.Open(path.string(), error)) << error;
    ASSERT_TRUE(f.Write("new ", 4, error)) << error;
    EXPECT_EQ(Text(path), "old");  // the old file until the commit
    EXPECT_EQ(Names().size(), 2u);
    ASSERT_TRUE(f.Write("file", 4, error)) << error;
    ASSERT_TRUE(f.Commit(error)) << error;
  }
  EXPECT_EQ(Text(path), "new file");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
  // It gets the mode of any new file, not the temporary's private one.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));

  // Given up before the commit (the writer failed): nothing changes.
  {
    WholeFile f;
    ASSERT_TRUE(f.Open(path.string(), error)) << error;
    ASSERT_TRUE(f.Write("half", 4, error)) << error;
  }
  EXPECT_EQ(Text(path), "new file");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(WholeFileTest, ANameItCannotTakeFailsWithOneLineAndLeavesNothing) {
  std::string error;
  WholeFile missing;
  const std::string in_missing_dir = (dir / "no such dir" / "out.bin").string();
  EXPECT_FALSE(missing.Open(in_missing_dir, error));
  EXPECT_EQ(error, "cannot write " + in_missing_dir + ": No such file or directory");

  // A directory in the file's place: the temporary is made, the rename fails.
  fs::create_directory(dir / "taken");
  WholeFile taken;
  ASSERT_TRUE(taken.Open((dir / "taken").string(), error)) << error;
  ASSERT_TRUE(taken.Write("x", 1, error)) << error;
  EXPECT_FALSE(taken.Commit(error));
  EXPECT_EQ(error, "cannot write " + (dir / "taken").string() + ": Is a directory");
  EXPECT_EQ(Names(), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
}

TEST_F(WholeFileTest, AFullDiskLeavesTheOldFileAsItWasAndNoPartOfTheNewOne) {
  const fs::path path = dir / "out.bin";
  { std::ofstream(path) << "old"; }

  // The file-size limit stands in for a full disk: writes past it fail as
  // they would with no space left. The process's limit is put back after.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool ok;
  {
    WholeFile f;
    const std::vector<char> data(5000, 'x');
    ok = f.Open(path.string(), error) && f.Write(data.data(), data.size(), error) && f.Commit(error);
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error.rfind("cannot write " + path.string() + ": ", 0), 0u) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
  EXPECT_EQ(Text(path), "old");
}

}  // namespace
}  // namespace vif::test
