#include "show/pages/show_closing_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "test_pc.h"

namespace vif::test {
namespace {

// What the typed line and anything else before the page left on the screen.
constexpr std::uint8_t kLeftover = 0xFA;  // the middle dot
constexpr std::uint8_t kLeftoverAttribute = 0x07;

// The PC as the show leaves it for the page: the console measured the tall
// screen, then the BIOS alone switched back to 80x25, so the console's window
// still spans 50 rows.
struct ClosingPc : TestPc {
  ClosingPc() {
    console.SelectTextMode(259);
    Registers r;
    r.SetAH(0);
    r.SetAL(3);
    machine.Intr(0x10, r);
    machine.cell_memory().Fill(0, 80 * 25, kLeftover, kLeftoverAttribute);
    console.GoToCell(7, 2);  // where a long typed line would leave it
    console.TextAttribute = 15;
  }
  // The row's first `length` cells as UTF-8.
  std::string Text(int row, int length) const { return Cp437ToUtf8(Row(row).substr(0, length)); }
};

struct PageRow {
  int row;
  std::uint8_t attribute;
  int length;  // cells written; the rest of the row keeps what it held
  const char* text;  // UTF-8
};

// The page as it must stand on the screen. Rows 2, 11, 17 and 18 are not
// written at all.
constexpr std::array<PageRow, 16> kPage = {{
    {1, 79, 80, "iNTRo CoDeD BY KRiSPaN oF V¡F - (C) MaRCH 1996                                  "},
    {3, 15, 26, " \"HeY, WHaT'S uP\"S FLY To:"},
    {4, 15, 43, "                              ZeRoDaY [V¡F]"},
    {5, 15, 43, "                              MoRGaTH [V¡F]"},
    {6, 15, 47, "                              QuiLL   [V¡F-WHQ]"},
    {7, 15, 42, "                              NaPaLM  [DX]"},
    {8, 15, 49, "                              PHoBiaN [TRaNZÆ :)]"},
    {9, 15, 38, "                              MooNDuST"},
    {10, 15, 42, "                              Zo, Ki aND Q"},
    {12, 15, 7, " CReDS:"},
    {13, 15, 33, "       MaiN PRoGRaM CoDeD BY Me.."},
    {14, 15, 62, "       \"FRoZeN\" aNSi BY KaLYX[V¡F]. oTHeR aNSi MoDiFieD BY Me."},
    {15, 15, 66, "       THe MuSiC oF GRiMLoCK aND SHaDoWMaN KePT Me GoiNG aLL NiGHT"},
    {16, 15, 66, "       iNSPiRaTioN, iDeaS aND GeNeRaL GooD SPiRiTS THaNX To: VeSPa"},
    {19, 15, 70, "         \"Then I can truly say that I have felt the pleasure of death\""},
    {20, 15, 66, "                                                   - Souce Unknown"},
}};

const PageRow* FindRow(int row) {
  for (const PageRow& r : kPage)
    if (r.row == row) return &r;
  return nullptr;
}

// The show's lettering: vowels small, every other letter a capital. Returns
// the first letter that breaks it.
std::optional<std::size_t> BreaksLettering(std::string_view text) {
  constexpr std::string_view kVowels = "aeiouAEIOU";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalpha(c)) continue;
    const bool vowel = kVowels.find(static_cast<char>(c)) != std::string_view::npos;
    if (vowel == static_cast<bool>(std::isupper(c))) return i;
  }
  return std::nullopt;
}

TEST(ClosingPage, LettersCheck) {
  EXPECT_FALSE(BreaksLettering("MaiN PRoGRaM CoDeD BY Me.. 1996 [V\xAD" "F] :)"));
  EXPECT_EQ(BreaksLettering("MaiN PRoGRAM"), 10u);  // a capital vowel
  EXPECT_EQ(BreaksLettering("Main"), 3u);            // a small consonant
}

