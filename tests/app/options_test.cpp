#include "app/options.h"

#include <gtest/gtest.h>

namespace vif {
namespace {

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
