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

class VideoBios {
 public:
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
