// What make install puts on a system, as a user meets it: the files and
// where they go, the man page as man shows it, the completion as bash
// gives it, the desktop entry and its icons. The install rules run from
// this build into a scratch DESTDIR; the Debian package is laid out by the
// same rules (scripts/check-deb.sh compares the two). And the scripts
// around them: the mirror the package's check in a fresh Debian
// debootstraps from, and what the dependencies' installer and the test
// runner print.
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

void WriteFile(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// A scratch directory, gone with the test.
struct ScratchDir {
  ScratchDir() {
    char dir[] = "/tmp/vif-packaging-XXXXXX";
    if (mkdtemp(dir) != nullptr) path = dir;
  }
  ~ScratchDir() {
    if (!path.empty()) fs::remove_all(path);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  fs::path path;
};

const fs::path kSourceDir = fs::path(VIF_TEST_DIR) / "..";

// The files (not directories) under a directory, relative to it.
std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), dir).string());
  }
  return found;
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

// make install and make uninstall end in these two rules. A DESTDIR and a
// PREFIX are each one word to the shell, whatever they hold (a space once
// ran "b" of "/tmp/a b" as a command), and the man page names such a
// prefix whole.
TEST(MakeInstall, TakesADestdirAndAPrefixWithSpacesAndAQuote) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const fs::path destdir = scratch.path / "it's a b";
  const std::string prefix = "/opt/x y";
  // Run as a user would from a shell, not as a part of the make that may be
  // running these tests.
  const std::string make = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C " +
                           Quoted(kSourceDir.string()) + " BUILD=" + Quoted(VIF_BUILD_DIR) +
                           " DESTDIR=" + Quoted(destdir.string()) + " PREFIX=" + Quoted(prefix);
  const Ran installed = RunShell(make + " install-files 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.out;
  const fs::path root = destdir / "opt" / "x y";
  const std::set<std::string> files = FilesUnder(scratch.path);
  EXPECT_TRUE(files.count("it's a b/opt/x y/bin/vif-intro")) << installed.out;
  for (const std::string& file : files) EXPECT_EQ(file.rfind("it's a b/opt/x y/", 0), 0u) << file;
  if (Have("man")) {
    const Ran shown = RunShell("LC_ALL=C.UTF-8 MANWIDTH=200 man -l " +
                               Quoted((root / "share/man/man1/vif-intro.1").string()) + " 2>&1");
    EXPECT_NE(shown.out.find("/opt/x y/share/doc/vif-intro,"), std::string::npos) << shown.out;
  }

  const Ran removed = RunShell(make + " uninstall-files 2>&1");
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(FilesUnder(scratch.path), std::set<std::string>{}) << removed.out;
  EXPECT_NE(removed.out.find("uninstall: " + std::to_string(files.size()) + " files removed from " +
                             destdir.string() + "/opt/x y\n"),
            std::string::npos)
      << removed.out;
}

