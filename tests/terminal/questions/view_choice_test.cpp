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
