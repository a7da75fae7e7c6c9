/*
 * Checks how a terminal's answers are gathered and turned into a choice of picture output.
 * NextAnswers is a step: it takes the answers so far and one more, and gives the new state; the
 * sending of a round is itself such a step. The helpers build single answers and AfterRound runs a
 * list of them, whose result goes to ChooseView for the view or to SecondRoundPlan for what to ask
 * next. The order within a list matters, since device attributes close a round and what comes
 * after them is late. Everything is compared by value, with no terminal and no clock.
 */
#include "terminal/picture_answers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vif {
namespace {

using Kind = PictureAnswer::Kind;
using State = PictureAnswers::State;

// The base of the builders below: they set the fields their kind needs and leave the others at
// their defaults.
PictureAnswer Of(Kind kind) {
  PictureAnswer a;
  a.kind = kind;
  return a;
}
// The image id tells which question is answered: kKittyQueryImageId for graphics as such,
// kKittyFrameProbeImageId for frames. Any other id, such as the 99 in the table, answers neither.
PictureAnswer Kitty(std::uint32_t id, bool ok) {
  PictureAnswer a = Of(Kind::kKittyReply);
  a.image_id = id;
  a.ok = ok;
  return a;
}
PictureAnswer KittyOk(std::uint32_t id) { return Kitty(id, true); }
PictureAnswer KittyError(std::uint32_t id) { return Kitty(id, false); }
// Device attributes do two things in the tests below: they say whether the terminal has sixel, and
// they end the round.
PictureAnswer Attributes(bool sixel) {
  PictureAnswer a = Of(Kind::kDeviceAttributes);
  a.sixel = sixel;
  return a;
}
// Width comes before height, for a cell as for the whole text area.
PictureAnswer Sized(Kind kind, int w, int h) {
  PictureAnswer a = Of(kind);
  a.size = {w, h};
  return a;
}
PictureAnswer Cell(int w, int h) { return Sized(Kind::kCellPixels, w, h); }
PictureAnswer Area(int w, int h) { return Sized(Kind::kTextAreaPixels, w, h); }
PictureAnswer Name(const char* name) {
  PictureAnswer a = Of(Kind::kTerminalName);
  a.name = name;
  return a;
}
// Sending a round is passed to NextAnswers like an answer, so a list of steps can show what was
// asked and what came back in their order. The modes are left out unless a case needs them.
PictureAnswer Sent(bool kitty, bool modes = false) { return RoundSent({kitty, modes}); }

// The state is taken by value, so the change is made to a copy and the named states stay as they
// are for the other cases.
PictureAnswers With(PictureAnswers a, const std::function<void(PictureAnswers&)>& change) {
  change(a);
  return a;
}

// Every answer in each state: what the step gives.
TEST(PictureAnswersTest, TransitionTable) {
  // A default PictureAnswers is the state before anything is sent. In it every answer is ignored,
  // since nobody asked.
  const PictureAnswers unasked;
  // Sets just the state and the round in which kitty was asked, and leaves every finding empty. A
  // case then shows in its last column exactly what one step adds.
  auto in = [](State state, KittyAsked kitty) {
    PictureAnswers a;
    a.state = state;
    a.kitty_asked = kitty;
    return a;
  };
  // KittyAsked is part of the state because an OK counts only in the round that asked for it; the
  // state by itself does not say whether the question was in it.
  const PictureAnswers first = in(State::kFirstRound, KittyAsked::kNot);
  const PictureAnswers first_kitty = in(State::kFirstRound, KittyAsked::kFirst);
  const PictureAnswers first_answered = in(State::kFirstAnswered, KittyAsked::kNot);
  const PictureAnswers first_answered_kitty = in(State::kFirstAnswered, KittyAsked::kFirst);
  const PictureAnswers second = in(State::kSecondRound, KittyAsked::kNot);
  const PictureAnswers second_kitty = in(State::kSecondRound, KittyAsked::kSecond);
  // Kitty's questions were in the second round here, but nothing was found, which makes any answer
  // that wrongly gets through visible as a change.
  const PictureAnswers answered = in(State::kAnswered, KittyAsked::kSecond);
  // The wanted state is captured by value, because the returned function runs after this call has
  // ended and a reference would dangle.
  auto state = [](State to) { return [to](PictureAnswers& a) { a.state = to; }; };
  auto kitty = [](PictureAnswers& a) { a.kitty = true; };
  auto frames = [](PictureAnswers& a) { a.kitty_frames = true; };
  // One step: from, answer, to. The whole struct is compared, so a step that also changes a field
  // it should leave alone fails, even if the state itself is right.
  struct Case {
    const char* name;
    PictureAnswers from;
    PictureAnswer answer;
    PictureAnswers to;
  };
  // Findings are taken in while a round is open. The sizes, the name and sixel come from the first
  // round alone: Attributes(true) in the second moves the state to kAnswered but leaves sixel
  // false. A cell of 0 by 18 is ignored, since a size needs both sides. When kitty was asked in
  // the first round, asking again keeps kFirst, so an OK in the second is not counted.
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
  // EXPECT and not ASSERT, so one run shows every failing step; the name tells the rows apart.
  for (const Case& c : cases) EXPECT_EQ(NextAnswers(c.from, c.answer), c.to) << c.name;
}

// Runs the steps from left to right, each on the result of the one before. With the default start
// nothing has been asked, so a list has to begin with a Sent for its answers to count.
PictureAnswers AfterRound(const std::vector<PictureAnswer>& answers, PictureAnswers start = {}) {
  for (const PictureAnswer& a : answers) start = NextAnswers(start, a);
  return start;
}

// Whole rounds as terminals answer them, and the view each gets.
TEST(PictureAnswersTest, ViewFromTheRound) {
  // The round holds what was sent as well as what came back. The frames flag is expected
  // separately, because kitty's graphics may work without them.
  struct Case {
    const char* name;
    std::vector<PictureAnswer> round;
    ShownAs shown_as;
    bool frames;
  };
  const PictureAnswer kitty_first = Sent(true), plain_first = Sent(false);
  // A picture needs a way to draw it and a size, both known before the attributes close the first
  // round. In the first sixel row the attributes come first and the cell is late, so cells are
  // shown; with the two swapped it is sixel. Kitty is preferred where both are there. A second
  // round left open gives no kitty even after an OK, but sixel from the first round still stands.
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
    // The empty setting means no multiplexer and no limit to sixteen colours, so the answers alone
    // decide.
    const ViewDecision d = ChooseView(TerminalView::kAuto, AfterRound(c.round), {});
    EXPECT_EQ(d.shown_as, c.shown_as) << c.name;
    EXPECT_EQ(d.kitty_frames, c.frames) << c.name;
    // With kAuto there is nothing to refuse: a terminal that draws no pictures gets cells without
    // a message.
    EXPECT_TRUE(d.refusal.empty()) << c.name;
  }
}

