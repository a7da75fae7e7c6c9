#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vif {
namespace {

std::optional<Options> Parse(std::vector<std::string> args, std::string& error) { return ParseOptions(args, error); }

TEST(CommandLine, HeadlessTypesEnterAtZeroByDefault) {
  std::string error;
  auto o = Parse({"--headless"}, error);
  ASSERT_TRUE(o) << error;
  ASSERT_EQ(o->keys.size(), 1u);
  EXPECT_EQ(o->keys[0].time_ms, 0u);
  EXPECT_EQ(o->keys[0].event, KeyEvent::Code(13));
  o = Parse({"--headless", "--key", "900:x", "--key=100:\\r", "--record", "a.cast"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->keys[0].time_ms, 100u);
  EXPECT_EQ(*o->record_path, "a.cast");
}

TEST(CommandLine, BadCommandLinesAreRefusedWithOneLine) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--record"}, {"--key", "1:a"},  // keys outside a headless run
      {"--headless", "--key"}, {"--headless", "--key", "1"}, {"-x"}};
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
    for (const std::string& k : c.keys) args.insert(args.end(), {"--key", k});
    std::string error;
    const auto o = Parse(args, error);
    EXPECT_EQ(o.has_value(), c.ends) << c.keys[0].substr(0, 20) << ": " << error;
    if (!c.ends) {
      EXPECT_NE(error.find("would wait for ever"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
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
  EXPECT_EQ(o->scale, 0);
  EXPECT_FALSE(o->fullscreen);
  EXPECT_FALSE(o->aspect);

  o = ParseOptions({"--window", "--scale", "3", "--aspect", "--record", "x.cast"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->scale, 3);
  EXPECT_TRUE(o->aspect);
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
  const Case cases[] = {
      {{"--window", "--headless"}, "--headless"},
      {{"--headless", "--fullscreen"}, "--headless"},
      {{"--window", "--export", "a.png"}, "--export"},
      {{"--window", "--key", "0:\\r"}, "--key"},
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

}  // namespace
}  // namespace vif
