// What make install puts on a system, as a user meets it: the files and
// where they go, the man page as man shows it, the completion as bash
// gives it, the desktop entry and its icons. The install rules run from
// this build into a scratch DESTDIR; the Debian package is laid out by the
// same rules (scripts/check-deb.sh compares the two).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"

#if VIF_HAVE_PNG
#include <png.h>
#endif

namespace vif::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int status = -1;
  std::string out;  // stdout and stderr, as given
};

Ran RunShell(const std::string& command) {
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ran;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) ran.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

bool Have(const std::string& program) { return RunShell("command -v " + program + " >/dev/null 2>&1").status == 0; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The long options a text names, such as "--export".
std::set<std::string> OptionsIn(const std::string& text) {
  static const std::regex option("--[a-z][a-z-]*");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// One install into a scratch DESTDIR for every test here.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/vif-install-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    destdir_ = dir;
    installed_ = RunShell("DESTDIR=" + Quoted(destdir_) + " " + Quoted(VIF_CMAKE) + " --install " + Quoted(VIF_BUILD_DIR) +
                     " --prefix /usr 2>&1");
  }
  static void TearDownTestSuite() { fs::remove_all(destdir_); }
  void SetUp() override { ASSERT_EQ(installed_.status, 0) << installed_.out; }

  static fs::path File(const std::string& relative) { return fs::path(destdir_) / "usr" / relative; }

  static inline std::string destdir_;
  static inline Ran installed_;
};

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

TEST_F(Installed, LaysOutTheProgramItsPagesAndItsIcons) {
  std::set<std::string> expected = {
      "bin/vif-intro",
      "share/man/man1/vif-intro.1",
      "share/bash-completion/completions/vif-intro",
      "share/applications/vif-intro.desktop",
      "share/doc/vif-intro/README.md",
      "share/doc/vif-intro/LICENSE",
  };
  if (VIF_HAVE_PNG) {
    for (int size : kIconSizes) {
      expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vif-intro.png");
    }
  }
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(destdir_)) {
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), fs::path(destdir_) / "usr").string());
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(fs::status(File("bin/vif-intro")).permissions() & fs::perms::others_exec, fs::perms::others_exec);
  EXPECT_NE(ReadFile(File("share/man/man1/vif-intro.1")).find("/usr/share/doc/vif-intro"), std::string::npos)
      << "the man page names where this prefix keeps the README";
}

TEST_F(Installed, ManShowsThePageWithoutAWarning) {
  if (!Have("man")) GTEST_SKIP() << "man (man-db) is not installed";
  const Ran shown = RunShell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + Quoted(File("share/man/man1/vif-intro.1")) +
                        " 2>&1 >/dev/null");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, "") << "man's warnings";
}

// The options --help names, but the "--opt" of its line on how options
// take their values.
std::set<std::string> OptionsOfHelp(const std::string& help) {
  std::set<std::string> found = OptionsIn(help);
  found.erase("--opt");
  return found;
}

// The man page, the completion and --help name the same options.
TEST_F(Installed, ManPageAndCompletionKnowTheOptionsOfHelp) {
  const Ran help = RunShell(Quoted(File("bin/vif-intro")) + " --help");
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> options = OptionsOfHelp(help.out);
  ASSERT_TRUE(options.count("--export") && options.count("--version")) << help.out;
  std::string page = ReadFile(File("share/man/man1/vif-intro.1"));
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  EXPECT_EQ(OptionsIn(page), options) << "the man page's options against --help's";
  EXPECT_EQ(OptionsIn(ReadFile(File("share/bash-completion/completions/vif-intro"))), options)
      << "the completion's options against --help's";
}