// What goes in which round: kitty's questions only where the terminal is
// known to take them, never inside tmux or screen, and never where the
// answer could not change the view.
TEST(PictureAnswersTest, WhichRoundAsksWhat) {
  auto setting = [](TerminalEnvironment e) { return TerminalSettingFor(e); };
  // Sets TERM and nothing else, so a case shows the effect of that one variable; the environments
  // below add one or two more.
  auto env = [](std::string_view term) {
    TerminalEnvironment e;
    e.term = term;
    return e;
  };
  // TERM says nothing about kitty here. The window id is the sole hint, and it is weaker than a
  // name the terminal gives for itself.
  TerminalEnvironment kitty_window = env("xterm-256color");
  kitty_window.kitty_window_id = true;
  TerminalEnvironment wezterm = env("xterm-256color");
  wezterm.term_program = "WezTerm";
  TerminalEnvironment konsole = env("xterm-256color");
  konsole.konsole_version = true;
  TerminalEnvironment gnome = env("xterm-256color");
  gnome.vte_version = true;
  // A program inside tmux can still see the window id of the kitty around it, so the id must not
  // count once tmux is known.
  TerminalEnvironment tmux_in_kitty = env("tmux-256color");
  tmux_in_kitty.tmux = true;
  tmux_in_kitty.kitty_window_id = true;
  TerminalEnvironment sixteen = env("xterm-16color");
  sixteen.sixteen_colours = true;
  const PictureAnswers kitty_named =
      AfterRound({Sent(false), Name("kitty(0.26.5)"), Cell(9, 18), Attributes(false)});
  const PictureAnswers xterm_named =
      AfterRound({Sent(false), Name("XTerm(379)"), Cell(9, 18), Attributes(true)});
  // The terminal answered but gave no name, so a second round can rest on the environment alone.
  const PictureAnswers unnamed = AfterRound({Sent(false), Attributes(false)});
  // No device attributes came, so the first round never ended and no second one may follow,
  // whatever TERM says.
  const PictureAnswers unanswered = AfterRound({Sent(false)});
  // Both questions were already in the first round, which leaves nothing for a second.
  const PictureAnswers kitty_asked = AfterRound({Sent(true, true), Name("kitty(0.26.5)"), Attributes(false)});
  // The fields are kitty's questions and then the modes, in the same order as the arguments of
  // Sent.
  const RoundPlan none{}, modes{false, true}, both{true, true};
  // One terminal and one wish of the user, with the plan expected for each round. A plan of none
  // for the second means that no second round is sent.
  struct Case {
    const char* name;
    TerminalEnvironment environment;
    TerminalView wanted;
    RoundPlan first;
    PictureAnswers answers;  // to the first round
    RoundPlan second;
  };
  // A known TERM puts the questions in the first round; otherwise they wait for a name or another
  // variable. A name outweighs the variable: with KITTY_WINDOW_ID set but "XTerm(379)" as the
  // name, only the modes are asked. With --cells kitty's questions are dropped, as no answer to
  // them could matter. Sixteen colours do the same under kAuto, since that gives cells anyway, but
  // --pixels brings them back. What went out in the first round is not asked again, as foot shows
  // with its modes.
  const std::vector<Case> cases = {
      {"kitty by TERM: one round", env("xterm-kitty"), TerminalView::kAuto, both, kitty_asked, none},
      {"ghostty by TERM", env("xterm-ghostty"), TerminalView::kAuto, both, kitty_asked, none},
      {"kitty by TERM, --cells", env("xterm-kitty"), TerminalView::kCells, modes,
       AfterRound({Sent(false, true), Name("kitty(0.26.5)"), Attributes(false)}), none},
      {"kitty by its name", env("xterm-256color"), TerminalView::kAuto, none, kitty_named, both},
      {"kitty by its name, --cells", env("xterm-256color"), TerminalView::kCells, none, kitty_named, modes},
      {"xterm by its name", env("xterm-256color"), TerminalView::kAuto, none, xterm_named, modes},
      {"pyte: no name, nothing known", env("xterm-256color"), TerminalView::kAuto, none, unnamed, none},
      {"pyte, --pixels", env("xterm-256color"), TerminalView::kPixels, none, unnamed, none},
      {"no answer: no second round", env("xterm-kitty"), TerminalView::kAuto, both, unanswered, none},
      {"KITTY_WINDOW_ID, no name", kitty_window, TerminalView::kAuto, none, unnamed, both},
      {"KITTY_WINDOW_ID, but xterm names itself", kitty_window, TerminalView::kAuto, none, xterm_named, modes},
      {"TERM_PROGRAM=WezTerm", wezterm, TerminalView::kAuto, none, unnamed, both},
      {"KONSOLE_VERSION", konsole, TerminalView::kAuto, none, unnamed, both},
      {"VTE_VERSION: the modes only", gnome, TerminalView::kAuto, none, unnamed, modes},
      {"foot by TERM: the modes, then kitty not", env("foot"), TerminalView::kAuto, modes,
       AfterRound({Sent(false, true), Name("foot(1.16.2)"), Attributes(true)}), none},
      {"tmux in kitty", tmux_in_kitty, TerminalView::kAuto, none,
       AfterRound({Sent(false), Name("tmux 3.3a"), Attributes(false)}), modes},
      {"tmux in kitty, --pixels", tmux_in_kitty, TerminalView::kPixels, none,
       AfterRound({Sent(false), Name("kitty(0.26.5)"), Attributes(false)}), modes},
      {"screen", env("screen-256color"), TerminalView::kAuto, none, unnamed, none},
      {"16 colours in kitty", sixteen, TerminalView::kAuto, none, kitty_named, modes},
      {"16 colours in kitty, --pixels", sixteen, TerminalView::kPixels, none, kitty_named, both},
      {"the Linux console", env("linux"), TerminalView::kAuto, none, unnamed, none},
  };
  for (const Case& c : cases) {
    const TerminalSetting s = setting(c.environment);
    EXPECT_EQ(FirstRoundPlan(c.wanted, s), c.first) << c.name;
    // The second plan is worked out from the answers written in the row, not from the first plan
    // just checked, so the two expectations fail independently.
    EXPECT_EQ(SecondRoundPlan(c.wanted, c.answers, s), c.second) << c.name;
  }
}

