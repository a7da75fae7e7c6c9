#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vif {
namespace {

// Takes the list by value so that a braced list at the call becomes the vector directly; the
// result is exactly that of ParseOptions, which other tests here call themselves.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) { return ParseOptions(args, error); }

TEST(CommandLine, HeadlessTypesEnterAtZeroByDefault) {
  std::string error;
  auto o = Parse({"--headless"}, error);
  ASSERT_TRUE(o) << error;
  ASSERT_EQ(o->keys.size(), 1u);
  EXPECT_EQ(o->keys[0].time_ms, 0u);
  EXPECT_EQ(o->keys[0].event, KeyEvent::Code(13));
  // The later key is given first, and the two keys use both spellings of the option. Finding 100
  // in front shows that the keys are ordered by time, not by their place on the line.
  o = Parse({"--headless", "--key", "900:x", "--key=100:\\r", "--record", "a.cast"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->keys[0].time_ms, 100u);
  EXPECT_EQ(*o->record_path, "a.cast");
}

TEST(CommandLine, BadCommandLinesAreRefusedWithOneLine) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--record"}, {"--cells", "--pixels"},
      {"--headless", "--key"}, {"--headless", "--key", "1"}, {"-x"}, {"-h=1"}, {"-hh"}, {"-help"}};
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(Parse(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// Whether a key script can end the show follows the show: an Enter at any
// time does (it stops the sign and ends the line), a Ctrl-Break only while
// the console still notes it, before the switch to 80x50 (some 950 ms in,
// after the first fade); nothing else does.
TEST(CommandLine, AKeyScriptMustBeAbleToEndTheShow) {
  const std::string letters(1'100, 'k');
  // `ends` is both what the show would do and whether the line must be accepted, since a headless
  // run whose keys cannot end the show is refused.
  const struct {
    std::vector<std::string> keys;
    bool ends;
  } cases[] = {
      {{"0:\\x03"}, true},
      {{"500:\\x03"}, true},                      // during the first fade
      {{"5000:\\x03"}, false},                    // the tall screen ignores it
      {{"5000:\\x03", "9000:\\r"}, true},
      {{"5:abc"}, false},                         // stops the sign, ends no line
      {{"0:" + letters, "6000:\\r"}, true},       // more keys than any buffer, then Enter
      {{"0:hello\\n"}, false},                    // \n is Ctrl-Enter, code 10
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless"};
    // Each script entry becomes its own pair of arguments: the fourth case runs as --headless
    // --key 5000:\x03 --key 9000:\r. The doubled backslashes in the table mean that the parser
    // receives the escape as text and has to decode it.
    for (const std::string& k : c.keys) args.insert(args.end(), {"--key", k});
    std::string error;
    const auto o = Parse(args, error);
    // The cut at 20 characters keeps a failure readable for the case with 1,100 letters, of which
    // only "0:" and 18 letters are printed.
    EXPECT_EQ(o.has_value(), c.ends) << c.keys[0].substr(0, 20) << ": " << error;
    if (!c.ends) {
      EXPECT_NE(error.find("would wait for ever"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
  // A script that uses \n where Enter was meant gets a hint of its own about the difference,
  // beyond the general refusal checked above.
  std::string error;
  EXPECT_FALSE(Parse({"--headless", "--key", "0:hi\\n"}, error));
  EXPECT_NE(error.find("\\n is Ctrl-Enter"), std::string::npos) << error;
}

TEST(ExportCommandLine, AnExportRunsHeadlessWithItsKeysAndAStillTakesItsMoment) {
  std::string error;
  auto o = ParseOptions({"--export", "show.gif"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  ASSERT_EQ(o->keys.size(), 1u);  // Enter at 0 ms, as headless
  EXPECT_EQ(o->keys[0].time_ms, 0u);
  EXPECT_FALSE(o->at_ms);

  // Covers several freedoms at once: the ending in capitals, --at ahead of --export, and
  // --headless repeated beside an export that implies it. The first key is at 20000, so no default
  // Enter at 0 was put before it, and a key later than the still's moment of 10000 is accepted.
  o = ParseOptions({"--at", "10000", "--export", "shot.PNG", "--key", "20000:\\r", "--headless"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->at_ms, 10000u);
  EXPECT_EQ(o->keys[0].time_ms, 20000u);
}

TEST(ExportCommandLine, ContradictionsAndBadValuesAreRefusedWithOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--export", "show.bmp"}, ".png, .apng, .gif, .mp4 or .webm"},
      {{"--export", "show"}, ".png, .apng, .gif, .mp4 or .webm"},
      {{"--export"}, "needs a file name"},
      {{"--export", "show.gif", "--window"}, "leave out --window"},
      {{"--export", "show.mp4", "--record", "a.cast"}, "--record"},
      {{"--export", "show.gif", "--at", "100"}, "goes with --export F.png"},
      {{"--at", "100"}, "goes with --export F.png"},
      {{"--export", "a.png", "--at", "-5"}, "whole milliseconds"},
      {{"--export", "a.png", "--at", "1.5"}, "whole milliseconds"},
      {{"--export", "a.png", "--at", ""}, "whole milliseconds"},
      {{"--export", "a.png", "--at", "99999999999999999999"}, "whole milliseconds"},
      {{"--export", "a.png", "--key", "100:x"}, "never types Enter"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The last argument is printed too, because most cases begin with the same --export and could
    // not be told apart by the first.
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.args[0] << " " << c.args.back();
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(ParseOptions, TheWindowAndHowItShowsThePicture) {
  std::string error;
  auto o = ParseOptions({"--window"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->window);
  EXPECT_EQ(o->window_options.scale, 0);
  EXPECT_FALSE(o->window_options.fullscreen);
  EXPECT_FALSE(o->window_options.monitor_aspect);

  o = ParseOptions({"--window", "--scale", "3", "--aspect", "--record", "x.cast"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->window_options.scale, 3);
  EXPECT_TRUE(o->window_options.monitor_aspect);
  // Comparing the optional itself with the text also fails cleanly when no path was stored, where
  // dereferencing an empty one would be undefined.
  EXPECT_EQ(o->record_path, "x.cast");

  // The window's own options ask for the window.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--fullscreen"}, {"--aspect"}, {"--scale", "2"}}) {
    o = ParseOptions(args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->window) << args[0];
  }
}

TEST(ParseOptions, RefusesWhatTheWindowCannotGoWith) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // A scale of 0 is refused when typed, although the field holds 0 when no scale is given; 17 is
  // refused as too large, and "2x" shows that the whole value must be a number.
  const Case cases[] = {
      {{"--window", "--headless"}, "--headless"},
      {{"--headless", "--fullscreen"}, "--headless"},
      {{"--window", "--export", "a.png"}, "--export"},
      {{"--window", "--cells"}, "--cells"},
      {{"--pixels", "--aspect"}, "--pixels"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "17"}, "--scale"},
      {{"--scale", "2x"}, "--scale"},
      {{"--scale", "-1"}, "--scale"},
      {{"--scale"}, "--scale"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.args[0];
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(CommandLine, TakesValuesAsGnuProgramsDoAndEndsTheOptionsAtTwoDashes) {
  std::string error;
  auto o = Parse({"--export=show.gif", "--key=0:\\r", "--at=5", "--export", "x.png"}, error);
  EXPECT_FALSE(o) << "a second --export";
  // Only the first = parts the option from its value: "--key=100:a=\r" leaves "100:a=\r", whose
  // second = is typed as a key. The closing -- with nothing after it is accepted.
  o = Parse({"--export=still.png", "--at=5000", "--key=100:a=\\r", "--"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->export_path, "still.png");
  EXPECT_EQ(*o->at_ms, 5000u);
  EXPECT_EQ(o->keys.size(), 3u) << "a, =, Enter";
  o = Parse({"--record=", "--window", "--scale=3"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->record_path, "") << "an empty value is a value; the recorder refuses the name";
  EXPECT_EQ(o->window_options.scale, 3);
}

TEST(CommandLine, RefusesARepeatedValueAFlagWithOneAndWordsAfterTwoDashes) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--export", "a.gif", "--export=b.gif"}, "--export is given twice; give it once"},
      {{"--record", "a.cast", "--record", "b.cast"}, "--record is given twice"},
      {{"--window", "--scale=2", "--scale", "3"}, "--scale is given twice"},
      {{"--export=a.png", "--at", "1", "--at=2"}, "--at is given twice"},
      {{"--window=yes"}, "--window takes no value, not 'yes'"},
      {{"--headless", "--", "--window"}, "takes options only, not '--window'"},
      {{"--", "show.gif"}, "takes options only, not 'show.gif'"},
      {{"--pixels", "--cells"}, "pick one"},
      {{"--symbols", "--pixels"}, "--pixels, --cells and --symbols each pick how the terminal shows the show; pick one"},
      {{"--window", "--symbols"}, "--symbols picks how the terminal shows the show; a window shows it as pixels"},
      {{"--cells", "--headless"}, "--cells picks how the terminal shows the show"},
      {{"--pixels", "--export", "a.gif"}, "--pixels picks how the terminal shows the show"},
      {{"--key", "99999999999999:x"}, "--key time 99999999999999 is past the latest, 31536000000 ms (a year)"},
      {{"--key", "99999999999999999999999:x"}, "is past the latest"},
      {{"--key", "12x:a"}, "'12x' is not a number of milliseconds"},
      {{std::string("--at=1\0" "2", 8), "--export", "a.png"}, "not '1\\x002'"},
      {{"--record", std::string(300, 'r'), "--export", "a.png"}, "write one file each"},
      {{"--scale", std::string(300, '9')}, "not '" + std::string(40, '9') + "...'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error)) << c.args[0];
    EXPECT_NE(error.find(c.said), std::string::npos) << c.args[0] << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find('\0'), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << error;
  }
}

TEST(CommandLine, KeysGoWithEveryRunAndOnlyVirtualTimeMustEndTheShowWithThem) {
  std::string error;
  // In real time a person types too: a script without Enter is fine.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--key", "0:abc"}, {"--window", "--key=0:abc"}}) {
    const auto o = Parse(args, error);
    ASSERT_TRUE(o) << args[0] << ": " << error;
    EXPECT_EQ(o->keys.size(), 3u) << "and no Enter added";
  }
  // Keys stay in the order they are typed, across arguments given out of order.
  const auto o = Parse({"--key", "900:b", "--key", "100:a", "--key", "900:c"}, error);
  ASSERT_TRUE(o) << error;
  // b and c share the time 900 and must keep the order of their arguments, so ordering the keys by
  // time has to be stable.
  const std::vector<ScriptedKey> typed = {
      {100, KeyEvent::Code('a')}, {900, KeyEvent::Code('b')}, {900, KeyEvent::Code('c')}};
  EXPECT_EQ(o->keys, typed);
}

TEST(CommandLine, WhatACommandLineAsksFor) {
  std::string error;
  const struct {
    std::vector<std::string> args;
    TerminalView view;
    bool window;
    const char* asked_by;
    bool help = false;
  } cases[] = {
      {{}, TerminalView::kAuto, false, "--window"},
      {{"--cells"}, TerminalView::kCells, false, "--window"},
      {{"--pixels", "--record", "a.cast"}, TerminalView::kPixels, false, "--window"},
      {{"--cells", "--cells"}, TerminalView::kCells, false, "--window"},
      {{"--symbols"}, TerminalView::kSymbols, false, "--window"},
      {{"--scale", "2"}, TerminalView::kAuto, true, "--scale"},
      {{"--aspect", "--fullscreen"}, TerminalView::kAuto, true, "--aspect"},
      {{"--aspect", "--window"}, TerminalView::kAuto, true, "--window"},
      // -h is --help, and the help is printed whatever else the line asks for.
      {{"-h"}, TerminalView::kAuto, false, "--window", true},
      {{"--help"}, TerminalView::kAuto, false, "--window", true},
      {{"--cells", "-h"}, TerminalView::kCells, false, "--window", true},
      {{"-h", "--scale", "2"}, TerminalView::kAuto, true, "--scale", true},
      {{"--headless", "--key", "0:abc", "-h"}, TerminalView::kAuto, false, "--window", true},
  };
  for (const auto& c : cases) {
    const auto o = Parse(c.args, error);
    ASSERT_TRUE(o) << c.args[0] << ": " << error;
    EXPECT_EQ(o->terminal_view, c.view) << c.args[0];
    EXPECT_EQ(o->window, c.window) << c.args[0];
    EXPECT_EQ(o->window_options.asked_by, c.asked_by) << c.args[0];
    EXPECT_EQ(o->help, c.help) << c.args[0];
  }
}

TEST(CommandLine, ALineAboutTheWindowNamesTheOptionThatAskedForIt) {
  // The last two cases differ in the explicit --window, which takes over from --aspect as the
  // option the message tells the user to leave out.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--headless", "--scale", "2"}, "--scale shows the show in a window"},
      {{"--fullscreen", "--headless"}, "--fullscreen shows the show in a window"},
      {{"--export", "a.png", "--aspect"}, "leave out --aspect"},
      {{"--aspect", "--window", "--export", "a.png"}, "leave out --window"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

TEST(CommandLine, TheHelpNamesEveryOptionOnce) {
  const std::string help = kUsage;
  for (const char* option : {"--window", "--record", "--headless", "--export F.png", "--key", "--scale", "--fullscreen",
                             "--aspect", "--pixels", "--cells", "--symbols", "--help"}) {
    const std::size_t first = help.find(std::string("  ") + option);
    EXPECT_NE(first, std::string::npos) << option;
    EXPECT_EQ(help.find(std::string("  ") + option, first + 1), std::string::npos) << option << " twice";
  }
  EXPECT_EQ(help.find("not built yet"), std::string::npos);
  for (std::size_t at = 0, next; at < help.size(); at = next + 1) {
    next = help.find('\n', at);
    EXPECT_LE(next - at, 80u) << help.substr(at, next - at);
  }
}

}  // namespace
}  // namespace vif
