#include "terminal/questions/picture_answers.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/questions/answer_events.h"
#include "terminal/questions/view_choice.h"

namespace vif {
namespace {

using namespace vif::test;
using State = PictureAnswers::State;

// Every answer in each state: what the step gives.
TEST(PictureAnswersTest, TransitionTable) {
  const PictureAnswers unasked;
  auto in = [](State state, KittyAsked kitty) {
    PictureAnswers a;
    a.state = state;
    a.kitty_asked = kitty;
    return a;
  };
  const PictureAnswers first = in(State::kFirstRound, KittyAsked::kNot);
  const PictureAnswers first_kitty = in(State::kFirstRound, KittyAsked::kFirst);
  const PictureAnswers first_answered = in(State::kFirstAnswered, KittyAsked::kNot);
  const PictureAnswers first_answered_kitty = in(State::kFirstAnswered, KittyAsked::kFirst);
  const PictureAnswers second = in(State::kSecondRound, KittyAsked::kNot);
  const PictureAnswers second_kitty = in(State::kSecondRound, KittyAsked::kSecond);
  const PictureAnswers answered = in(State::kAnswered, KittyAsked::kSecond);
  auto state = [](State to) { return [to](PictureAnswers& a) { a.state = to; }; };
  auto kitty = [](PictureAnswers& a) { a.kitty = true; };
  auto frames = [](PictureAnswers& a) { a.kitty_frames = true; };
  struct Case {
    const char* name;
    PictureAnswers from;
    PictureAnswer answer;
    PictureAnswers to;
  };
  const std::vector<Case> cases = {
      // Nothing asked: only a round's sending counts.
      {"unasked: the first round, kitty's questions in it", unasked, Sent(true, true),
       With(unasked, [](auto& a) { a.state = State::kFirstRound; a.kitty_asked = KittyAsked::kFirst; a.modes_asked = true; })},
      {"unasked: the first round, without", unasked, Sent(false), With(unasked, state(State::kFirstRound))},
      {"unasked: an OK", unasked, KittyOk(kKittyQueryImageId), unasked},
      {"unasked: attributes", unasked, Attributes(true), unasked},
      {"unasked: the cell", unasked, Cell(9, 18), unasked},
      {"unasked: a name", unasked, Name("kitty(0.26.5)"), unasked},
      // The first round, kitty's questions in it.
      {"kitty's OK to the query", first_kitty, KittyOk(kKittyQueryImageId), With(first_kitty, kitty)},
      {"kitty's OK to the frame", first_kitty, KittyOk(kKittyFrameProbeImageId), With(first_kitty, frames)},
      {"an error to the query", first_kitty, KittyError(kKittyQueryImageId), first_kitty},
      {"an error to the frame", first_kitty, KittyError(kKittyFrameProbeImageId), first_kitty},
      {"an OK for another image", first_kitty, KittyOk(99), first_kitty},
      {"attributes with sixel", first_kitty, Attributes(true),
       With(first_kitty, [](auto& a) { a.sixel = true; a.state = State::kFirstAnswered; })},
      {"attributes without", first_kitty, Attributes(false), first_answered_kitty},
      {"the cell", first_kitty, Cell(9, 18), With(first_kitty, [](auto& a) { a.cell = {9, 18}; })},
      {"the text area", first_kitty, Area(900, 540), With(first_kitty, [](auto& a) { a.text_area = {900, 540}; })},
      {"a cell of no size", first_kitty, Cell(0, 18), first_kitty},
      {"the name", first_kitty, Name("kitty(0.26.5)"),
       With(first_kitty, [](auto& a) { a.terminal_name = "kitty(0.26.5)"; })},
      {"a round while one is out", first_kitty, Sent(true), first_kitty},
      // The first round without kitty's questions: an OK is not an answer to them.
      {"first, unasked: an OK", first, KittyOk(kKittyQueryImageId), first},
      {"first, unasked: the frame's OK", first, KittyOk(kKittyFrameProbeImageId), first},
      {"first, unasked: the name", first, Name("WezTerm 20230712"),
       With(first, [](auto& a) { a.terminal_name = "WezTerm 20230712"; })},
      {"first, unasked: attributes", first, Attributes(false), first_answered},
      // The first round answered: late answers, or the second round.
      {"late: kitty's OK", first_answered_kitty, KittyOk(kKittyQueryImageId), first_answered_kitty},
      {"late: the frame's OK", first_answered_kitty, KittyOk(kKittyFrameProbeImageId), first_answered_kitty},
      {"late: attributes again", first_answered, Attributes(true), first_answered},
      {"late: the cell", first_answered, Cell(9, 18), first_answered},
      {"late: the text area", first_answered, Area(900, 540), first_answered},
      {"late: the name", first_answered, Name("kitty(0.26.5)"), first_answered},
      {"the second round, kitty's questions in it", first_answered, Sent(true), second_kitty},
      {"the second round, the modes only", first_answered, Sent(false, true),
       With(second, [](auto& a) { a.modes_asked = true; })},
      {"kitty asked in both: the first's", first_answered_kitty, Sent(true),
       in(State::kSecondRound, KittyAsked::kFirst)},
      // The second round, kitty's questions in it.
      {"second: kitty's OK", second_kitty, KittyOk(kKittyQueryImageId), With(second_kitty, kitty)},
      {"second: the frame's OK", second_kitty, KittyOk(kKittyFrameProbeImageId), With(second_kitty, frames)},
      {"second: an error", second_kitty, KittyError(kKittyQueryImageId), second_kitty},
      {"second: attributes, sixel said in the first", second_kitty, Attributes(true), answered},
      {"second: the cell is the first's", second_kitty, Cell(9, 18), second_kitty},
      {"second: the text area", second_kitty, Area(900, 540), second_kitty},
      {"second: the name", second_kitty, Name("kitty"), second_kitty},
      {"second: a third round", second_kitty, Sent(true), second_kitty},
      {"second, unasked: an OK", second, KittyOk(kKittyQueryImageId), second},
      {"second, unasked: attributes", second, Attributes(false), in(State::kAnswered, KittyAsked::kNot)},
      // Answered: nothing counts.
      {"answered: kitty's OK", answered, KittyOk(kKittyQueryImageId), answered},
      {"answered: the frame's OK", answered, KittyOk(kKittyFrameProbeImageId), answered},
      {"answered: attributes", answered, Attributes(true), answered},
      {"answered: the cell", answered, Cell(9, 18), answered},
      {"answered: the text area", answered, Area(900, 540), answered},
      {"answered: the name", answered, Name("kitty"), answered},
      {"answered: a round", answered, Sent(true), answered},
  };
  for (const Case& c : cases) EXPECT_EQ(NextAnswers(c.from, c.answer), c.to) << c.name;
}

// Whole rounds as terminals answer them, and the view each gets.
TEST(PictureAnswersTest, ViewFromTheRound) {
  struct Case {
    const char* name;
    std::vector<PictureAnswer> round;
    ShownAs shown_as;
    bool frames;
  };
  const PictureAnswer kitty_first = Sent(true), plain_first = Sent(false);
  const std::vector<Case> cases = {
      {"kitty", {kitty_first, KittyOk(kKittyQueryImageId), KittyOk(kKittyFrameProbeImageId), Area(900, 540),
                 Cell(9, 18), Attributes(false)}, ShownAs::kKitty, true},
      {"kitty without frames", {kitty_first, KittyOk(kKittyQueryImageId), KittyError(kKittyFrameProbeImageId),
                                Cell(9, 18), Attributes(false)}, ShownAs::kKitty, false},
      {"sixel", {plain_first, Attributes(true), Cell(8, 16)}, ShownAs::kCells, false},  // the cell came late
      {"sixel, sized", {plain_first, Cell(8, 16), Attributes(true)}, ShownAs::kSixel, false},
      {"both", {kitty_first, KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)}, ShownAs::kKitty, false},
      {"neither", {kitty_first, Cell(9, 18), Attributes(false)}, ShownAs::kCells, false},
      {"late kitty", {kitty_first, Cell(9, 18), Attributes(false), KittyOk(kKittyQueryImageId)}, ShownAs::kCells,
       false},
      {"late kitty, sixel", {kitty_first, Cell(9, 18), Attributes(true), KittyOk(kKittyQueryImageId)},
       ShownAs::kSixel, false},
      {"never (no attributes)", {kitty_first, KittyOk(kKittyQueryImageId), Cell(9, 18)}, ShownAs::kCells, false},
      {"kitty with no size", {kitty_first, KittyOk(kKittyQueryImageId), Attributes(false)}, ShownAs::kCells, false},
      {"kitty sized by its area", {kitty_first, KittyOk(kKittyQueryImageId), Area(900, 540), Attributes(false)},
       ShownAs::kKitty, false},
      {"nothing sent: no answer counts", {KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)},
       ShownAs::kCells, false},
      {"an OK that was not asked for", {plain_first, KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(false)},
       ShownAs::kCells, false},
      // The terminal named itself; kitty's questions in a second round.
      {"kitty, second round", {plain_first, Cell(9, 18), Name("kitty(0.26.5)"), Attributes(false), Sent(true),
                               KittyOk(kKittyQueryImageId), KittyOk(kKittyFrameProbeImageId), Attributes(false)},
       ShownAs::kKitty, true},
      {"second round, sixel from the first", {plain_first, Cell(9, 18), Attributes(true), Sent(true),
                                              KittyOk(kKittyQueryImageId), Attributes(false)}, ShownAs::kKitty, false},
      {"second round never answered", {plain_first, Cell(9, 18), Attributes(false), Sent(true),
                                       KittyOk(kKittyQueryImageId)}, ShownAs::kCells, false},
      {"second round never answered, sixel", {plain_first, Cell(9, 18), Attributes(true), Sent(true)},
       ShownAs::kSixel, false},
      {"second round, late kitty", {plain_first, Cell(9, 18), Attributes(false), Sent(true), Attributes(false),
                                    KittyOk(kKittyQueryImageId)}, ShownAs::kCells, false},
  };
  for (const Case& c : cases) {
    const ViewDecision d = ChooseView(TerminalView::kAuto, AfterRound(c.round), {});
    EXPECT_EQ(d.shown_as, c.shown_as) << c.name;
    EXPECT_EQ(d.kitty_frames, c.frames) << c.name;
    EXPECT_TRUE(d.refusal.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vif
