#include "export/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export_files.h"

namespace vif {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `body` in a child process and gives its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(OutputFile, TheFileAppearsOnlyOnCommitAndWhole) {
  test::ExportDirectory dir;
  std::string error;
  auto file = OutputFile::Create(dir.File("shot.png"), error);
  ASSERT_TRUE(file) << error;
  const std::string bytes(200'000, 'x');  // more than the buffer holds
  ASSERT_TRUE(file->Write(bytes.data(), bytes.size()));
  const auto pending = dir.Entries();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].rfind(".shot.png.", 0), 0u) << pending[0];  // hidden, beside the target
  ASSERT_TRUE(file->Commit()) << file->error();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"shot.png"});
  EXPECT_EQ(Contents(dir.File("shot.png")), bytes);

  auto dropped = OutputFile::Create(dir.File("dropped.gif"), error);
  ASSERT_TRUE(dropped);
  dropped->Write("GIF", 3);
  dropped.reset();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"shot.png"});
}

TEST(OutputFile, RefusesWhatItCannotReplaceWithAFileBeforeWritingAnything) {
  test::ExportDirectory dir;
  const struct {
    std::string path;
    std::string said;
  } cases[] = {
      {dir.path(), "not a regular file"},
      {dir.path() + "/", "names a directory"},
      {"/dev/null", "not a regular file"},
      {dir.File("no/such/dir.gif"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(OutputFile::Create(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(OutputFile, AFullDiskFailsTheCommitAndLeavesTheOldFileAsItWas) {
  // A file-size limit stands for the disk filling up, in a child so the
  // limit goes with it.
  test::ExportDirectory dir;
  { std::ofstream(dir.File("show.mp4")) << "old"; }
  const int status = InChild([&] {
    rlimit small{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    auto file = OutputFile::Create(dir.File("show.mp4"), error);
    if (!file) return 10;
    const std::string bytes(300'000, 'v');
    file->Write(bytes.data(), bytes.size());
    if (file->Commit()) return 11;
    return file->error().find("File too large") != std::string::npos ? 0 : 12;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"show.mp4"});
  std::stringstream old;
  old << std::ifstream(dir.File("show.mp4")).rdbuf();
  EXPECT_EQ(old.str(), "old");
}

TEST(OutputFile, ASignalThatEndsTheProcessTakesTheTemporaryFileWithIt) {
  test::ExportDirectory dir;
  const int status = InChild([&] {
    std::string error;
    auto file = OutputFile::Create(dir.File("show.gif"), error);
    if (!file) return 10;
    file->Write("GIF89a", 6);
    raise(SIGTERM);
    return 11;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);  // still ended by its signal, as a shell expects
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace vif