// What bash offers after the words typed, in a directory with a file of
// each kind the program writes and one it does not.
TEST_F(Installed, CompletionOffersOptionsAndFilesByExtension) {
  const std::string bash_completion = "/usr/share/bash-completion/bash_completion";
  if (!fs::exists(bash_completion)) GTEST_SKIP() << "bash-completion is not installed";
  const fs::path dir = fs::path(destdir_) / "work";
  fs::create_directories(dir / "shows");
  for (const char* name : {"a.png", "b.gif", "c.apng", "d.mp4", "e.webm", "f.cast", "g.txt"}) {
    std::ofstream(dir / name) << "";
  }
  struct Case {
    std::vector<std::string> words;  // as bash splits them (it splits at =)
    std::string offered;             // sorted, one space apart
  };
  const Case cases[] = {
      {{"--exp"}, "--export"},
      {{"--h"}, "--headless --help"},
      {{"--export", ""}, "a.png b.gif c.apng d.mp4 e.webm shows"},
      {{"--export", "=", ""}, "a.png b.gif c.apng d.mp4 e.webm shows"},
      {{"--export", "c"}, "c.apng"},
      {{"--record", ""}, "f.cast shows"},
      {{"--record", "=", ""}, "f.cast shows"},
      {{"--scale", "1"}, "1 10 11 12 13 14 15 16"},
      {{"--at", ""}, ""},
      {{"--", "--"}, ""},
      {{"--window", "--fu"}, "--fullscreen"},
  };
  for (const Case& c : cases) {
    std::string words = "vif-intro";
    std::string line = "vif-intro";
    for (const std::string& w : c.words) {
      words += " " + Quoted(w);
      line += (w == "=" || line.back() == '=' ? "" : " ") + w;
    }
    const std::string script = "source " + Quoted(bash_completion) + "; source " +
                               Quoted(File("share/bash-completion/completions/vif-intro")) + "; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(c.words.size()) + "; COMP_LINE=" + Quoted(line) +
                               "; COMP_POINT=${#COMP_LINE}; _vif_intro vif-intro; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const Ran ran = RunShell("cd " + Quoted(dir.string()) + " && bash -c " + Quoted(script) + " 2>&1 | grep . | sort");
    std::string offered = ran.out;
    std::replace(offered.begin(), offered.end(), '\n', ' ');
    while (!offered.empty() && offered.back() == ' ') offered.pop_back();
    EXPECT_EQ(offered, c.offered) << "after: " << line;
  }
}

TEST_F(Installed, DesktopEntryStartsTheWindowWithTheIcon) {
  const std::string entry = ReadFile(File("share/applications/vif-intro.desktop"));
  EXPECT_NE(entry.find("\nExec=vif-intro --window\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=vif-intro\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos) << entry;
  if (!Have("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  const Ran valid = RunShell("desktop-file-validate " + Quoted(File("share/applications/vif-intro.desktop")) + " 2>&1");
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.out, "");
}

// Each icon is its size, and shows the picture: the black and white of the
// devil's face, not one flat colour.
TEST_F(Installed, IconsAreTheirSizeAndShowThePicture) {
#if VIF_HAVE_PNG
  for (int size : kIconSizes) {
    const fs::path path =
        File("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vif-intro.png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path << ": " << image.message;
    image.format = PNG_FORMAT_GRAY;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(size));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(size));
    std::vector<unsigned char> grey(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
    const auto [darkest, lightest] = std::minmax_element(grey.begin(), grey.end());
    EXPECT_LT(*darkest, 40) << path;
    EXPECT_GT(*lightest, 215) << path;
  }
#else
  GTEST_SKIP() << "no libpng in this build: no icons";
#endif
}

// make uninstall takes away every file make install put there, and the
// program's own directory, and leaves a file of someone else's.
TEST_F(Installed, UninstallTakesAwayWhatInstallPut) {
  std::ofstream(File("bin/someone-elses")) << "";
  const Ran ran = RunShell(Quoted(fs::path(VIF_TEST_DIR) / ".." / "scripts" / "uninstall.sh") + " " +
                           Quoted(VIF_BUILD_DIR) + " /usr " + Quoted(destdir_) + " 2>&1");
  ASSERT_EQ(ran.status, 0) << ran.out;
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(destdir_)) {
    if (!entry.is_directory()) left.insert(fs::relative(entry.path(), fs::path(destdir_) / "usr").string());
  }
  EXPECT_EQ(left, std::set<std::string>{"bin/someone-elses"});
  EXPECT_FALSE(fs::exists(File("share/doc/vif-intro")));
}

// The package's version is the program's.
TEST(DebianPackage, ChangelogIsAtTheProgramsVersion) {
  std::ifstream changelog(fs::path(VIF_TEST_DIR) / ".." / "debian" / "changelog");
  std::string first;
  ASSERT_TRUE(std::getline(changelog, first));
  EXPECT_EQ(first.rfind(std::string("vif-intro (") + VIF_VERSION + ")", 0), 0u) << first;
}

}  // namespace
}  // namespace vif::test
