#include "terminal/picture_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vif {
namespace {

using Kind = PictureAnswer::Kind;
using State = PictureAnswers::State;

PictureAnswer KittyOk(std::uint32_t id) { return {Kind::kKittyReply, id, true, false, {}}; }
PictureAnswer KittyError(std::uint32_t id) { return {Kind::kKittyReply, id, false, false, {}}; }
PictureAnswer Attributes(bool sixel) { return {Kind::kDeviceAttributes, 0, false, sixel, {}}; }
PictureAnswer Cell(int w, int h) { return {Kind::kCellPixels, 0, false, false, {w, h}}; }
PictureAnswer Area(int w, int h) { return {Kind::kTextAreaPixels, 0, false, false, {w, h}}; }

// Every answer in each state: what the step gives.
TEST(PictureAnswersTest, TransitionTable) {
  PictureAnswers asking;
  PictureAnswers fenced;
  fenced.state = State::kFenced;
  struct Case {
    const char* name;
    PictureAnswers from;
    PictureAnswer answer;
    PictureAnswers to;
  };
  auto with = [](PictureAnswers a, auto change) {
    change(a);
    return a;
  };
  const std::vector<Case> cases = {
      {"kitty's OK to the query", asking, KittyOk(kKittyQueryImageId), with(asking, [](auto& a) { a.kitty = true; })},
      {"kitty's OK to the frame", asking, KittyOk(kKittyFrameProbeImageId),
       with(asking, [](auto& a) { a.kitty_frames = true; })},
      {"an error to the query", asking, KittyError(kKittyQueryImageId), asking},
      {"an error to the frame", asking, KittyError(kKittyFrameProbeImageId), asking},
      {"an OK for another image", asking, KittyOk(99), asking},
      {"attributes with sixel", asking, Attributes(true),
       with(asking, [](auto& a) { a.sixel = true; a.state = State::kFenced; })},
      {"attributes without", asking, Attributes(false), fenced},
      {"the cell", asking, Cell(9, 18), with(asking, [](auto& a) { a.cell = {9, 18}; })},
      {"the text area", asking, Area(900, 540), with(asking, [](auto& a) { a.text_area = {900, 540}; })},
      {"a cell of no size", asking, Cell(0, 18), asking},
      {"late: kitty's OK", fenced, KittyOk(kKittyQueryImageId), fenced},
      {"late: the frame's OK", fenced, KittyOk(kKittyFrameProbeImageId), fenced},
      {"late: attributes again", fenced, Attributes(true), fenced},
      {"late: the cell", fenced, Cell(9, 18), fenced},
      {"late: the text area", fenced, Area(900, 540), fenced},
  };
  for (const Case& c : cases) EXPECT_EQ(NextAnswers(c.from, c.answer), c.to) << c.name;
}

PictureAnswers AfterRound(const std::vector<PictureAnswer>& answers, PictureAnswers start = {}) {
  for (const PictureAnswer& a : answers) start = NextAnswers(start, a);
  return start;
}

// Whole rounds as terminals answer them, and the view each gets.
TEST(PictureAnswersTest, ViewFromTheRound) {
  struct Case {
    const char* name;
    std::vector<PictureAnswer> round;
    ShownAs shown_as;
    bool frames;
  };
  const std::vector<Case> cases = {
      {"kitty", {KittyOk(kKittyQueryImageId), KittyOk(kKittyFrameProbeImageId), Area(900, 540), Cell(9, 18),
                 Attributes(false)}, ShownAs::kKitty, true},
      {"kitty without frames", {KittyOk(kKittyQueryImageId), KittyError(kKittyFrameProbeImageId), Cell(9, 18),
                                Attributes(false)}, ShownAs::kKitty, false},
      {"sixel", {Attributes(true), Cell(8, 16)}, ShownAs::kCells, false},  // the cell came late
      {"sixel, sized", {Cell(8, 16), Attributes(true)}, ShownAs::kSixel, false},
      {"both", {KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)}, ShownAs::kKitty, false},
      {"neither", {Cell(9, 18), Attributes(false)}, ShownAs::kCells, false},
      {"late kitty", {Cell(9, 18), Attributes(false), KittyOk(kKittyQueryImageId)}, ShownAs::kCells, false},
      {"late kitty, sixel", {Cell(9, 18), Attributes(true), KittyOk(kKittyQueryImageId)}, ShownAs::kSixel, false},
      {"never (no attributes)", {KittyOk(kKittyQueryImageId), Cell(9, 18)}, ShownAs::kCells, false},
      {"kitty with no size", {KittyOk(kKittyQueryImageId), Attributes(false)}, ShownAs::kCells, false},
      {"kitty sized by its area", {KittyOk(kKittyQueryImageId), Area(900, 540), Attributes(false)}, ShownAs::kKitty,
       false},
  };
  for (const Case& c : cases) {
    const ViewDecision d = ChooseView(TerminalView::kAuto, AfterRound(c.round), {});
    EXPECT_EQ(d.shown_as, c.shown_as) << c.name;
    EXPECT_EQ(d.kitty_frames, c.frames) << c.name;
    EXPECT_TRUE(d.refusal.empty()) << c.name;
  }
}

