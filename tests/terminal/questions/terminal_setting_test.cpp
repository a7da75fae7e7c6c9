#include "terminal/questions/terminal_setting.h"

#include <gtest/gtest.h>

namespace vif {
namespace {

TEST(TerminalSettingTest, ColourDepthFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourDepth depth;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", ColourDepth::kTrueColour},
      {"xterm-kitty", "24bit", ColourDepth::kTrueColour},
      {"xterm-direct", "", ColourDepth::kTrueColour},
      {"xterm-256color", "", ColourDepth::k256},
      {"tmux-256color", "", ColourDepth::k256},
      {"xterm", "", ColourDepth::k256},
      {"", "", ColourDepth::k256},
      {"linux", "", ColourDepth::k16},
      {"vt220", "", ColourDepth::k16},
      {"xterm-16color", "", ColourDepth::k16},
      {"rxvt-unicode", "", ColourDepth::k16},
      {"rxvt-unicode-256color", "", ColourDepth::k256},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourDepthFor(c.term, c.colorterm), c.depth) << c.term << " / " << c.colorterm;
}

TEST(TerminalSettingTest, Multiplexers) {
  EXPECT_TRUE(InsideMultiplexer("xterm-kitty", true));
  EXPECT_TRUE(InsideMultiplexer("screen-256color", false));
  EXPECT_TRUE(InsideMultiplexer("tmux-256color", false));
  EXPECT_FALSE(InsideMultiplexer("xterm-256color", false));
}

}  // namespace
}  // namespace vif
