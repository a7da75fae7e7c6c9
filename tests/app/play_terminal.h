// The show on a pseudo-terminal with a shell, at the moments a way out is
// tried, and the checks of a terminal handed back.
#pragma once

#include <string>

#include "play_files.h"
#include "pty_terminal.h"

namespace vif::test {

// The moments of the show at which a way out is tried, each known by what
// the terminal has been sent by then.
enum class Moment { kDosScreen, kFade, kSign, kLineInput };

inline const char* Name(Moment m) {
  switch (m) {
    case Moment::kDosScreen: return "DosScreen";
    case Moment::kFade: return "Fade";
    case Moment::kSign: return "Sign";
    case Moment::kLineInput: return "LineInput";
  }
  return "";
}

// Plays until `m`; false if the show never got there.
inline bool PlayUntil(PtyTerminal& t, Moment m) {
  switch (m) {
    case Moment::kDosScreen:
      return t.WaitFor("LoaD");  // its blanks are the terminal's own: passed over, not drawn
    case Moment::kFade:  // the first step lowers the terminal's own colours
      return t.WaitFor("\x1b]10;rgb:");
    case Moment::kSign:
      return t.WaitFor("THa");
    case Moment::kLineInput:
      // A key stops the sign; the line input waits on the blank 80x25 screen
      // for its Enter, after the second mode set's clear.
      if (!t.WaitFor("THa")) return false;
      t.Type("q");
      return t.WaitForCount("\x1b[2J", 2);
  }
  return false;
}

inline PtyRun Recorded(const std::string& cast) {
  PtyRun run;
  run.options.record_path = cast;
  return run;
}

// Every check of a terminal handed back, after the program has ended.
inline void ExpectHandedBackWhole(PtyTerminal& t, const std::string& cast) {
  EXPECT_TRUE(SameModes(t.Modes(), t.ModesBefore())) << "the terminal's modes as they were";
  EXPECT_EQ(WhatWasNotHandedBack(t.Output()), "");
  if (!cast.empty()) {
    EXPECT_EQ(WhatIsWrongWithTheRecording(ReadFile(cast)), "");
  }
}


}  // namespace vif::test
