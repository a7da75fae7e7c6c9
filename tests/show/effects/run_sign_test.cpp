#include "show/effects/run_sign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "display/cp437.h"
#include "test_pc.h"

namespace vif::test {
namespace {

constexpr std::uint8_t kBlock = 219;
constexpr std::uint8_t kWhite = 15;
constexpr const char* kQuitPrompt = "WHoRe oN [ENTER] To QuiT";

std::uint64_t Ns(std::uint64_t ms) { return ms * 1'000'000; }

// Row 23, columns 31-52: the arrows and the window between them.
std::string Band(const Frame& f) { return Glyphs(f, 23, 31, 52); }

// A tall-mode PC with the picture's white field where the sign is drawn:
// row 23 from column 21 to 61 and all of row 46.
struct SignPc {
  explicit SignPc(std::vector<ScriptedKey> keys = {}) : pc(std::move(keys), TallScreen()) {
    CellMemory& cells = pc.machine.cell_memory();
    cells.Fill(TestPc::Offset(21, 23), 41, kBlock, kWhite);
    cells.Fill(TestPc::Offset(1, 46), 80, kBlock, kWhite);
    pc.machine.Present();
    initial = pc.machine.Snapshot();
    pc.host.AddSink(&log);
    start_ns = pc.host.NowNs();
  }

  void Run() {
    RunSign(pc.show);
    end_ns = pc.host.NowNs();
  }
  std::uint64_t RunMs() const { return (end_ns - start_ns) / 1'000'000; }

  // What the screen showed `ms` into RunSign, after every write made then.
  // Times are whole milliseconds: a key test costs the BIOS call's microsecond.
  const Frame& At(std::uint64_t ms) const { return ShownBefore(start_ns + Ns(ms + 1)); }
  // What it showed just before then.
  const Frame& Before(std::uint64_t ms) const { return ShownBefore(start_ns + Ns(ms)); }

  const Frame& ShownBefore(std::uint64_t ns) const {
    const Frame* shown = &initial;
    for (const Frame& f : log.frames)
      if (f.time_ns < ns) shown = &f;
    return *shown;
  }

  // The SignBand after each write made in the millisecond `ms` into RunSign.
  std::vector<std::string> BandsWrittenAt(std::uint64_t ms) const {
    std::vector<std::string> bands;
    for (const Frame& f : log.frames)
      if ((f.time_ns - start_ns) / 1'000'000 == ms) bands.push_back(Band(f));
    return bands;
  }

