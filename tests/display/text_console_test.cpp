#include "display/text_console.h"

#include <gtest/gtest.h>

#include "test_pc.h"

namespace vif::test {
namespace {

TEST(TextConsoleStart, TakesAttributeUnderCursorWithoutBlink) {
  PowerOnState s;
  s.fill_attribute = 0x9E;  // blinking yellow on blue
  s.cursor_column = 5;
  s.cursor_row = 3;
  TestPc pc({}, s);
  EXPECT_EQ(pc.console.StartupAttribute, 0x1E);
  EXPECT_EQ(pc.console.TextAttribute, 0x1E);
  EXPECT_EQ(pc.console.WhereColumn(), 6);
  EXPECT_EQ(pc.console.WhereRow(), 4);
  EXPECT_EQ(pc.console.ConsoleMode, 3);
  EXPECT_TRUE(pc.console.BreakKeyOn);
}

}  // namespace
}  // namespace vif::test
