#include "show/pages/show_closing_page.h"

#include <array>
#include <string_view>

#include "show/pages/cp437_text.h"

namespace vif {

namespace {

// White on red across the whole of row 1: its 80th character wraps the
// cursor onto row 2, which the line end then steps over.
constexpr Cp437Text<80> kHeader =
    "iNTRo CoDeD BY KRiSPaN oF V¡F - (C) MaRCH 1996                                  ";

// Rows 3 to 20, one entry per row; an empty entry is a line end alone.
// Handles start in column 31, their groups' tags in column 39.
constexpr std::array<Cp437Text<70>, 18> kPageRows{{
    " \"HeY, WHaT'S uP\"S FLY To:",
    "                              ZeRoDaY [V¡F]",
    "                              MoRGaTH [V¡F]",
    "                              QuiLL   [V¡F-WHQ]",
    "                              NaPaLM  [DX]",
    "                              PHoBiaN [TRaNZÆ :)]",
    "                              MooNDuST",
    "                              Zo, Ki aND Q",
    "",
    " CReDS:",
    "       MaiN PRoGRaM CoDeD BY Me..",
    "       \"FRoZeN\" aNSi BY KaLYX[V¡F]. oTHeR aNSi MoDiFieD BY Me.",
    "       THe MuSiC oF GRiMLoCK aND SHaDoWMaN KePT Me GoiNG aLL NiGHT",
    "       iNSPiRaTioN, iDeaS aND GeNeRaL GooD SPiRiTS THaNX To: VeSPa",
    "",
    "",
    "         \"Then I can truly say that I have felt the pleasure of death\"",
    "                                                   - Souce Unknown",
}};

static_assert(kHeader.size() == 80, "the header fills its row");

}  // namespace

void ShowClosingPage(Show& show) {
  TextConsole& con = show.console;

  con.GoToCell(1, 1);
  con.TextAttribute = 79;  // white on red
  con.WriteText(kHeader);
  con.EndLine();
  con.CheckIoResult();
  con.TextAttribute = 15;  // white on black
  for (const auto& row : kPageRows) {
    if (row.size() > 0) con.WriteText(row);
    con.EndLine();
    con.CheckIoResult();
  }
}

}  // namespace vif
