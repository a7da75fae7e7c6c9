#include "terminal/questions/startup_questions.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/questions/question_bytes.h"

namespace vif {
namespace {

// A terminal that names itself as kitty gets a second round once the first
// is answered, and nothing after it; one whose first fence never came is
// asked no more, whatever its answers so far said.
TEST(StartupQuestionsTest, ASecondRoundOnlyAfterAnAnsweredFirst) {
  const std::string kitty_named = "\x1B[6;20;9t\x1BP>|kitty(0.26.5)\x1B\\";
  StartupQuestions answered(TerminalView::kAuto, {}, {});
  EXPECT_EQ(answered.NextRound(), FirstRoundQuestions({}, false));
  EXPECT_FALSE(answered.Read(kitty_named));
  EXPECT_TRUE(answered.Read(kitty_named + "\x1B[?62;c"));
  EXPECT_EQ(answered.NextRound(), SecondRoundQuestions({true, true}));
  std::string typed;
  EXPECT_TRUE(answered.Read("\x1B_Gi=7301;OK\x1B\\z\x1B[?62;c", &typed));
  EXPECT_EQ(typed, "z");
  EXPECT_TRUE(answered.info().pictures.kitty);
  EXPECT_EQ(answered.info().pictures.cell, (PixelSize{9, 20})) << "the first round's answers stay";
  EXPECT_EQ(answered.NextRound(), "");

  StartupQuestions unanswered(TerminalView::kAuto, {}, {});
  unanswered.NextRound();
  EXPECT_FALSE(unanswered.Read(kitty_named));
  EXPECT_EQ(unanswered.info().pictures.terminal_name, "kitty(0.26.5)");
  EXPECT_EQ(unanswered.NextRound(), "");
}

}  // namespace
}  // namespace vif
