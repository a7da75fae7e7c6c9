#include "terminal/questions/startup_questions.h"

#include <utility>

#include "terminal/questions/question_bytes.h"
#include "terminal/questions/reply_parser.h"
#include "terminal/questions/round_plan.h"

namespace vif {

StartupQuestions::StartupQuestions(TerminalView wanted, const TerminalSetting& setting, TerminalInfo known)
    : wanted_(wanted), setting_(setting), info_(std::move(known)) {}

std::string StartupQuestions::NextRound() {
  std::string questions;
  if (rounds_sent_ == 0) {
    const RoundPlan first = FirstRoundPlan(wanted_, setting_);
    info_.pictures = NextAnswers(info_.pictures, RoundSent(first));
    questions = FirstRoundQuestions(first, setting_.plain_console);
  } else if (rounds_sent_ == 1) {
    // Planned only once the first is answered: a terminal that did not
    // answer in time is asked no more.
    const RoundPlan second = SecondRoundPlan(wanted_, info_.pictures, setting_);
    if (!second.any()) return {};
    info_.pictures = NextAnswers(info_.pictures, RoundSent(second));
    questions = SecondRoundQuestions(second);
  } else {
    return {};
  }
  ++rounds_sent_;
  round_start_ = info_;
  return questions;
}

bool StartupQuestions::Read(std::string_view replies, std::string* typed) {
  info_ = round_start_;
  return ParseTerminalReplies(replies, info_, typed);
}

}  // namespace vif
