#include "terminal/questions/question_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace vif {
namespace {

TEST(QuestionBytesTest, TheLinuxConsoleIsAskedOnlyWhatItAnswers) {
  EXPECT_EQ(FirstRoundQuestions({true, true}, true), "\x1B[6n\x1B[c");
  const std::string full = FirstRoundQuestions({}, false);
  EXPECT_EQ(full.substr(0, 4), "\x1B[6n");
  EXPECT_EQ(full.substr(full.size() - 3), "\x1B[c") << "the fence comes last";
  EXPECT_NE(full.find("\x1B]4;0;?;1;?;"), std::string::npos);
  EXPECT_NE(full.find("15;?\x1B\\"), std::string::npos);
}

// What a terminal that knows only what it knows is asked: control sequences
// it passes over and whose answers it never sends; the mode request and
// kitty's application program commands only where the plan says.
TEST(QuestionBytesTest, WhatEachRoundAsks) {
  EXPECT_EQ(FirstRoundQuestions({}, false),
            "\x1B[6n\x1B]10;?\x1B\\\x1B]11;?\x1B\\"
            "\x1B]4;0;?;1;?;2;?;3;?;4;?;5;?;6;?;7;?;8;?;9;?;10;?;11;?;12;?;13;?;14;?;15;?\x1B\\"
            "\x1B[14t\x1B[16t\x1B[>0q\x1B[?1;1;0S\x1B[?2;1;0S\x1B[c");
  const std::string kitty = "\x1B_Gi=7301,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\"
                            "\x1B_Gi=7302,s=1,v=1,a=t,t=d,f=24,q=2;AAAA\x1B\\"
                            "\x1B_Gi=7302,r=1,s=1,v=1,a=f,f=24;AAAA\x1B\\"
                            "\x1B_Ga=d,d=I,i=7302,q=2\x1B\\";
  EXPECT_EQ(SecondRoundQuestions({true, true}), "\x1B[?2026$p" + kitty + "\x1B[c");
  EXPECT_EQ(SecondRoundQuestions({false, true}), "\x1B[?2026$p\x1B[c");
  EXPECT_EQ(SecondRoundQuestions({true, false}), kitty + "\x1B[c");
  const std::string every = FirstRoundQuestions({}, false);
  EXPECT_EQ(FirstRoundQuestions({true, true}, false), every.substr(0, every.size() - 3) + "\x1B[?2026$p" + kitty + "\x1B[c");
  EXPECT_EQ(FirstRoundQuestions({}, false).find("\x1B_"), std::string::npos);
  EXPECT_EQ(FirstRoundQuestions({}, false).find('$'), std::string::npos);
}

TEST(QuestionBytesTest, TheRoundAsksForPictures) {
  for (const std::string& full : {FirstRoundQuestions({true, false}, false), SecondRoundQuestions({true, false})}) {
    const std::string query = "\x1B_Gi=" + std::to_string(kKittyQueryImageId) + ",";
    const std::string frame = "\x1B_Gi=" + std::to_string(kKittyFrameProbeImageId) + ",r=1,";
    ASSERT_NE(full.find(query), std::string::npos);
    ASSERT_NE(full.find(frame), std::string::npos);
    EXPECT_NE(full.find("a=q"), std::string::npos);
    // All before the attributes, which end the round.
    EXPECT_EQ(full.rfind("\x1B[c"), full.size() - 3);
  }
  EXPECT_NE(FirstRoundQuestions({}, false).find("\x1B[14t\x1B[16t"), std::string::npos);
}

}  // namespace
}  // namespace vif