// What the user asked for, and where the program runs.
TEST(PictureAnswersTest, WantedAndSetting) {
  const PictureAnswers kitty = AfterRound({KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)});
  const PictureAnswers none = AfterRound({Cell(9, 18), Attributes(false)});
  const PictureAnswers unsized = AfterRound({KittyOk(kKittyQueryImageId), Attributes(false)});
  const TerminalSetting plain, tmux{true, false}, sixteen{false, true};
  struct Case {
    const char* name;
    TerminalView wanted;
    PictureAnswers answers;
    TerminalSetting setting;
    ShownAs shown_as;
    std::string refusal;
  };
  const std::string no_pictures = "this terminal draws no pictures (neither kitty's graphics nor sixel); use --cells";
  const std::vector<Case> cases = {
      {"auto", TerminalView::kAuto, kitty, plain, ShownAs::kKitty, ""},
      {"--cells", TerminalView::kCells, kitty, plain, ShownAs::kCells, ""},
      {"--pixels", TerminalView::kPixels, kitty, plain, ShownAs::kKitty, ""},
      {"--pixels, none", TerminalView::kPixels, none, plain, ShownAs::kCells, no_pictures},
      {"--pixels, no size", TerminalView::kPixels, unsized, plain, ShownAs::kCells,
       "this terminal does not say its size in pixels, so no picture fits; use --cells"},
      {"tmux", TerminalView::kAuto, kitty, tmux, ShownAs::kCells, ""},
      {"tmux, --pixels, it passes them", TerminalView::kPixels, kitty, tmux, ShownAs::kKitty, ""},
      {"tmux, --pixels, none", TerminalView::kPixels, none, tmux, ShownAs::kCells,
       "tmux or screen passes no pictures through here; run it outside, or use --cells"},
      {"16 colours", TerminalView::kAuto, kitty, sixteen, ShownAs::kCells, ""},
      {"16 colours, --pixels", TerminalView::kPixels, kitty, sixteen, ShownAs::kKitty, ""},
  };
  for (const Case& c : cases) {
    const ViewDecision d = ChooseView(c.wanted, c.answers, c.setting);
    EXPECT_EQ(d.shown_as, c.shown_as) << c.name;
    EXPECT_EQ(d.refusal, c.refusal) << c.name;
  }
}

TEST(PictureAnswersTest, SixelInTheAttributes) {
  EXPECT_TRUE(ListsSixel("63;1;2;4;6;9;15;16;22;28"));
  EXPECT_TRUE(ListsSixel("4"));
  EXPECT_FALSE(ListsSixel("62;"));
  EXPECT_FALSE(ListsSixel("64;14;44"));
  EXPECT_FALSE(ListsSixel(""));
}

TEST(PictureAnswersTest, CellPixelsAndMultiplexers) {
  PictureAnswers a;
  EXPECT_FALSE(CellPixels(a, 100, 30).known());
  a.text_area = {900, 540};
  EXPECT_EQ(CellPixels(a, 100, 30), (PixelSize{9, 18}));
  a.cell = {10, 20};
  EXPECT_EQ(CellPixels(a, 100, 30), (PixelSize{10, 20}));
  EXPECT_TRUE(InsideMultiplexer("xterm-kitty", true));
  EXPECT_TRUE(InsideMultiplexer("screen-256color", false));
  EXPECT_TRUE(InsideMultiplexer("tmux-256color", false));
  EXPECT_FALSE(InsideMultiplexer("xterm-256color", false));
}

}  // namespace
}  // namespace vif
