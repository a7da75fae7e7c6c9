#include "terminal/questions/question_bytes.h"

#include <string_view>

namespace vif {

namespace {

// The first round's own questions, in the order they go. Each is a control
// sequence that a terminal that does not know it passes over, and none of
// the answers (CSI, OSC, DCS) is sent by a terminal that does not know the
// question.
// ESC [ 6 n: the cursor's position (ESC [ row ; column R).
constexpr std::string_view kCursorPosition = "\x1B[6n";
// OSC 10 ? and OSC 11 ?: the default foreground and background.
constexpr std::string_view kDefaultColours =
    "\x1B]10;?\x1B\\"
    "\x1B]11;?\x1B\\";
// OSC 4 ?: the 16 colours of the palette, in one request.
constexpr std::string_view kPalette =
    "\x1B]4;0;?;1;?;2;?;3;?;4;?;5;?;6;?;7;?;8;?;9;?;10;?;11;?;12;?;13;?;14;?;15;?\x1B\\";
// CSI 14 t and CSI 16 t: the text area and one cell in pixels.
constexpr std::string_view kPixelSizes =
    "\x1B[14t"
    "\x1B[16t";
// XTVERSION (CSI > 0 q): the terminal's name and version.
constexpr std::string_view kTerminalName = "\x1B[>0q";
// XTSMGRAPHICS (CSI ? Pi ; 1 ; 0 S, read the current value): the colour
// registers (Pi 1) and the largest sixel picture (Pi 2), which a sixel
// picture must stay within to be drawn at all (xterm as a VT340: 16
// registers unless told more, 1000x1000 at most). A terminal that does not
// know it passes over a CSI with a private marker.
constexpr std::string_view kSixelLimits =
    "\x1B[?1;1;0S"
    "\x1B[?2;1;0S";
constexpr std::string_view kFirstRoundOwn[] = {kCursorPosition, kDefaultColours, kPalette, kPixelSizes,
                                               kTerminalName, kSixelLimits};

// The questions a plan may add, to a terminal known to take them.
// DECRQM 2026: synchronized output. A parser that knows no intermediate
// byte prints its 'p'.
constexpr std::string_view kModeQuestion = "\x1B[?2026$p";
// kitty's graphics: a query transmission of one pixel (answered OK where the
// protocol is spoken), and one image stored quietly, a frame composed onto
// it (answered OK where the terminal composes) and deleted. A terminal that
// knows no application program command prints them. The ids are
// kKittyQueryImageId and kKittyFrameProbeImageId.
constexpr std::string_view kKittyQuestions =
    "\x1B_Gi=7301,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\"
    "\x1B_Gi=7302,s=1,v=1,a=t,t=d,f=24,q=2;AAAA\x1B\\"
    "\x1B_Gi=7302,r=1,s=1,v=1,a=f,f=24;AAAA\x1B\\"
    "\x1B_Ga=d,d=I,i=7302,q=2\x1B\\";

// ESC [ c: the primary device attributes (4 among them: sixel). Every
// terminal answers it, after everything asked before it, so it ends a round.
constexpr std::string_view kFence = "\x1B[c";

void AddPlanned(std::string& round, const RoundPlan& plan) {
  if (plan.modes) round += kModeQuestion;
  if (plan.kitty) round += kKittyQuestions;
}

}  // namespace

std::string FirstRoundQuestions(const RoundPlan& plan, bool plain_console) {
  // The Linux console answers these two; OSC and DECRQM it may print as text.
  if (plain_console) return std::string(kCursorPosition) + std::string(kFence);
  std::string round;
  for (std::string_view question : kFirstRoundOwn) round += question;
  AddPlanned(round, plan);
  round += kFence;
  return round;
}

std::string SecondRoundQuestions(const RoundPlan& plan) {
  std::string round;
  AddPlanned(round, plan);
  round += kFence;
  return round;
}

}  // namespace vif
