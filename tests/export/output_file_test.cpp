#include "export/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The permission bits of `path` (through a link, of what it points at).
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Sets the process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
  auto file = OutputFile::Create(path, error);
  if (!file) return false;
  file->Write(bytes.data(), bytes.size());
  if (file->Commit()) return true;
  error = file->error();
  return false;
}

TEST(OutputFile, KeepsTheModeOfTheFileItReplacesAndGivesANewFileTheUmasksDefault) {
  const struct {
    int existing;  // -1: no file there yet
    mode_t mask;
    mode_t expected;
  } cases[] = {
      {0600, 022, 0600},   // a private file stays private
      {0640, 077, 0640},
      {0755, 022, 0755},
      {04755, 022, 0755},  // never a set-user-ID picture
      {-1, 022, 0644},
      {-1, 077, 0600},
      {-1, 002, 0664},
  };
  for (const auto& c : cases) {
    test::ExportDirectory dir;
    const std::string path = dir.File("show.gif");
    if (c.existing >= 0) {
      std::ofstream(path) << "old";
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    ScopedUmask mask(c.mask);
    std::string error;
    ASSERT_TRUE(WriteWhole(path, "new", error)) << error;
    EXPECT_EQ(ModeOf(path), c.expected) << std::oct << c.existing << " umask " << c.mask;
    EXPECT_EQ(Contents(path), "new");
  }
  // Through a symbolic link: the file it points at keeps its mode.
  test::ExportDirectory dir;
  std::ofstream(dir.File("private.png")) << "old";
  ASSERT_EQ(chmod(dir.File("private.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink("private.png", dir.File("link.png").c_str()), 0);
  std::string error;
  ASSERT_TRUE(WriteWhole(dir.File("link.png"), "new", error)) << error;
  EXPECT_EQ(ModeOf(dir.File("private.png")), 0600u);
  EXPECT_EQ(Contents(dir.File("private.png")), "new");
}

TEST(OutputFile, ANameOfAnyLengthTheFileSystemTakesCanBeWritten) {
  // The hidden temporary name beside the file is longer than the name; it
  // must still be a name the file system takes, and its cut must not split
  // a character.
  // 255 bytes, the longest a name can be, whose cut falls inside a
  // three-byte character.
  std::string euros = "ab";
  for (int i = 0; i < 83; ++i) euros += "\xE2\x82\xAC";
  euros += ".png";
  ASSERT_EQ(euros.size(), 255u);
  const std::vector<std::string> names = {
      "a.png", std::string(243, 'n') + ".gif", std::string(244, 'n') + ".gif", std::string(251, 'n') + ".png",
      std::string(250, 'n') + ".apng", euros,
  };
  for (const std::string& name : names) {
    test::ExportDirectory dir;
    std::string error;
    auto file = OutputFile::Create(dir.File(name), error);
    ASSERT_TRUE(file) << name.size() << " bytes: " << error;
    const auto pending = dir.Entries();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0][0], '.') << pending[0];  // hidden
    EXPECT_LE(pending[0].size(), 255u);
    const std::size_t shown = std::min<std::size_t>(10, name.size());
    EXPECT_EQ(pending[0].substr(1, shown), name.substr(0, shown));  // beside its file, and named after it
    // What it keeps of the name ends where a character does.
    const std::size_t kept = pending[0].size() - 8;  // less "." and ".XXXXXX"
    EXPECT_EQ(pending[0].substr(1, kept), name.substr(0, kept));
    if (kept < name.size()) {
      EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80u) << "a character cut";
    }
    file->Write("x", 1);
    ASSERT_TRUE(file->Commit()) << name.size() << " bytes: " << file->error();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
  }
  // One byte more is no name at all: one line, and nothing left behind.
  test::ExportDirectory dir;
  std::string error;
  EXPECT_FALSE(OutputFile::Create(dir.File(std::string(256, 'n')), error));
  EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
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
