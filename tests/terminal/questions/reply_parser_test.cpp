#include "terminal/questions/reply_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/questions/round_plan.h"

namespace vif {
namespace {

TEST(ReplyParserTest, RgbColoursScaleEachComponentToEightBits) {
  struct Case {
    const char* colour_text;
    std::optional<Rgb8> colour;
  };
  const Case cases[] = {
      {"rgb:ffff/8080/0000", Rgb8{255, 128, 0}},
      {"rgb:ff/80/00", Rgb8{255, 128, 0}},
      {"rgb:fff/800/000", Rgb8{255, 128, 0}},
      {"rgb:f/8/0", Rgb8{255, 136, 0}},
      {"rgb:1e1e/1e1e/2e2e", Rgb8{30, 30, 46}},
      {"rgb:FFFF/0/cdcd", Rgb8{255, 0, 205}},
      {"rgba:ffff/0000/0000/ffff", Rgb8{255, 0, 0}},
      {"rgb:ffff/ffff", std::nullopt},
      {"rgb:ffff/ffff/ffff/ffff", std::nullopt},
      {"rgb:fffff/0/0", std::nullopt},
      {"rgb:gg/00/00", std::nullopt},
      {"rgb:/00/00", std::nullopt},
      {"#ff0000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRgbColour(c.colour_text), c.colour) << c.colour_text;
}

TEST(ReplyParserTest, AWholeRoundIsRead) {
  const std::string round =
      "\x1B[12;7R"
      "\x1B]10;rgb:d0d0/d0d0/d0d0\x1B\\"
      "\x1B]11;rgb:1010/1010/1010\x07"
      "\x1B]4;0;rgb:0000/0000/0000\x1B\\"
      "\x1B]4;9;rgb:ffff/5555/5555\x1B\\"
      "\x1B]4;15;rgb:ffff/ffff/ffff\x1B\\"
      "\x1B[?2026;2$y"
      "\x1B[?62;22c";
  TerminalInfo info;
  EXPECT_TRUE(ParseTerminalReplies(round, info));
  EXPECT_EQ(info.cursor_row, 12);
  EXPECT_EQ(info.cursor_column, 7);
  EXPECT_EQ(info.foreground, (Rgb8{208, 208, 208}));
  EXPECT_EQ(info.background, (Rgb8{16, 16, 16}));
  EXPECT_EQ(info.palette[0], (Rgb8{0, 0, 0}));
  EXPECT_EQ(info.palette[9], (Rgb8{255, 85, 85}));
  EXPECT_EQ(info.palette[15], (Rgb8{255, 255, 255}));
  EXPECT_EQ(info.palette[1], std::nullopt);
  EXPECT_TRUE(info.synchronized_output);
}

// The colours are kept as the terminal wrote them too, to be given back
// exactly: whatever their digits, an alpha left out; what is no colour is
// kept as nothing, so nothing but checked digits goes back to the terminal.
TEST(ReplyParserTest, TheColoursAreKeptAsTheTerminalWroteThem) {
  const struct {
    const char* reply;
    std::optional<std::string> text;
  } cases[] = {
      {"\x1B]10;rgb:d0d0/d0d0/d0d0\x1B\\", "rgb:d0d0/d0d0/d0d0"},
      {"\x1B]10;rgb:1e/2F/3a\x07", "rgb:1e/2F/3a"},
      {"\x1B]10;rgba:ffff/0000/8080/ffff\x1B\\", "rgb:ffff/0000/8080"},
      {"\x1B]10;rgba:ff/00/80/\x01\x1B\\", "rgb:ff/00/80"},  // the alpha, whatever it is, stays behind
      {"\x1B]10;rgb:ff/00/80/ff\x1B\\", std::nullopt},
      {"\x1B]10;rgb:ff/0\x1b[31m0/80\x1B\\", std::nullopt},
      {"\x1B]10;red\x1B\\", std::nullopt},
  };
  for (const auto& c : cases) {
    TerminalInfo info;
    ParseTerminalReplies(c.reply, info);
    EXPECT_EQ(info.colour_texts.foreground, c.text) << c.reply;
  }
  TerminalInfo info;
  ParseTerminalReplies("\x1B]11;rgb:1010/1010/1010\x1B\\\x1B]4;3;rgb:aa/bb/cc;12;rgb:1/2/3\x1B\\", info);
  EXPECT_EQ(info.colour_texts.background, "rgb:1010/1010/1010");
  EXPECT_EQ(info.colour_texts.palette[3], "rgb:aa/bb/cc");
  EXPECT_EQ(info.colour_texts.palette[12], "rgb:1/2/3");
  EXPECT_EQ(info.colour_texts.palette[4], std::nullopt);
}

TEST(ReplyParserTest, KeysTypedAmongTheRepliesAreKeptForTheShow) {
  TerminalInfo info;
  std::string typed;
  EXPECT_TRUE(ParseTerminalReplies("a\x1B[5;1R\r\x1B]11;rgb:00/00/00\x1B\\\x1B[A\x1BOP\x1B[>1;2c\x1B[?62c", info, &typed));
  EXPECT_EQ(typed, "a\r\x1B[A\x1BOP");
  EXPECT_EQ(info.cursor_row, 5);
}

TEST(ReplyParserTest, ASequenceCutShortAtTheEndIsHandedOnToBeFinished) {
  // The wait for the answers ran out in the middle of one: whoever reads on
  // gets its start, to finish with the bytes still to come.
  const std::string reply = "\x1B[12;7R";
  for (std::size_t cut = 1; cut < reply.size(); ++cut) {
    TerminalInfo info;
    std::string typed;
    // Built by appending: g++ 12's -O2 takes "x" + a temporary string for an
    // overlapping copy (-Wrestrict), which it is not.
    std::string bytes = "x";
    bytes.append(reply, 0, cut);
    EXPECT_FALSE(ParseTerminalReplies(bytes, info, &typed));
    EXPECT_EQ(typed, bytes) << cut;
  }
  TerminalInfo info;
  std::string typed;
  ParseTerminalReplies("\x1B]11;rgb:00/0", info, &typed);
  EXPECT_EQ(typed, "\x1B]11;rgb:00/0");
}

TEST(ReplyParserTest, WhatATerminalDoesNotKnowStaysUnknown) {
  TerminalInfo info;
  // xterm: no 2026 (mode report 0), colours answered; keys typed meanwhile.
  EXPECT_TRUE(ParseTerminalReplies("ab\x1B[?2026;0$y\r\x1B[1;1Rq\x1B[?1;2c", info));
  EXPECT_FALSE(info.synchronized_output);
  EXPECT_EQ(info.cursor_row, 1);
  EXPECT_EQ(info.cursor_column, 1);
  EXPECT_EQ(info.foreground, std::nullopt);

  for (const char* mode : {"\x1B[?2026;1$y", "\x1B[?2026;3$y", "\x1B[?2026;4$y", "\x1B[?25;1$y"}) {
    TerminalInfo i;
    ParseTerminalReplies(mode, i);
    EXPECT_EQ(i.synchronized_output, std::string_view(mode) == "\x1B[?2026;1$y") << mode + 1;
  }
}

TEST(ReplyParserTest, TheRoundEndsOnlyWithACompleteDeviceAttributesReply) {
  const std::string round = "\x1B[3;4R\x1B]11;rgb:0000/0000/8080\x1B\\\x1B[?64;1c";
  for (std::size_t cut = 0; cut < round.size(); ++cut) {
    TerminalInfo info;
    EXPECT_FALSE(ParseTerminalReplies(std::string_view(round).substr(0, cut), info)) << cut;
  }
  TerminalInfo info;
  // An OSC reply cut short: its colour is not taken.
  ParseTerminalReplies("\x1B]11;rgb:0000/0000/80", info);
  EXPECT_EQ(info.background, std::nullopt);
  // A secondary device-attributes reply is not the fence.
  EXPECT_FALSE(ParseTerminalReplies("\x1B[>41;390;0c", info));
}

// XTVERSION's answer names the terminal; it is never a key.
TEST(ReplyParserTest, TheTerminalsName) {
  TerminalInfo info;
  info.pictures = NextAnswers(info.pictures, RoundSent({}));
  std::string typed;
  EXPECT_TRUE(ParseTerminalReplies("a\x1BP>|kitty(0.26.5)\x1B\\b\x1BP1$r0m\x1B\\\x1B[?62;c", info, &typed));
  EXPECT_EQ(info.pictures.terminal_name, "kitty(0.26.5)");
  EXPECT_EQ(typed, "ab");
  TerminalInfo cut;
  cut.pictures = info.pictures;
  typed.clear();
  EXPECT_FALSE(ParseTerminalReplies("\x1BP>|XTe", cut, &typed));
  EXPECT_EQ(typed, "\x1BP>|XTe") << "its rest comes with the next bytes";
  // A string that another sequence cuts short (Alt-Shift-P typed, or a
  // broken answer) does not swallow the fence.
  TerminalInfo broken;
  broken.pictures = info.pictures;
  EXPECT_TRUE(ParseTerminalReplies("\x1BP>|XTe\x1B[?62;4c", broken));
  EXPECT_TRUE(ParseTerminalReplies("\x1B_Gi=7301;O\x1B[?62;4c", broken));
}

// XTSMGRAPHICS: the registers and the largest sixel picture, as xterm
// answers them; an item the terminal has not, or a broken answer, teaches
// nothing; none of them is a key, and after the fence they are late.
TEST(ReplyParserTest, TheSixelLimits) {
  const struct {
    const char* replies;
    PixelSize limit;
    int registers;
  } cases[] = {
      {"\x1B[?1;0;256S\x1B[?2;0;1000;1000S", {1000, 1000}, 256},
      {"\x1B[?2;0;1000;858S\x1B[?1;0;16S", {1000, 858}, 16},
      {"\x1B[?1;3;0S\x1B[?2;1;0S", {}, 0},
      {"\x1B[?1;0S\x1B[?2;0;1000S\x1B[?2;0;0;800S", {}, 0},
  };
  for (const auto& c : cases) {
    TerminalInfo info;
    info.pictures = NextAnswers(info.pictures, RoundSent({}));
    std::string typed;
    EXPECT_TRUE(ParseTerminalReplies(std::string("k") + c.replies + "\x1B[?63;4c", info, &typed)) << c.replies;
    EXPECT_EQ(typed, "k") << c.replies;
    EXPECT_EQ(info.pictures.sixel_limit, c.limit) << c.replies;
    EXPECT_EQ(info.pictures.sixel_registers, c.registers) << c.replies;
  }
  TerminalInfo late;
  late.pictures = NextAnswers(late.pictures, RoundSent({}));
  EXPECT_TRUE(ParseTerminalReplies("\x1B[?63;4c\x1B[?1;0;256S", late));
  EXPECT_EQ(late.pictures.sixel_registers, 0);
}

// kitty's graphics answers, the pixel sizes and sixel in the attributes are
// read; none of them is ever a key.
TEST(ReplyParserTest, PictureAnswers) {
  const PictureAnswers asked = NextAnswers({}, RoundSent({true, true}));
  TerminalInfo info;
  info.pictures = asked;
  std::string typed;
  EXPECT_TRUE(ParseTerminalReplies("a\x1B_Gi=7301;OK\x1B\\" "b\x1B_Gi=7302,r=1;OK\x1B\\"
                                   "\x1B[4;540;900t\x1B[6;18;9t\x1B[?62;c",
                                   info, &typed));
  EXPECT_EQ(typed, "ab");
  EXPECT_TRUE(info.pictures.kitty);
  EXPECT_TRUE(info.pictures.kitty_frames);
  EXPECT_FALSE(info.pictures.sixel);
  EXPECT_EQ(info.pictures.text_area, (PixelSize{900, 540}));
  EXPECT_EQ(info.pictures.cell, (PixelSize{9, 18}));

  TerminalInfo xterm;
  xterm.pictures = asked;
  typed.clear();
  EXPECT_TRUE(ParseTerminalReplies("\x1B[?63;1;2;4;6;9;15;16;22;28c\x1B_Gi=7301;OK\x1B\\", xterm, &typed));
  EXPECT_TRUE(xterm.pictures.sixel);
  EXPECT_FALSE(xterm.pictures.kitty) << "after the attributes: late";
  EXPECT_EQ(typed, "");

  TerminalInfo refused;
  refused.pictures = asked;
  EXPECT_TRUE(ParseTerminalReplies("\x1B_Gi=7301;ENOTSUP:no\x1B\\\x1B_Gi=7302;EINVAL:frames\x1B\\\x1B[?64;4c", refused));
  EXPECT_FALSE(refused.pictures.kitty);
  EXPECT_FALSE(refused.pictures.kitty_frames);
  EXPECT_TRUE(refused.pictures.sixel);

  // An answer cut short waits for its rest, which comes with the next bytes.
  TerminalInfo cut;
  typed.clear();
  EXPECT_FALSE(ParseTerminalReplies("\x1B_Gi=7301;O", cut, &typed));
  EXPECT_EQ(typed, "\x1B_Gi=7301;O");
}

TEST(ReplyParserTest, SixelInTheAttributes) {
  EXPECT_TRUE(ListsSixel("63;1;2;4;6;9;15;16;22;28"));
  EXPECT_TRUE(ListsSixel("4"));
  EXPECT_FALSE(ListsSixel("62;"));
  EXPECT_FALSE(ListsSixel("64;14;44"));
  EXPECT_FALSE(ListsSixel(""));
}

}  // namespace
}  // namespace vif