// The mirror check-deb.sh --chroot debootstraps from, as scripts/apt-mirror.sh
// finds it in apt's sources: one-line entries (all a debootstrapped Debian
// has), deb822 stanzas (Debian's images since bookworm), or both.
TEST(AptMirror, IsTheFirstDebianArchiveInEitherSourceFormat) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // under the apt directory
    std::string mirror;                                      // "" for none
  };
  const std::string debian_sources =
      "Types: deb\n"
      "# http://snapshot.debian.org/archive/debian-security/20250520T000000Z\n"
      "URIs: http://deb.debian.org/debian-security\n"
      "Suites: bookworm-security\n"
      "Components: main\n"
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
      "\n"
      "Types: deb\n"
      "# http://snapshot.debian.org/archive/debian/20250520T000000Z\n"
      "URIs: http://deb.debian.org/debian\n"
      "Suites: bookworm bookworm-updates\n"
      "Components: main\n"
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n";
  const Case cases[] = {
      {"sources.list alone, as debootstrap leaves it",
       {{"sources.list", "deb http://ftp.de.debian.org/debian bookworm main\n"}},
       "http://ftp.de.debian.org/debian"},
      {"one-line entries with a comment, sources, the security archive and options first",
       {{"sources.list",
         "# deb http://old.example/debian bookworm main\n"
         "deb-src http://src.example/debian bookworm main\n"
         "deb http://security.debian.org/debian-security bookworm-security main\n"
         "deb [ arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg ] http://mirror.example/debian/ "
         "trixie main contrib\n"}},
       "http://mirror.example/debian/"},
      {"deb822 alone, the security stanza first", {{"sources.list.d/debian.sources", debian_sources}},
       "http://deb.debian.org/debian"},
      {"sources.list before sources.list.d",
       {{"sources.list", "deb http://first.example/debian stable main\n"},
        {"sources.list.d/debian.sources", debian_sources}},
       "http://first.example/debian"},
      {"other vendors' repositories before Debian's",
       {{"sources.list.d/a-node.sources",
         "Types: deb\nURIs: https://deb.nodesource.com/node_20.x\nSuites: nodistro\nComponents: main\n"},
        {"sources.list.d/b-cloud.list", "deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main\n"},
        {"sources.list.d/debian.sources", debian_sources}},
       "http://deb.debian.org/debian"},
      {"a stanza switched off, and URIs folded over lines after sources",
       {{"sources.list.d/debian.sources",
         "Types: deb\nURIs: http://off.example/debian\nSuites: bookworm\nEnabled: no\n\n"
         "types: deb-src deb\nuris:\n http://folded.example/debian\n http://second.example/debian\n"
         "suites: sid\n"}},
       "http://folded.example/debian"},
      {"only files apt does not read",
       {{"sources.list.d/debian.sources.disabled", debian_sources},
        {"sources.list.d/debian.list.save", "deb http://deb.debian.org/debian bookworm main\n"}},
       ""},
      {"no Debian archive: security, another distribution, a cdrom",
       {{"sources.list",
         "deb http://security.debian.org/debian-security bookworm-security main\n"
         "deb http://archive.ubuntu.com/ubuntu jammy main\n"
         "deb cdrom:[Debian GNU/Linux 12]/ bookworm main\n"}},
       ""},
      {"no sources at all", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir apt;
    ASSERT_FALSE(apt.path.empty());
    fs::create_directories(apt.path / "sources.list.d");
    for (const auto& [name, text] : c.files) WriteFile(apt.path / name, text);
    const Ran found = RunShell(Quoted((kSourceDir / "scripts" / "apt-mirror.sh").string()) + " " +
                               Quoted(apt.path.string()) + " 2>&1");
    if (c.mirror.empty()) {
      EXPECT_EQ(found.status, 1);
      EXPECT_EQ(found.out, "");
    } else {
      EXPECT_EQ(found.status, 0);
      EXPECT_EQ(found.out, c.mirror + "\n");
    }
  }
}

// Stand-ins, first in PATH, for the programs a script runs.
std::string WithStandIns(const fs::path& dir, const std::string& command) {
  return "PATH=" + Quoted(dir.string()) + ":\"$PATH\" " + command;
}

// apt's unpack log runs to a thousand lines: install-deps says in one line
// what it installs, and shows the log only when apt fails.
TEST(InstallDeps, SaysWhatItInstallsInOneLineAndShowsAptsLogOnlyWhenAptFails) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const fs::path bin = scratch.path / "bin";
  WriteFile(bin / "id", "#!/bin/sh\necho 0\n", true);  // as root
  WriteFile(bin / "dpkg-query", "#!/bin/sh\nexit 1\n", true);  // nothing installed
  WriteFile(bin / "apt-get",
            "#!/bin/sh\n"
            "[ \"$1\" = update ] && exit 0\n"
            "i=0; while [ $i -lt 1000 ]; do echo \"Unpacking package $i\"; i=$((i + 1)); done\n"
            "[ -z \"$APT_FAILS\" ] && exit 0\n"
            "echo 'E: Sub-process /usr/bin/dpkg returned an error code (1)'; exit 100\n",
            true);
  const std::string install = WithStandIns(bin, "TMPDIR=" + Quoted(scratch.path.string()) + " " +
                                                   Quoted((kSourceDir / "scripts" / "install-deps.sh").string()) +
                                                   " build 2>&1");

  const Ran installed = RunShell(install);
  EXPECT_EQ(installed.status, 0);
  EXPECT_EQ(installed.out.rfind("install-deps: installing g++ cmake ", 0), 0u) << installed.out;
  EXPECT_EQ(std::count(installed.out.begin(), installed.out.end(), '\n'), 1) << installed.out;
  std::string log;
  for (const auto& entry : fs::directory_iterator(scratch.path)) {
    if (entry.path().filename().string().rfind("vif-install-deps.", 0) == 0) log = ReadFile(entry.path());
  }
  EXPECT_NE(log.find("Unpacking package 999\n"), std::string::npos) << "apt's log is kept";

  const Ran failed = RunShell("APT_FAILS=1 " + install);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("Unpacking package 999\nE: Sub-process /usr/bin/dpkg returned an error code (1)\n"),
            std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("install-deps: apt-get could not install g++ cmake "), std::string::npos) << failed.out;
}