  TestPc pc;
  FrameLog log;
  Frame initial;
  std::uint64_t start_ns = 0;
  std::uint64_t end_ns = 0;
};

// Frame 1 of pass `pass` (1-based) is written this many ms into RunSign.
std::uint64_t PassStartMs(int pass) { return pass == 1 ? 395 : 395 + 6900 + 7000 * static_cast<std::uint64_t>(pass - 2); }

TEST(SignFrames, FormTheMessageAsItPassesThroughTheWindow) {
  // The message is frame 14 and then the one new character of each full window.
  std::string message(SignFrames[13].text);
  for (int k = 15; k <= 57; ++k) message.push_back(SignFrames[k - 1].text.back());
  EXPECT_EQ(message, "THa SiGN o' THa DeViL....WHaT MoRe NeeDZ To Be SaiD....? ");
  ASSERT_EQ(message.size(), 57u);

  for (int k = 1; k <= 70; ++k) {
    const SignFrame& f = SignFrames[k - 1];
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_EQ(f.number, k);
    EXPECT_GE(f.text.size(), 1u);
    EXPECT_LE(f.text.size(), 14u);
    EXPECT_LE(f.column + static_cast<int>(f.text.size()) - 1, 48);
    if (k <= 14) {  // grow in, ending at the window's right edge
      EXPECT_EQ(f.column, 49 - k);
      EXPECT_EQ(f.text, message.substr(0, k));
    } else if (k <= 57) {  // full windows
      EXPECT_EQ(f.column, 35);
      EXPECT_EQ(f.text, message.substr(k - 14, 14));
    } else if (k <= 69) {  // run out: the last 13, 12, ... 2 characters
      EXPECT_EQ(f.column, 35);
      EXPECT_EQ(f.text, message.substr(message.size() - (71 - k)));
    } else {
      EXPECT_EQ(f.column, 35);
      EXPECT_EQ(f.text, " ");
    }
  }
}

TEST(RunSign, RampsArrowsInFromBlackBeforeTheFirstFrame) {
  SignPc s(Keys({"0:x"}));
  s.Run();
  const struct {
    std::uint64_t ms;
    int attr;
  } steps[] = {{0, 0}, {45, 8}, {90, 7}, {135, 15}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ms);
    const Frame& f = s.At(step.ms);
    EXPECT_EQ(Glyphs(f, 23, 31, 34), "--=>");
    EXPECT_EQ(Glyphs(f, 23, 49, 52), "<=--");
    EXPECT_EQ(Attrs(f, 23, 31, 34), Same(step.attr, 4));
    EXPECT_EQ(Attrs(f, 23, 49, 52), Same(step.attr, 4));
  }
  // The window keeps the picture for the 260 ms after the last ramp step.
  EXPECT_EQ(Band(s.Before(395)), "--=>██████████████<=--");
  EXPECT_EQ(Band(s.At(395)), "--=>█████████████T<=--");
}

// Every change of the window is one frame, written white at its column, on a
// 100 ms beat; the second pass follows the first with no pause, later passes
// follow each other after the pause of frame 70.
TEST(RunSign, WritesEachFrameWhiteAtItsColumnEvery100Ms) {
  SignPc s(Keys({"14296:x"}));  // too late for the first key test: three passes
  s.Run();
  ASSERT_EQ(s.RunMs(), 21295u);

  struct Change {
    std::uint64_t time_ms;
    const Frame* frame;
  };
  std::vector<Change> changes;
  auto window = [](const Frame& f) { return std::make_pair(Glyphs(f, 23, 35, 48), Attrs(f, 23, 35, 48)); };
  auto shown = window(s.initial);
  for (const Frame& f : s.log.frames) {
    if (window(f) == shown) continue;
    shown = window(f);
    changes.push_back({(f.time_ns - s.start_ns) / 1'000'000, &f});
  }
  ASSERT_EQ(changes.size(), 3u * 70u);
  for (int pass = 1; pass <= 3; ++pass) {
    for (int k = 1; k <= 70; ++k) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " frame " + std::to_string(k));
      const Change& c = changes[static_cast<std::size_t>((pass - 1) * 70 + k - 1)];
      const SignFrame& sf = SignFrames[k - 1];
      const int last = sf.column + static_cast<int>(sf.text.size()) - 1;
      EXPECT_EQ(c.time_ms, PassStartMs(pass) + 100 * static_cast<std::uint64_t>(k - 1));
      EXPECT_EQ(Glyphs(*c.frame, 23, sf.column, last), std::string(sf.text));
      EXPECT_EQ(Attrs(*c.frame, 23, sf.column, last), Same(kWhite, static_cast<int>(sf.text.size())));
    }
  }
}

TEST(RunSign, BandShowsFramesOverThePicture) {
  SignPc s(Keys({"14296:x"}));
  s.Run();
  const struct {
    int pass, frame;
    const char* band;
  } cases[] = {
      {1, 1, "--=>█████████████T<=--"},   // the rest of the window still shows the picture
      {1, 12, "--=>██THa SiGN o' <=--"},
      {1, 14, "--=>THa SiGN o' TH<=--"},
      {1, 39, "--=>WHaT MoRe NeeD<=--"},  // the first frame after a prompt step
      {1, 59, "--=>e SaiD....?   <=--"},  // 47-48 keep the blanks of earlier frames
      {1, 69, "--=>?             <=--"},
      {2, 1, "--=>             T<=--"},   // a later pass starts in a blank window
      {2, 2, "--=>            TH<=--"},
      {2, 70, "--=>              <=--"},
      {3, 1, "--=>             T<=--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pass " + std::to_string(c.pass) + " frame " + std::to_string(c.frame));
    const Frame& f = s.At(PassStartMs(c.pass) + 100 * static_cast<std::uint64_t>(c.frame - 1));
    EXPECT_EQ(Band(f), c.band);
    EXPECT_EQ(Attrs(f, 23, 31, 52), Same(kWhite, 22));
  }
  // Frame 70 of the first pass and frame 1 of the second are written at the
  // same moment: the blank window is on screen for no time at all.
  EXPECT_EQ(s.BandsWrittenAt(PassStartMs(2)),
            (std::vector<std::string>{"--=>              <=--", "--=>             T<=--"}));
  // Between two later passes the blank window stays up for the pause of frame 70.
  EXPECT_EQ(Band(s.Before(PassStartMs(3))), "--=>              <=--");
  EXPECT_EQ(s.BandsWrittenAt(PassStartMs(3) - 100), (std::vector<std::string>{"--=>              <=--"}));
}

