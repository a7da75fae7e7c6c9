#include "show/intro/run_intro.h"

#include "display/cp437.h"
#include "show/effects/blit_picture.h"
#include "show/effects/close_sign.h"
#include "show/effects/drop_curtain.h"
#include "show/effects/fade_to_black.h"
#include "show/effects/ramp_title.h"
#include "show/effects/run_sign.h"
#include "show/intro/screen_mode.h"
#include "show/pages/show_closing_page.h"
#include "show/pages/show_logo_page.h"

namespace vif {

namespace {

// Written at the DOS cursor, with no line end; it ends in a double quote.
constexpr std::string_view kStartupLine = "LoaD uP oN DRuGZ aN' KiLL YouR FRieNDZ...\"";

}  // namespace

void RunIntro(Show& show) {
  TextConsole& con = show.console;

  HideCursor(show);
  con.WriteText(kStartupLine);
  con.CheckIoResult();
  con.PauseMs(30);
  FadeToBlack(show);
  HideCursor(show);
  EnterTallTextMode(show);
  HideCursor(show);  // the mode set showed the cursor again
  BlitPicture(show);
  con.GoToCell(1, 1);
  con.TextAttribute = 15;
  con.WriteChar(kFullBlock);
  con.CheckIoResult();
  con.PauseMs(860);
  RampTitle(show);
  con.PauseMs(450);
  RunSign(show);
  con.PauseMs(400);
  CloseSign(show);
  con.PauseMs(760);
  DropCurtain(show);
  ShowLogoPage(show);
  con.PauseMs(1500);
  FadeToBlack(show);
  EnterStandardTextMode(show);
  HideCursor(show);
  (void)con.ReadLine();  // the line itself is not used
  con.CheckIoResult();
  ShowClosingPage(show);
  ShowCursor(show);
  con.Terminate(0);
}

}  // namespace vif
