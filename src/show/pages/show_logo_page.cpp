#include "show/pages/show_logo_page.h"

#include <array>
#include <string_view>

#include "show/pages/cp437_text.h"

namespace vif {

namespace {

// A whole row of spaces. Being as wide as the screen, it leaves the cursor
// wrapped to the next row, so with its line end it moves two rows down.
constexpr std::string_view kBlankLine =
    "                                                                                ";

// The logo, centred: 21 columns in, 38 wide, framed. Top row first.
constexpr std::array<Cp437Text<59>, 15> kLogoLines{{
    "                     $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$",
    "                     $  °      .        °       .    °    $",
    "                     $  $$$$     $$$$  .$$.  $$$$$$$$$$$  $",
    "                     $  $$$$░    $$$$░ `$$'░ $$$$$$$$$$'░ $",
    "                     $  $$$$.   .$$$$░  ░░░  $$$$░░░░░░░  $",
    "                     $  `$$$$. .$$$$'░  ..   $$$$░   °    $",
    "                     $ ° `$$$$.$$$$'░  .$$.  $$$$$$$$.    $",
    "                     $    `$$$$$$$'░   $$$$░ $$$$$$$$'░   $",
    "                     $     `$$$$$'░    $$$$░ $$$$░░░░░  ° $",
    "                     $  .   `$$$'░     $$$$░ $$$$░        $",
    "                     $       `$'░      $$$$░ $$$$░   .    $",
    "                     $        ░         ░░░░  ░░░░        $",
    "                     $   °          .            °     .  $",
    "                     $ .`'.`'.`'.`'.`'.`'.`'.`'.`'.`'.`'. $",
    "                     $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$",
}};

// The group's name under the logo, centred the same way.
constexpr Cp437Text<52> kFooter = "                            VeRMaLe.¡S.FRoSTiNe.1996";

static_assert(
    [] {
      for (const auto& line : kLogoLines)
        if (line.size() != 59) return false;
      return true;
    }(),
    "every logo line is 21 columns of indent and 38 of art");
static_assert(kFooter.size() == 52, "the footer stands centred");

constexpr unsigned kRollDelayMs = 40;  // between one line and the next

}  // namespace

void ShowLogoPage(Show& show) {
  TextConsole& con = show.console;
  auto write_line = [&con](std::string_view text) {
    con.WriteText(text);
    con.EndLine();
    con.CheckIoResult();
  };

  // Cleared in whatever attribute the screen was left in: black after the
  // curtain, so the rows the page skips stay black on black.
  con.ClearScreen();
  con.TextAttribute = 15;  // white on black
  for (int i = 0; i < 7; ++i) {
    write_line(kBlankLine);
    con.PauseMs(kRollDelayMs);
  }
  for (const auto& line : kLogoLines) {
    write_line(line);
    con.PauseMs(kRollDelayMs);
  }
  write_line(kBlankLine);
  con.PauseMs(kRollDelayMs);
  write_line(kFooter);
  con.PauseMs(kRollDelayMs);
  for (int i = 0; i < 5; ++i) {
    write_line(kBlankLine);
    if (i < 4) con.PauseMs(kRollDelayMs);  // the timeline's own pause follows the last
  }
}

}  // namespace vif