TEST(RunSign, QuitPromptRampsInEvery400MsOfTheFirstPass) {
  SignPc s(Keys({"0:x"}));
  s.Run();
  const struct {
    std::uint64_t ms_into_pass;
    int attr;
  } steps[] = {{3700, 0}, {4100, 8}, {4500, 7}, {4900, 15}};
  int previous_attr = -1;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ms_into_pass);
    const std::uint64_t ms = 395 + step.ms_into_pass;
    const Frame& before = s.Before(ms);
    if (previous_attr < 0) {
      EXPECT_EQ(Glyphs(before, 46, 30, 53), "████████████████████████");
      EXPECT_EQ(Attrs(before, 46, 30, 53), Same(kWhite, 24));
    } else {
      EXPECT_EQ(Attrs(before, 46, 30, 53), Same(previous_attr, 24));
    }
    const Frame& after = s.At(ms);
    EXPECT_EQ(Glyphs(after, 46, 30, 53), kQuitPrompt);
    EXPECT_EQ(Attrs(after, 46, 30, 53), Same(step.attr, 24));
    previous_attr = step.attr;
  }
  // Only the prompt's own cells are written.
  const Frame& end = s.At(s.RunMs());
  EXPECT_EQ(Glyphs(end, 46, 1, 29), Glyphs(s.initial, 46, 1, 29));
  EXPECT_EQ(Glyphs(end, 46, 54, 80), Glyphs(s.initial, 46, 54, 80));
}

struct KeyCase {
  const char* name;
  const char* key;
  std::uint64_t returns_ms;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class RunSignKey : public testing::TestWithParam<KeyCase> {};

// The keyboard is looked at only after the pause that ends each later pass,
// and the key is left where it is.
TEST_P(RunSignKey, EndsTheSignAtTheEndOfAPass) {
  SignPc s(Keys({GetParam().key}));
  s.Run();
  EXPECT_EQ(s.RunMs(), GetParam().returns_ms);
  EXPECT_TRUE(s.pc.console.KeyWaiting());
}

INSTANTIATE_TEST_SUITE_P(, RunSignKey,
                         testing::Values(KeyCase{"QueuedBeforeTheSign", "0:\\r", 14295},
                                         KeyCase{"DuringTheArrowRampIn", "200:x", 14295},
                                         KeyCase{"DuringTheFirstPass", "5000:x", 14295},
                                         KeyCase{"AtTheSecondPassStart", "7295:x", 14295},
                                         KeyCase{"AtTheFirstKeyTest", "14295:x", 14295},
                                         KeyCase{"JustAfterTheFirstKeyTest", "14296:x", 21295},
                                         KeyCase{"DuringTheThirdPass", "20000:x", 21295}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(RunSign, LeavesTheKeyForTheLineInput) {
  SignPc s(Keys({"3000:x", "30000:\\r"}));
  s.Run();
  EXPECT_EQ(s.pc.console.ReadLine(), "x");
}

TEST(RunSign, LeavesTheSignWhiteWithABlankWindow) {
  SignPc s(Keys({"0:x"}));
  s.Run();
  const TestPc& pc = s.pc;
  EXPECT_EQ(pc.console.TextAttribute, kWhite);
  const Frame now = pc.machine.Snapshot();
  EXPECT_EQ(Band(now), "--=>              <=--");
  EXPECT_EQ(Attrs(now, 23, 31, 52), Same(kWhite, 22));
  EXPECT_EQ(Glyphs(now, 46, 30, 53), kQuitPrompt);
  EXPECT_EQ(Attrs(now, 46, 30, 53), Same(kWhite, 24));
  // Around the band the picture is untouched.
  EXPECT_EQ(Glyphs(now, 23, 21, 30), "██████████");
  EXPECT_EQ(Glyphs(now, 23, 53, 61), "█████████");
  EXPECT_EQ(Attrs(now, 23, 21, 30), Same(kWhite, 10));
}

// A console error raised while the sign runs ends the program at the next write.
TEST(RunSign, ConsoleErrorEndsTheProgramAtTheWriteAfterIt) {
  SignPc s(Keys({"0:x"}));
  struct RaiseOnce : FrameSink {
    TextConsole* console = nullptr;
    std::uint64_t at_ns = 0;
    void Show(const Frame& f) override {
      if (f.time_ns >= at_ns && console) {
        console->RaiseError(162);
        console = nullptr;
      }
    }
  } raise;
  raise.console = &s.pc.console;
  raise.at_ns = s.start_ns + Ns(1000);
  s.pc.host.AddSink(&raise);
  try {
    s.Run();
    FAIL() << "RunSign returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 162);
  }
  // Frame 8 came at 1,095 ms; nothing was written after it.
  EXPECT_EQ(s.log.frames.back().time_ns - s.start_ns, Ns(1095));
  EXPECT_EQ(Band(s.log.frames.back()), "--=>██████THa SiGN<=--");
}

}  // namespace
}  // namespace vif::test
