// The BIOS video services, INT 10h, for the colour text modes, and the part
// of the BIOS data area they keep (mode, columns, rows, cursor).
//   AH=00h set mode (AL bit 7 set: keep the screen): blanks the screen in
//          attribute 7, homes the cursor, loads the default DAC palette
//   AH=01h cursor shape: CH first scan line (bit 5 set: no cursor), CL last
//   AH=02h set cursor position (DH row, DL column)   AH=03h read it, and the shape
//   AH=08h read character (AL) and attribute (AH) at the cursor
//   AH=0Fh current mode (AL), columns (AH), page (BH)
//   AX=1112h, BL=0: load the 8x8 font; 400 scan lines then make 50 rows
#pragma once

#include <cstdint>

#include "display/cell_memory.h"
#include "display/dac_palette.h"
#include "display/registers.h"

namespace vif {

// The cursor as the CRT controller draws it: the first and last scan line of
// the cell (cursor start register 0Ah, cursor end register 0Bh, bits 0-4).
// The controller shows nothing when the first line comes after the last.
struct CursorScanLines {
  int first = 0;
  int last = 0;
  friend bool operator==(const CursorScanLines&, const CursorScanLines&) = default;
};

// The VGA BIOS's cursor emulation. Programs set the cursor shape with
// service 01h in the terms of the CGA's 8-line cell (6-7 is the underline,
// 0-7 the full block); the BIOS keeps those values for service 03h and
// programs the CRT controller with the same shape fitted to the font's
// height. Cells of 8 lines or fewer take the shape as given. In taller cells:
//   - end before start: passed on, and the controller shows no cursor;
//   - end on line 3 or above: a cursor at the top of the cell, kept;
//   - an underline (end at most two lines below start) keeps its height
//     and moves to the bottom of the cell, one line up in cells of more
//     than 12 lines (13-14 in 16-line cells, 11-12 in 14-line cells);
//   - a taller shape starting below line 2 becomes the lower half block;
//   - one starting at line 2 or above runs down to the last line.
// A shape with a line past 7 is not a CGA shape and is passed on as given,
// and so is a hidden cursor (start bit 5).
CursorScanLines EmulateCursorShape(std::uint8_t start, std::uint8_t end, int font_height);

class VideoBios {
 public:
  // INT 10h's services, by the number a program puts in AH.
  enum Service : std::uint8_t {
    kSetMode = 0x00,             // AL the mode (bit 7: keep the screen)
    kSetCursorShape = 0x01,      // CH first scan line (bit 5: no cursor), CL last
    kSetCursorPosition = 0x02,   // DH row, DL column
    kReadCursor = 0x03,          // returns DH, DL the position and CH, CL the shape
    kReadCell = 0x08,            // returns AL the character at the cursor, AH its attribute
    kReadMode = 0x0F,            // returns AL the mode, AH the columns, BH the page
    kCharacterGenerator = 0x11,  // fonts: AL says which subfunction
  };
  // Service 11h, AL=12h (AX=1112h): loads the ROM's 8x8 font into block BL
  // and sets the rows the 400 scan lines make with it.
  static constexpr std::uint8_t kLoadFont8x8 = 0x12;

  VideoBios(CellMemory& cells, DacPalette& dac) : cells_(cells), dac_(dac) {}

  void Int10(Registers& regs);

  // The services as the console and the power-on state call them.
  void SetMode(std::uint8_t al);
  void LoadFont8x8();
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  void SetCursorPosition(int column, int row);  // 0-based

  std::uint8_t mode() const { return mode_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int font_height() const { return font_height_; }
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  bool cursor_visible() const { return (cursor_start_ & 0x20) == 0; }
  std::uint32_t mode_sets() const { return mode_sets_; }

  // Set by every change of mode or cursor; cleared by the machine.
  bool changed = false;

 private:
  CellMemory& cells_;
  DacPalette& dac_;
  std::uint8_t mode_ = 3;
  int columns_ = 80;
  int rows_ = 25;
  int font_height_ = 16;
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  std::uint8_t cursor_start_ = 6;
  std::uint8_t cursor_end_ = 7;
  std::uint32_t mode_sets_ = 0;
};

}  // namespace vif