// make test's count is one line, as CI reads it ("tests: N passed, N failed,
// N skipped, in T", alone on its line), from ctest's log: ctest's own
// summary, which counts a skipped test as passed and leaves out a disabled
// one, stays in the log.
TEST(RunTests, PrintsOneCountAsAPlainClosingLine) {
  struct Case {
    const char* what;
    std::string ctest_output;
    int ctest_status;
    std::string closing_line;
    std::vector<std::string> shown;  // besides the closing line
  };
  const Case cases[] = {
      {"all passed, one skipped and one disabled",
       "Test project /b\n"
       "    Start 1: A.Pass\n"
       "1/4 Test #1: A.Pass ...........................   Passed    0.00 sec\n"
       "2/4 Test #2: A.Off ............................***Not Run (Disabled)   0.00 sec\n"
       "3/4 Test #3: A.Skip ...........................***Skipped   0.00 sec\n"
       "4/4 Test #4: A.Also ...........................   Passed    0.10 sec\n"
       "\n100% tests passed, 0 tests failed out of 3\n\nTotal Test time (real) =   1.25 sec\n",
       0,
       "tests: 2 passed, 0 failed, 2 skipped, in 1.25 sec",
       {}},
      {"every way a test fails",
       "Test project /b\n"
       "1/7 Test #1: A.Pass ...........................   Passed    0.00 sec\n"
       "2/7 Test #5: A.Missing ........................***Not Run   0.00 sec\n"
       "3/7 Test #2: A.Fail ...........................***Failed    0.00 sec\n"
       "oops\n\n"
       "4/7 Test #4: A.Crash ..........................***Exception: SegFault  0.00 sec\n"
       "5/7 Test #7: A.Skip ...........................***Skipped   0.00 sec\n"
       "6/7 Test #8: A.Abort ..........................Subprocess aborted***Exception:   0.00 sec\n"
       "7/7 Test #3: A.Slow ...........................***Timeout   1.00 sec\n"
       "\n29% tests passed, 5 tests failed out of 7\n\nTotal Test time (real) =   1.00 sec\n\n"
       "The following tests FAILED:\n\t  2 - A.Fail (Failed)\nErrors while running CTest\n",
       8,
       "tests: 1 passed, 5 failed, 1 skipped, in 1.00 sec",
       {"oops", "The following tests FAILED:"}},
      {"no test ran", "No tests were found!!!\n", 1, "tests: 0 passed, 0 failed, 0 skipped, in ?",
       {"No tests were found!!!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    WriteFile(scratch.path / "ctest-output", c.ctest_output);
    WriteFile(scratch.path / "bin" / "ctest",
              "#!/bin/sh\ncat " + Quoted((scratch.path / "ctest-output").string()) + "\nexit " +
                  std::to_string(c.ctest_status) + "\n",
              true);
    const Ran ran = RunShell(WithStandIns(scratch.path / "bin", Quoted((kSourceDir / "scripts" / "run-tests.sh").string()) +
                                                                   " " + Quoted(scratch.path.string()) + " 2 2>&1"));
    EXPECT_EQ(ran.status == 0, c.ctest_status == 0);
    const std::size_t last_line = ran.out.rfind('\n', ran.out.size() - 2);
    EXPECT_EQ(ran.out.substr(last_line == std::string::npos ? 0 : last_line + 1), c.closing_line + "\n") << ran.out;
    EXPECT_EQ(ran.out.find("tests passed"), std::string::npos) << "ctest's summary is printed too:\n" << ran.out;
    for (const std::string& text : c.shown) EXPECT_NE(ran.out.find(text), std::string::npos) << ran.out;
  }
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
