// The start-up exchange with the terminal, round by round: what to send
// next, and what the replies to it say. Whoever holds the terminal writes
// each round, reads what comes back until its fence or the end of its wait,
// and hands the replies here.
#pragma once

#include <string>
#include <string_view>

#include "terminal/questions/terminal_info.h"
#include "terminal/questions/terminal_setting.h"
#include "terminal/questions/terminal_view.h"

namespace vif {

class StartupQuestions {
 public:
  // `known`: what was learnt without asking (the name, the sizes the
  // window-size ioctl gives).
  StartupQuestions(TerminalView wanted, const TerminalSetting& setting, TerminalInfo known);

  // The next round's questions, the fence last; empty when nothing more is
  // to be asked (after the second round, or a first whose fence never came,
  // or where a second could learn nothing).
  std::string NextRound();
  // Reads the round's replies so far: all of them each time, since a reply
  // may come in pieces. True once the round's fence is among them. With
  // `typed`, what is no reply (keys typed meanwhile, and a reply cut short
  // at the end) is appended to it: given on the round's last reading.
  bool Read(std::string_view replies, std::string* typed = nullptr);

  // What the terminal said, up to the last reading.
  const TerminalInfo& info() const { return info_; }

 private:
  TerminalView wanted_;
  TerminalSetting setting_;
  TerminalInfo info_;
  TerminalInfo round_start_;  // what was known when the round went out
  int rounds_sent_ = 0;
};

}  // namespace vif
