#include "terminal/questions/round_plan.h"

#include <cstddef>

namespace vif {

namespace {

// Lower-case ASCII, for names that terminals spell as they like.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first word of XTVERSION's answer of the terminals that speak kitty's
// protocol: "kitty(0.26.5)", "WezTerm 20230712-072601-f4abf8fd",
// "ghostty 1.0.1", "Konsole 23.08.5". (foot, which also names itself,
// draws sixel and says so in its device attributes.)
constexpr std::string_view kKittyTerminalNames[] = {"kitty", "WezTerm", "ghostty", "Konsole"};

// Whether an answer to kitty's questions could change the view.
bool PicturesWanted(TerminalView wanted, const TerminalSetting& setting) {
  if (wanted == TerminalView::kCells || setting.multiplexer || setting.plain_console) return false;
  return wanted == TerminalView::kPixels || !setting.sixteen_colours;
}

}  // namespace

bool NamesKittyTerminal(std::string_view terminal_name) {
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
  const bool kitty_terminal = named ? NamesKittyTerminal(answers.terminal_name) : setting.kitty_by_environment;
  plan.kitty = answers.kitty_asked == KittyAsked::kNot && kitty_terminal && PicturesWanted(wanted, setting);
  return plan;
}

PictureAnswer RoundSent(const RoundPlan& plan) {
  PictureAnswer sent;
  sent.kind = PictureAnswer::Kind::kRoundSent;
  sent.kitty = plan.kitty;
  sent.modes = plan.modes;
  return sent;
}

}  // namespace vif
