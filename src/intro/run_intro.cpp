#include "intro/run_intro.h"

#include "effects/blit_picture.h"
#include "effects/close_sign.h"
#include "effects/drop_curtain.h"
#include "effects/fade_to_black.h"
#include "effects/ramp_title.h"
#include "effects/run_sign.h"
#include "intro/screen_mode.h"
#include "pages/show_closing_page.h"
#include "pages/show_logo_page.h"

namespace vif {

namespace {

// Written at the DOS cursor, with no line end; it ends in a double quote.
constexpr std::string_view kStartupLine = "LoaD uP oN DRuGZ aN' KiLL YouR FRieNDZ...\"";
constexpr std::uint8_t kFullBlock = 219;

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
