/*
 * Turns a drawing made of text rows into a block of text-mode cells while the program is being
 * built, so nothing is drawn or decoded at run time. DrawPicture writes the header words, then
 * walks the drawing row by row, taking each cell's character and attribute from DrawnCell or, at a
 * mark cell, from the next letter of the mark. Blank cells fill the rest of the block. The
 * finished block and a set of pointers into it are the two things other code uses; CopyPicture
 * reads the size and the cells through those pointers.
 */
#include "show/assets/picture_asset.h"

#include <string_view>

#include "display/cp437.h"

namespace vif {

namespace {

// The figure is black on a white field of full blocks. The attribute is white
// on black throughout, so a half block shows its own half white and the other
// half black: an upper half is where the black begins half a row down, a
// lower half where it ends half a row early. A blank shows black like the
// figure, and so do the cells of the mark, whose letters stand white on it.
constexpr std::uint8_t kUpperHalfBlock = 223;
constexpr std::uint8_t kLowerHalfBlock = 220;
constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kWhiteOnBlack = 15;
// With both colours black even a full block is invisible, which is how the figure's cells stay
// black while holding the same character as the white field.
constexpr std::uint8_t kBlackOnBlack = 0;

constexpr std::size_t kColumns = 80;
constexpr std::size_t kRows = 100;
// Also fixes the size of kDrawing: an extra row does not compile, and a row left out becomes an
// empty view, which the width check in DrawPicture rejects.
constexpr std::size_t kDrawnRows = 50;  // what the 80x50 screen shows; the rest stays blank

// The devil, one character a cell:
//   '#' white field     ' ' black figure   '^' upper half   'v' lower half
//   '_' blank           '*' a cell of the mark, in the order of kMark
constexpr std::array<std::string_view, kDrawnRows> kDrawing = {{
    "################################################################################",  //  0
    "################################################################################",  //  1
    "################################################################################",  //  2
    "################################################################################",  //  3
    "################################################################################",  //  4
    "################################################################################",  //  5
    "##################################^^^^^^^^^^^^^#################################",  //  6
    "############################                         ###########################",  //  7
    "#######  ###############^                               ^###############  ######",  //  8
    "#######    ###########                                     ###########    ######",  //  9
    "#######     ^#######                                         #######^     ######",  // 10
    "#######         ^^#                                           #^^         ######",  // 11
    "########               ##########v             v##########               #######",  // 12
    "#########             ##############v       v##############             ########",  // 13
    "##########v          ###v    ^########v   v########^    v###          v#########",  // 14
    "#############vv      #######     ^######v######^     #######      vv############",  // 15
    "################    ###########v    #########    v###########    ###############",  // 16
    "#### ^##########    ##############    #####    ##############    ##########^ ###",  // 17
    "#####              ######       ^###v ##### v###^       ######              ####",  // 18
    "#####   ##v        #######v________###########________v#######        v##   ####",  // 19
    "######   #####     ###########v     #########     v###########     #####   #####",  // 20
    "######    #####    ###########################################    #####    #####",  // 21
    "######             ^#########################################^             #####",  // 22
    "######               #######################################               #####",  // 23
    "#######          #   #######################################   #          ######",  // 24
    "#######          ##   ^#############  #####  #############^   ##          ######",  // 25
    "#########        ###    ##### ##################### #####    ###        ########",  // 26
    "##########v      #####   #####    ######^######    #####   #####      v#########",  // 27
    "#############v   ######   #####   ##         ##   #####   ######   v############",  // 28
    "########################    #####  #_________#  #####    #######################",  // 29
    "##########################   ^#####           #####^   #########################",  // 30
    "###########################v   ^######vvvvv######^   v##########################",  // 31
    "#############################v   ^^^^^^^^^^^^^^^   v############################",  // 32
    "###############################v                 v##############################",  // 33
    "#####################^^^^^^^^^^####           ####^^^^^^^^^^####################",  // 34
    "##############^                  ###         ###                  ^#############",  // 35
    "##########^                        ##       ##                        ^#########",  // 36
    "########                            #v     v#                            #######",  // 37
    "######                               ##   ##                               #####",  // 38
    "#####                                  # #               ********           ####",  // 39
    "###                                                                           ##",  // 40
    "################################################################################",  // 41
    "################################################################################",  // 42
    "################################################################################",  // 43
    "################################################################################",  // 44
    "################################################################################",  // 45
    "################################################################################",  // 46
    "################################################################################",  // 47
    "################################################################################",  // 48
    "################################################################################",  // 49
}};

// The artist's mark, on the devil's right shoulder: "V¡F·1996".
constexpr std::string_view kMark = "V\xAD" "F\xFA" "1996";

// The order of the two bytes in text memory: character first, then attribute. DrawPicture writes
// them out in this order.
struct Cell {
  std::uint8_t character;
  std::uint8_t attribute;
};

// Maps one drawing character to its cell. The space and '_' both look black but store different
// bytes: 219-style full blocks in black for the figure, a real blank in white on black for the
// other. '*' has no case here because its character depends on how many mark cells came before it.
consteval Cell DrawnCell(char drawn) {
  switch (drawn) {
    case '#': return {kFullBlock, kWhiteOnBlack};
    case ' ': return {kFullBlock, kBlackOnBlack};
    case '^': return {kUpperHalfBlock, kWhiteOnBlack};
    case 'v': return {kLowerHalfBlock, kWhiteOnBlack};
    case '_': return {kBlank, kWhiteOnBlack};
  }
  // Reached during constant evaluation, a throw stops the build, so a mistyped character in the
  // drawing never gets into the program.
  throw "a character the drawing does not use";
}

// Being consteval, it can pass its loop variable to DrawnCell, and each throw in it becomes a
// build error instead of an exception.
consteval std::array<std::uint8_t, kPictureAssetBytes> DrawPicture() {
  constexpr std::size_t length = kColumns * kRows * 2;
  // Ties the size declared in the header to the dimensions here: 6 + 80 * 100 * 2 = 16006. Change
  // the columns or rows and kPictureAssetBytes must change with them.
  static_assert(kPictureHeaderBytes + length == kPictureAssetBytes);

  std::array<std::uint8_t, kPictureAssetBytes> block{};
  // Stores the low byte first, as ReadPictureWord expects. The length 16000 is 0x3E80, so bytes 4
  // and 5 become 0x80 and 0x3E. Values above 65535 would lose their upper bits.
  const auto put_word = [&block](std::size_t at, std::size_t value) {
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put_word(0, kColumns);
  put_word(2, kRows);
  // Counts the cell bytes only, without the six header bytes.
  put_word(4, length);

  std::size_t at = kPictureHeaderBytes;
  std::size_t mark_cells = 0;
  for (std::string_view row : kDrawing) {
    // Cells carry no row marker, so one short or long row would shift everything after it
    // sideways.
    if (row.size() != kColumns) throw "a drawn row that is not 80 cells wide";
    for (char drawn : row) {
      Cell cell{};
      if (drawn == '*') {
        // Checked before the index is used, so the letters cannot be read past their end. The mark
        // has eight letters, one for each '*' in the drawing.
        if (mark_cells == kMark.size()) throw "more mark cells than the mark has letters";
        // The cast matters where char is signed: the letter written as \xAD would be -83 there and
        // comes back as 173, its code page 437 code.
        cell = {static_cast<std::uint8_t>(kMark[mark_cells++]), kWhiteOnBlack};
      } else {
        cell = DrawnCell(drawn);
      }
      block[at++] = cell.character;
      block[at++] = cell.attribute;
    }
  }
  // Catches the opposite mistake, a mark cut short because the drawing has too few '*' cells.
  if (mark_cells != kMark.size()) throw "fewer mark cells than the mark has letters";
  // The 50 drawn rows end at byte 6 + 8000 = 8006. The remaining 8000 bytes take 4000 blanks, two
  // bytes at a time, and end exactly at the block's size.
  while (at < kPictureAssetBytes) {
    block[at++] = kBlank;
    block[at++] = kWhiteOnBlack;
  }
  return block;
}

}  // namespace

// constinit guarantees the block is in place before any run-time initialisation, so start-up code
// elsewhere can read it whatever the order.
constinit const std::array<std::uint8_t, kPictureAssetBytes> PictureAsset = DrawPicture();

// Addresses of static data are constants, so this too needs no start-up code. The offsets must
// match the put_word calls in DrawPicture: width at 0, height at 2, length at 4, cells from 6.
constinit const PictureReferences PictureAssetReferences = {
    .first_cell = &PictureAsset[kPictureHeaderBytes],
    .width = &PictureAsset[0],
    .height = &PictureAsset[2],
    .length = &PictureAsset[4],
};

}  // namespace vif