// The name is matched without regard to case and as a whole word: "KITTY(0.35.2)" counts, but
// "kittyhawk 1" does not, although it begins with the same letters. The version may follow in
// brackets or after a space.
TEST(PictureAnswersTest, TerminalsThatNameThemselves) {
  for (const char* name : {"kitty(0.26.5)", "WezTerm 20230712-072601-f4abf8fd", "ghostty 1.0.1", "Konsole 23.08.5",
                           "KITTY(0.35.2)"})
    EXPECT_TRUE(NamesKittyTerminal(name)) << name;
  for (const char* name : {"XTerm(379)", "foot(1.16.2)", "tmux 3.3a", "kittyhawk 1", "", "mlterm(3.9.3)"})
    EXPECT_FALSE(NamesKittyTerminal(name)) << name;
}

// What the user asked for, and where the program runs.
TEST(PictureAnswersTest, WantedAndSetting) {
  // This terminal has everything, kitty's graphics, sixel and a size, so where a case below still
  // shows cells, the user's wish or the setting is the reason.
  const PictureAnswers kitty = AfterRound({Sent(true), KittyOk(kKittyQueryImageId), Cell(9, 18), Attributes(true)});
  const PictureAnswers none = AfterRound({Sent(true), Cell(9, 18), Attributes(false)});
  // Kitty's graphics without any size in pixels: it could draw, but nobody knows how large a
  // picture must be.
  const PictureAnswers unsized = AfterRound({Sent(true), KittyOk(kKittyQueryImageId), Attributes(false)});
  // The first field is the multiplexer, the second the limit to sixteen colours.
  const TerminalSetting plain, tmux{true, false}, sixteen{false, true};
  // The refusal is compared as full text, since it is what the user reads; an empty one means the
  // wish was met or there was nothing to complain of.
  struct Case {
    const char* name;
    TerminalView wanted;
    PictureAnswers answers;
    TerminalSetting setting;
    ShownAs shown_as;
    std::string refusal;
  };
  const std::string no_pictures = "this terminal draws no pictures (neither kitty's graphics nor sixel); use --cells";
  // Under kAuto a multiplexer or sixteen colours lead to cells. An explicit --pixels overrides
  // both, provided the terminal answered, and where no picture is possible it is refused with the
  // reason and cells as the view. Inside tmux the reason names the multiplexer and not the
  // terminal, because running outside it may help.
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

// The attributes are numbers parted by semicolons, and sixel is the number 4 as a whole field.
// "64;14;44" has the digit in every field but no field equal to 4, so a plain search for the
// character would be wrong. A trailing semicolon and an empty string have to be read without
// finding anything.
TEST(PictureAnswersTest, SixelInTheAttributes) {
  EXPECT_TRUE(ListsSixel("63;1;2;4;6;9;15;16;22;28"));
  EXPECT_TRUE(ListsSixel("4"));
  EXPECT_FALSE(ListsSixel("62;"));
  EXPECT_FALSE(ListsSixel("64;14;44"));
  EXPECT_FALSE(ListsSixel(""));
}

// The cell's size has two sources, and the steps below add them one after the other to the same
// answers, so their order matters.
TEST(PictureAnswersTest, CellPixelsAndMultiplexers) {
  PictureAnswers a;
  // With neither a cell nor a text area the size is unknown, and not some default.
  EXPECT_FALSE(CellPixels(a, 100, 30).known());
  // The area is divided by the 100 columns and 30 rows: 900 / 100 = 9 and 540 / 30 = 18.
  a.text_area = {900, 540};
  EXPECT_EQ(CellPixels(a, 100, 30), (PixelSize{9, 18}));
  // The terminal's own word for its cell wins over the division: the area is still set and would
  // give 9 by 18.
  a.cell = {10, 20};
  EXPECT_EQ(CellPixels(a, 100, 30), (PixelSize{10, 20}));
  // The tmux flag is enough by itself, even where TERM names another terminal. Without the flag, a
  // TERM of screen or tmux tells.
  EXPECT_TRUE(InsideMultiplexer("xterm-kitty", true));
  EXPECT_TRUE(InsideMultiplexer("screen-256color", false));
  EXPECT_TRUE(InsideMultiplexer("tmux-256color", false));
  EXPECT_FALSE(InsideMultiplexer("xterm-256color", false));
}

}  // namespace
}  // namespace vif