TEST(ClosingPage, WritesRowsOneToTwentyAndLeavesTheRestAsItWas) {
  ClosingPc pc;
  const std::uint64_t start_ms = pc.now_ms();
  ShowClosingPage(pc.show);

  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const PageRow* page = FindRow(row);
    const int length = page ? page->length : 0;
    if (page) {
      EXPECT_EQ(pc.Text(row, length), page->text);
    }
    for (int column = 1; column <= 80; ++column) {
      if (column <= length) {
        ASSERT_EQ(pc.Attr(column, row), page->attribute) << "column " << column;
      } else {
        ASSERT_EQ(pc.Char(column, row), kLeftover) << "column " << column;
        ASSERT_EQ(pc.Attr(column, row), kLeftoverAttribute) << "column " << column;
      }
    }
  }
  EXPECT_EQ(pc.console.WhereColumn(), 1);
  EXPECT_EQ(pc.console.WhereRow(), 21);
  EXPECT_EQ(pc.console.TextAttribute, 15);
  EXPECT_EQ(pc.now_ms(), start_ms);  // written in one go
}

// The texts' own form, read off the screen: lettering, columns, and where the
// group's tag stands.
TEST(ClosingPage, TextsKeepTheirForm) {
  ClosingPc pc;
  ShowClosingPage(pc.show);
  auto row_text = [&pc](int row) { return pc.Row(row).substr(0, static_cast<std::size_t>(FindRow(row)->length)); };
  const std::string tag = "V\xAD" "F";

  for (int row = 1; row <= 16; ++row) {  // the quotation and its source are in ordinary case
    if (!FindRow(row)) continue;
    const std::string text = row_text(row);
    const auto bad = BreaksLettering(text);
    EXPECT_FALSE(bad) << "row " << row << " column " << (bad ? *bad + 1 : 0) << ": " << Cp437ToUtf8(text);
  }

  const std::string header = row_text(1);
  EXPECT_NE(header.substr(0, 46).find(tag), std::string::npos);
  EXPECT_EQ(header.substr(42, 4), "1996");
  EXPECT_EQ(header.substr(46), std::string(34, ' '));

  // Greetings: a handle from column 31; a tag after a padded handle from column 39.
  for (int row = 4; row <= 10; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string text = row_text(row);
    EXPECT_EQ(text.substr(0, 30), std::string(30, ' '));
    EXPECT_NE(text[30], ' ');
    if (row <= 8) {
      const std::string handle = text.substr(30, 8);
      EXPECT_EQ(handle.find(' '), handle.find_last_not_of(' ') + 1) << "a handle padded with spaces";
      EXPECT_EQ(text[38], '[');
      EXPECT_EQ(text.back(), ']');
    }
  }
  EXPECT_EQ(row_text(4).substr(38), "[" + tag + "]");
  EXPECT_EQ(row_text(5).substr(38), "[" + tag + "]");
  EXPECT_EQ(row_text(6).substr(38, 4), "[" + tag);
  const std::string other_group = row_text(7).substr(39, 2);
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(other_group[0])) &&
              std::isupper(static_cast<unsigned char>(other_group[1])));
  const std::string five_and_smiley = row_text(8).substr(38);
  EXPECT_EQ(five_and_smiley.substr(1, 5).find(' '), std::string::npos);
  EXPECT_EQ(five_and_smiley.substr(6), "\x92 :)]");
  EXPECT_EQ(row_text(9).substr(30).find(' '), std::string::npos) << "a handle of all 8 columns";
  const std::string three = row_text(10).substr(30);
  EXPECT_TRUE(three.find(", ") != std::string::npos && three.find(" aND ") != std::string::npos);

  // Credits: the artist's five-character handle right before "[V¡F].", two
  // musicians joined by "aND", and a five-character handle to end on.
  const std::string art_credit = row_text(14);
  const std::size_t mark = art_credit.find("[" + tag + "].");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_EQ(art_credit.substr(mark - 6, 6).find_last_of(' '), 0u);
  EXPECT_NE(row_text(15).find(" aND "), std::string::npos);
  EXPECT_EQ(row_text(16).substr(66 - 6).find_last_of(' '), 0u);
}

TEST(ClosingPage, ConsoleErrorEndsTheProgramAtTheNextWrite) {
  ClosingPc pc;
  pc.console.RaiseError(101);
  try {
    ShowClosingPage(pc.show);
    FAIL() << "the page ran on past the error";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 101);
  }
  EXPECT_EQ(pc.Attr(1, 1), 79);
  EXPECT_EQ(pc.Char(2, 3), kLeftover);
}

}  // namespace
}  // namespace vif::test
