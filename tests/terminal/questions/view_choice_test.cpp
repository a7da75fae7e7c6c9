#include "terminal/questions/view_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/questions/answer_events.h"

namespace vif {
namespace {

using namespace vif::test;

// What the user asked for, and where the program runs.
TEST(ViewChoiceTest, WantedAndSetting) {
  const PictureAnswers kitty = AfterRound({Sent(true), KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)});
  const PictureAnswers none = AfterRound({Sent(true), Cell(9, 18), Attributes(false)});
  const PictureAnswers unsized = AfterRound({Sent(true), KittyOk(kKittyQueryImageId), Attributes(false)});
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

// Where the terminal draws no pictures, the cells where the tall screen's
// 80x50 fits, else the symbols, which go with the size; pictures fit any
// size, and --cells and --symbols do not move.
TEST(ViewChoiceTest, TheCellsWhereTheyFitElseTheSymbols) {
  const PictureAnswers kitty = AfterRound({Sent(true), KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)});
  const PictureAnswers none = AfterRound({Sent(true), Cell(9, 18), Attributes(false)});
  const TerminalSetting plain, tmux{true, false}, sixteen{false, true};
  const std::string tiny = "the terminal is 39x12, and the show needs 40x12 at least; enlarge it, or use --window";
  struct Case {
    const char* name;
    TerminalView wanted;
    PictureAnswers answers;
    TerminalSetting setting;
    CellCount size;
    ShownAs shown_as;
    bool follows_size;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"80x24", TerminalView::kAuto, none, plain, {80, 24}, ShownAs::kSymbols, true, ""},
      {"80x50", TerminalView::kAuto, none, plain, {80, 50}, ShownAs::kCells, true, ""},
      {"132x52", TerminalView::kAuto, none, plain, {132, 52}, ShownAs::kCells, true, ""},
      {"100x49", TerminalView::kAuto, none, plain, {100, 49}, ShownAs::kSymbols, true, ""},
      {"79x60", TerminalView::kAuto, none, plain, {79, 60}, ShownAs::kSymbols, true, ""},
      {"size unknown", TerminalView::kAuto, none, plain, {}, ShownAs::kCells, true, ""},
      {"40x12", TerminalView::kAuto, none, plain, {40, 12}, ShownAs::kSymbols, true, ""},
      {"39x12", TerminalView::kAuto, none, plain, {39, 12}, ShownAs::kSymbols, true, tiny},
      {"kitty at 80x24", TerminalView::kAuto, kitty, plain, {80, 24}, ShownAs::kKitty, false, ""},
      {"tmux at 80x24", TerminalView::kAuto, kitty, tmux, {80, 24}, ShownAs::kSymbols, true, ""},
      {"tmux at 80x50", TerminalView::kAuto, kitty, tmux, {80, 50}, ShownAs::kCells, true, ""},
      {"16 colours at 80x24", TerminalView::kAuto, none, sixteen, {80, 24}, ShownAs::kSymbols, true, ""},
      {"--cells at 80x24", TerminalView::kCells, none, plain, {80, 24}, ShownAs::kCells, false, ""},
      {"--symbols at 80x50", TerminalView::kSymbols, none, plain, {80, 50}, ShownAs::kSymbols, false, ""},
      {"--symbols in kitty", TerminalView::kSymbols, kitty, plain, {200, 60}, ShownAs::kSymbols, false, ""},
      {"--pixels at 80x24", TerminalView::kPixels, kitty, plain, {80, 24}, ShownAs::kKitty, false, ""},
  };
  for (const Case& c : cases) {
    const ViewDecision d = ChooseView(c.wanted, c.answers, c.setting, c.size);
    EXPECT_EQ(d.shown_as, c.shown_as) << c.name;
    EXPECT_EQ(d.follows_size, c.follows_size) << c.name;
    EXPECT_EQ(d.refusal, c.refusal) << c.name;
  }

  // A resize: the view that goes with the size moves; the others stay.
  const ViewDecision small = ChooseView(TerminalView::kAuto, none, plain, {80, 24});
  struct Resize {
    ViewDecision before;
    CellCount now;
    ShownAs shown_as;
  };
  const Resize resizes[] = {
      {small, {80, 50}, ShownAs::kCells},
      {small, {80, 30}, ShownAs::kSymbols},
      {ViewAtSize(small, {80, 50}), {80, 24}, ShownAs::kSymbols},
      {ChooseView(TerminalView::kCells, none, plain, {80, 50}), {80, 24}, ShownAs::kCells},
      {ChooseView(TerminalView::kSymbols, none, plain, {80, 24}), {80, 50}, ShownAs::kSymbols},
      {ChooseView(TerminalView::kAuto, kitty, plain, {80, 24}), {80, 50}, ShownAs::kKitty},
  };
  for (const Resize& r : resizes)
    EXPECT_EQ(ViewAtSize(r.before, r.now).shown_as, r.shown_as) << r.now.columns << "x" << r.now.rows;
}

TEST(ViewChoiceTest, CellPixels) {
  PictureAnswers a;
  EXPECT_FALSE(CellPixels(a, 100, 30).known());
  a.text_area = {900, 540};
  EXPECT_EQ(CellPixels(a, 100, 30), (PixelSize{9, 18}));
  a.cell = {10, 20};
  EXPECT_EQ(CellPixels(a, 100, 30), (PixelSize{10, 20}));
}

}  // namespace
}  // namespace vif
