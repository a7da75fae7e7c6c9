#include "show/effects/run_sign.h"

#include <cstdint>

namespace vif {

// clang-format off
const std::array<SignFrame, 70> SignFrames = {{
    // grow in from the right, always ending at column 48
    { 1, 48, "T"},
    { 2, 47, "TH"},
    { 3, 46, "THa"},
    { 4, 45, "THa "},
    { 5, 44, "THa S"},
    { 6, 43, "THa Si"},
    { 7, 42, "THa SiG"},
    { 8, 41, "THa SiGN"},
    { 9, 40, "THa SiGN "},
    {10, 39, "THa SiGN o"},
    {11, 38, "THa SiGN o'"},
    {12, 37, "THa SiGN o' "},
    {13, 36, "THa SiGN o' T"},
    {14, 35, "THa SiGN o' TH"},
    // the full window, one character further each frame
    {15, 35, "Ha SiGN o' THa"},
    {16, 35, "a SiGN o' THa "},
    {17, 35, " SiGN o' THa D"},
    {18, 35, "SiGN o' THa De"},
    {19, 35, "iGN o' THa DeV"},
    {20, 35, "GN o' THa DeVi"},
    {21, 35, "N o' THa DeViL"},
    {22, 35, " o' THa DeViL."},
    {23, 35, "o' THa DeViL.."},
    {24, 35, "' THa DeViL..."},
    {25, 35, " THa DeViL...."},
    {26, 35, "THa DeViL....W"},
    {27, 35, "Ha DeViL....WH"},
    {28, 35, "a DeViL....WHa"},
    {29, 35, " DeViL....WHaT"},
    {30, 35, "DeViL....WHaT "},
    {31, 35, "eViL....WHaT M"},
    {32, 35, "ViL....WHaT Mo"},
    {33, 35, "iL....WHaT MoR"},
    {34, 35, "L....WHaT MoRe"},
    {35, 35, "....WHaT MoRe "},
    {36, 35, "...WHaT MoRe N"},
    {37, 35, "..WHaT MoRe Ne"},
    {38, 35, ".WHaT MoRe Nee"},
    {39, 35, "WHaT MoRe NeeD"},
    {40, 35, "HaT MoRe NeeDZ"},
    {41, 35, "aT MoRe NeeDZ "},
    {42, 35, "T MoRe NeeDZ T"},
    {43, 35, " MoRe NeeDZ To"},
    {44, 35, "MoRe NeeDZ To "},
    {45, 35, "oRe NeeDZ To B"},
    {46, 35, "Re NeeDZ To Be"},
    {47, 35, "e NeeDZ To Be "},
    {48, 35, " NeeDZ To Be S"},
    {49, 35, "NeeDZ To Be Sa"},
    {50, 35, "eeDZ To Be Sai"},
    {51, 35, "eDZ To Be SaiD"},
    {52, 35, "DZ To Be SaiD."},
    {53, 35, "Z To Be SaiD.."},
    {54, 35, " To Be SaiD..."},
    {55, 35, "To Be SaiD...."},
    {56, 35, "o Be SaiD....?"},
    {57, 35, " Be SaiD....? "},
    // run out at the left; the cells a frame no longer covers keep the
    // blank the frame before it ended with
    {58, 35, "Be SaiD....? "},
    {59, 35, "e SaiD....? "},
    {60, 35, " SaiD....? "},
    {61, 35, "SaiD....? "},
    {62, 35, "aiD....? "},
    {63, 35, "iD....? "},
    {64, 35, "D....? "},
    {65, 35, "....? "},
    {66, 35, "...? "},
    {67, 35, "..? "},
    {68, 35, ".? "},
    {69, 35, "? "},
    {70, 35, " "},
}};
// clang-format on

namespace {


constexpr int kQuitPromptColumn = 30;
constexpr int kQuitPromptRow = 46;
constexpr std::string_view kQuitPrompt = "WHoRe oN [ENTER] To QuiT";

// Black on black, dark grey, light grey, white.
constexpr std::array<ArrowRampStep, 4> kArrowRampIn = {{
    { 0,  45},
    { 8,  45},
    { 7,  45},
    {15, 260},
}};

// The quit prompt comes up one step every four frames of the first pass.
struct PromptStep {
  int after_frame;
  std::uint8_t attribute;
};
constexpr std::array<PromptStep, 4> kQuitPromptRampIn = {{
    {38,  0},
    {42,  8},
    {46,  7},
    {50, 15},
}};

constexpr std::uint8_t kFrameAttribute = 15;  // white on black
constexpr unsigned kFramePauseMs = 100;

void WriteSignFrame(TextConsole& con, const SignFrame& frame) {
  con.GoToCell(frame.column, SignBand::kRow);
  if (frame.text.size() == 1)
    con.WriteChar(static_cast<std::uint8_t>(frame.text[0]));
  else
    con.WriteText(frame.text);
  con.CheckIoResult();
}

void WriteQuitPromptStep(TextConsole& con, const PromptStep& step) {
  con.GoToCell(kQuitPromptColumn, kQuitPromptRow);
  con.TextAttribute = step.attribute;
  con.WriteText(kQuitPrompt);
  con.CheckIoResult();
  // The frames that follow are white again.
  con.TextAttribute = kFrameAttribute;
}

// The first pass brings up the quit prompt and runs straight into the next
// pass: no pause after its last frame and no look at the keyboard.
void RunFirstPass(TextConsole& con) {
  auto prompt_step = kQuitPromptRampIn.begin();
  for (const SignFrame& frame : SignFrames) {
    WriteSignFrame(con, frame);
    if (prompt_step != kQuitPromptRampIn.end() && prompt_step->after_frame == frame.number) {
      WriteQuitPromptStep(con, *prompt_step);
      ++prompt_step;
    }
    if (frame.number != SignFrames.back().number) con.PauseMs(kFramePauseMs);
  }
}

void RunLaterPass(TextConsole& con) {
  for (const SignFrame& frame : SignFrames) {
    WriteSignFrame(con, frame);
    con.PauseMs(kFramePauseMs);
  }
}

}  // namespace

void RampArrows(TextConsole& con, std::span<const ArrowRampStep> steps) {
  for (const ArrowRampStep& step : steps) {
    con.GoToCell(SignBand::kLeftArrowColumn, SignBand::kRow);
    con.TextAttribute = step.attribute;
    con.WriteText(SignBand::kLeftArrow);
    con.CheckIoResult();
    con.GoToCell(SignBand::kRightArrowColumn, SignBand::kRow);
    con.WriteText(SignBand::kRightArrow);
    con.CheckIoResult();
    con.PauseMs(step.pause_ms);
  }
}

void RunSign(Show& show) {
  TextConsole& con = show.console;
  RampArrows(con, kArrowRampIn);
  RunFirstPass(con);
  // The key that ends the sign is left in the keyboard buffer: the line
  // input after the show reads it.
  do {
    RunLaterPass(con);
  } while (!con.KeyWaiting());
}

}  // namespace vif
