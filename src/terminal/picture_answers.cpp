/*
 * Turns what a terminal replies at start-up, together with what its environment claims, into a
 * decision between kitty pictures, sixel pictures and plain cells. A caller derives the setting
 * from the environment, plans a round, feeds RoundSent's event and then each reply through
 * NextAnswers, and plans a second round once the first has closed. ChooseView then reads the
 * gathered answers. No state is held here: the answers travel by value, and their state field
 * decides which events still count.
 */
#include "terminal/picture_answers.h"

#include <charconv>
#include <cstddef>

namespace vif {

PictureAnswers NextAnswers(PictureAnswers answers, const PictureAnswer& answer) {
  using State = PictureAnswers::State;
  using Kind = PictureAnswer::Kind;
  const State state = answers.state;
  // A round sent: the first from the start, the second once the first is
  // answered; never two at once.
  if (answer.kind == Kind::kRoundSent) {
    // A send that comes while a round is out, or after the last one closed, leaves the answers as
    // they were.
    if (state != State::kUnasked && state != State::kFirstAnswered) return answers;
    const bool first = state == State::kUnasked;
    answers.state = first ? State::kFirstRound : State::kSecondRound;
    // The first round that carried kitty's questions stays on record; a later round that also
    // carries them does not move it, so replies are matched against one round.
    if (answer.kitty && answers.kitty_asked == KittyAsked::kNot)
      answers.kitty_asked = first ? KittyAsked::kFirst : KittyAsked::kSecond;
    answers.modes_asked = answers.modes_asked || answer.modes;
    return answers;
  }
  // Answers count only while a round is out; kitty's only in the round that
  // asked them; the sizes, the name and sixel only in the first, which asked
  // them.
  if (state != State::kFirstRound && state != State::kSecondRound) return answers;
  const bool first = state == State::kFirstRound;
  switch (answer.kind) {
    case Kind::kKittyReply:
      // If the first round asked and the reply arrives while the second is out, kitty_asked is
      // kFirst but first is false, so the reply is dropped.
      if (answers.kitty_asked != (first ? KittyAsked::kFirst : KittyAsked::kSecond)) break;
      // One OK sticks: a later failure for the same id does not undo it, and an id that is neither
      // probe's changes nothing.
      if (answer.image_id == kKittyQueryImageId) answers.kitty = answers.kitty || answer.ok;
      if (answer.image_id == kKittyFrameProbeImageId) answers.kitty_frames = answers.kitty_frames || answer.ok;
      break;
    case Kind::kDeviceAttributes:
      // The second round's device attributes close that round without touching the sixel answer of
      // the first.
      if (first) answers.sixel = answer.sixel;
      answers.state = first ? State::kFirstAnswered : State::kAnswered;
      break;
    case Kind::kTextAreaPixels:
      // A reply with a zero or negative side is ignored, so it cannot erase a usable size.
      if (first && answer.size.known()) answers.text_area = answer.size;
      break;
    case Kind::kCellPixels:
      if (first && answer.size.known()) answers.cell = answer.size;
      break;
    case Kind::kTerminalName:
      if (first) answers.terminal_name = answer.name;
      break;
    case Kind::kRoundSent:
      break;
  }
  return answers;
}

bool KittyAnswered(const PictureAnswers& answers) {
  using State = PictureAnswers::State;
  // A first-round OK holds from kFirstAnswered onwards, even while the second round is out. A
  // second-round OK needs kAnswered: until then the flag may be set, but its round has not closed.
  const bool first = answers.kitty_asked == KittyAsked::kFirst &&
                     (answers.state == State::kFirstAnswered || answers.state == State::kSecondRound ||
                      answers.state == State::kAnswered);
  const bool second = answers.kitty_asked == KittyAsked::kSecond && answers.state == State::kAnswered;
  return (first || second) && answers.kitty;
}

bool SixelAnswered(const PictureAnswers& answers) {
  using State = PictureAnswers::State;
  return answers.sixel && answers.state != State::kUnasked && answers.state != State::kFirstRound;
}

namespace {

// Lower-case ASCII, for names that terminals spell as they like.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // ASCII letters alone are folded, whatever the locale; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The TERMs terminals set for themselves, and what each takes.
struct KnownTerm {
  std::string_view term;
  bool prefix;  // foot, foot-extra, foot-direct...
  bool kitty;
};
// A row without kitty still matters: a match sets modes_by_term, so the first round may carry the
// mode request.
constexpr KnownTerm kKnownTerms[] = {
    {"xterm-kitty", false, true},
    {"xterm-ghostty", false, true},
    {"wezterm", false, true},
    {"foot", true, false},
    {"alacritty", true, false},
    {"contour", true, false},
};

// What TERM_PROGRAM names.
struct KnownProgram {
  std::string_view name;
  bool kitty;
};
constexpr KnownProgram kKnownPrograms[] = {
    {"WezTerm", true}, {"ghostty", true}, {"iTerm.app", false}, {"vscode", false}, {"Apple_Terminal", false},
};

// The first word of XTVERSION's answer of the terminals that speak kitty's
// protocol: "kitty(0.26.5)", "WezTerm 20230712-072601-f4abf8fd",
// "ghostty 1.0.1", "Konsole 23.08.5". (foot, which also names itself,
// draws sixel and says so in its device attributes.)
constexpr std::string_view kKittyTerminalNames[] = {"kitty", "WezTerm", "ghostty", "Konsole"};

bool PicturesWanted(TerminalView wanted, const TerminalSetting& setting) {
  // A multiplexer or the plain console rules pictures out even for kPixels, while sixteen colours
  // rule them out unless kPixels insists.
  if (wanted == TerminalView::kCells || setting.multiplexer || setting.plain_console) return false;
  return wanted == TerminalView::kPixels || !setting.sixteen_colours;
}

}  // namespace

TerminalSetting TerminalSettingFor(const TerminalEnvironment& environment) {
  TerminalSetting setting;
  setting.multiplexer = InsideMultiplexer(environment.term, environment.tmux);
  setting.sixteen_colours = environment.sixteen_colours;
  setting.plain_console = environment.term == "linux";
  for (const KnownTerm& known : kKnownTerms) {
    // substr clamps to the length of TERM, so a shorter or empty TERM compares unequal instead of
    // throwing.
    const bool match = known.prefix ? environment.term.substr(0, known.term.size()) == known.term
                                    : environment.term == known.term;
    if (!match) continue;
    setting.modes_by_term = true;
    setting.kitty_by_term = known.kitty;
  }
  for (const KnownProgram& known : kKnownPrograms) {
    if (environment.term_program != known.name) continue;
    setting.modes_by_environment = true;
    setting.kitty_by_environment = known.kitty;
  }
  // This runs after the table so that it can override it: TERM_PROGRAM "vscode" gives false, but a
  // kitty window id beside it still ends as true.
  if (environment.kitty_window_id || environment.konsole_version) setting.kitty_by_environment = true;
  if (setting.kitty_by_environment || environment.vte_version || environment.wt_session)
    setting.modes_by_environment = true;
  return setting;
}

bool NamesKittyTerminal(std::string_view terminal_name) {
  // The word ends at the first '(' or space, so "kitty(0.26.5)" gives "kitty". With neither
  // present the whole name is compared, and an empty name matches nothing.
  std::size_t end = 0;
  while (end < terminal_name.size() && terminal_name[end] != '(' && terminal_name[end] != ' ') ++end;
  const std::string_view word = terminal_name.substr(0, end);
  for (std::string_view name : kKittyTerminalNames)
    if (SameLetters(word, name)) return true;
  return false;
}

RoundPlan FirstRoundPlan(TerminalView wanted, const TerminalSetting& setting) {
  RoundPlan plan;
  if (setting.plain_console) return plan;
  // Modes do not depend on the wanted view, so the request goes out even when cells were chosen.
  plan.modes = setting.modes_by_term;
  plan.kitty = setting.kitty_by_term && PicturesWanted(wanted, setting);
  return plan;
}

RoundPlan SecondRoundPlan(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting) {
  RoundPlan plan;
  if (answers.state != PictureAnswers::State::kFirstAnswered || setting.plain_console) return plan;
  // A terminal that names itself parses what it does not know; one that
  // does not is taken at its environment's word.
  const bool named = !answers.terminal_name.empty();
  plan.modes = !answers.modes_asked && (named || setting.modes_by_environment);
  // A name outranks inherited variables: a terminal that answers "foot" gets no kitty questions,
  // even with a kitty window id set.
  const bool kitty_terminal = named ? NamesKittyTerminal(answers.terminal_name) : setting.kitty_by_environment;
  plan.kitty = answers.kitty_asked == KittyAsked::kNot && kitty_terminal && PicturesWanted(wanted, setting);
  return plan;
}

// An empty plan still needs its event, because NextAnswers drops every reply while the state is
// kUnasked.
PictureAnswer RoundSent(const RoundPlan& plan) {
  PictureAnswer sent;
  sent.kind = PictureAnswer::Kind::kRoundSent;
  sent.kitty = plan.kitty;
  sent.modes = plan.modes;
  return sent;
}

bool ListsSixel(std::string_view attributes) {
  while (!attributes.empty()) {
    const std::size_t semi = attributes.find(';');
    const std::string_view field = attributes.substr(0, semi);
    int value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be the number 4: "62;4;22" matches at its second field, while "14",
    // "4x" and an empty field do not.
    if (ec == std::errc() && end == field.data() + field.size() && value == 4) return true;
    if (semi == std::string_view::npos) break;
    attributes.remove_prefix(semi + 1);
  }
  return false;
}

PixelSize CellPixels(const PictureAnswers& answers, int columns, int rows) {
  if (answers.cell.known()) return answers.cell;
  if (!answers.text_area.known() || columns <= 0 || rows <= 0) return {};
  // Division rounds down: 1285 x 800 pixels over 80 x 25 cells gives 16 x 32. An area with fewer
  // pixels than cells gives a zero side, which is returned as unknown.
  const PixelSize cell{answers.text_area.width / columns, answers.text_area.height / rows};
  return cell.known() ? cell : PixelSize{};
}

bool InsideMultiplexer(std::string_view term, bool tmux_variable_set) {
  return tmux_variable_set || term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
}

ViewDecision ChooseView(TerminalView wanted, const PictureAnswers& answers, const TerminalSetting& setting) {
  ViewDecision decision;
  if (wanted == TerminalView::kCells) return decision;
  const bool sized = answers.cell.known() || answers.text_area.known();
  const bool kitty = KittyAnswered(answers);
  const bool sixel = SixelAnswered(answers);
  // Auto falls back to cells silently. With kPixels the setting does not stop a picture the
  // terminal answered for; it only picks the refusal text below.
  if (wanted == TerminalView::kAuto && (setting.multiplexer || setting.sixteen_colours)) return decision;
  if (sized && kitty) {
    decision.shown_as = ShownAs::kKitty;
    decision.kitty_frames = answers.kitty_frames;
    return decision;
  }
  if (sized && sixel) {
    decision.shown_as = ShownAs::kSixel;
    return decision;
  }
  if (wanted == TerminalView::kPixels) {
    if (setting.multiplexer)
      decision.refusal = "tmux or screen passes no pictures through here; run it outside, or use --cells";
    else if ((kitty || sixel) && !sized)
      decision.refusal = "this terminal does not say its size in pixels, so no picture fits; use --cells";
    else
      decision.refusal = "this terminal draws no pictures (neither kitty's graphics nor sixel); use --cells";
  }
  return decision;
}

}  // namespace vif
