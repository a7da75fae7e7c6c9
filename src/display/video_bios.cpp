/*
 * Keeps the mode, font and cursor state behind INT 10h. Int10 unpacks the registers and calls the
 * same setters that the machine and console use directly; these raise changed, which
 * Machine::Present clears. A mode set resets the font, so the 8x8 font has to be loaded after it.
 */
#include "display/video_bios.h"

namespace vif {

namespace {
constexpr int kScanLines = 400;  // text modes on a VGA: 400 lines whatever the font
}

CursorScanLines EmulateCursorShape(std::uint8_t start, std::uint8_t end, int font_height) {
  CursorScanLines lines{start, end};
  const int last_line = font_height - 1;
  // A hidden cursor leaves here too, since bit 5 makes start at least 32.
  if (font_height <= 8 || start > 7 || end > 7) return lines;
  if (end < start || end <= 3) return lines;
  // Tested before the half block, so 5-7 counts as an underline: in 16 lines it becomes 13-15,
  // then 12-14.
  if (start + 2 >= end) {
    lines.first = last_line - (end - start);
    lines.last = last_line;
    if (font_height > 12) {
      --lines.first;
      --lines.last;
    }
  } else if (start > 2) {
    // With 16 lines, 3-7 becomes 8-15.
    lines.first = (last_line + 1) / 2;
    lines.last = last_line;
  } else {
    lines.last = last_line;
  }
  return lines;
}

void VideoBios::Int10(Registers& regs) {
  switch (regs.AH()) {
    case kSetMode:
      SetMode(regs.AL());
      break;
    case kSetCursorShape:
      SetCursorShape(regs.CH(), regs.CL());
      break;
    case kSetCursorPosition:
      SetCursorPosition(regs.DL(), regs.DH());
      break;
    case kReadCursor:
      regs.SetCH(cursor_start_);
      regs.SetCL(cursor_end_);
      regs.SetDH(static_cast<std::uint8_t>(cursor_row_));
      regs.SetDL(static_cast<std::uint8_t>(cursor_column_));
      break;
    case kReadCell: {
      const std::size_t at = static_cast<std::size_t>(cursor_row_ * columns_ + cursor_column_) * 2;
      regs.SetAL(cells_.Read(at));
      regs.SetAH(cells_.Read(at + 1));
      break;
    }
    case kReadMode:
      regs.SetAL(mode_);
      regs.SetAH(static_cast<std::uint8_t>(columns_));
      regs.SetBH(0);
      break;
    case kCharacterGenerator:
      // Only block 0 is there to load: the one the text modes show.
      if (regs.AL() == kLoadFont8x8 && regs.BL() == 0) LoadFont8x8();
      break;
    default:
      break;  // services the show does not use are not provided
  }
}

void VideoBios::SetMode(std::uint8_t al) {
  // Bit 7 spares only the cells: 0x83 selects mode 3 with the text kept, but the cursor, font and
  // palette are still reset.
  const bool keep_screen = (al & 0x80) != 0;
  std::uint8_t mode = al & 0x7F;
  // Only the text modes are emulated; the graphics modes fall back to mode 3.
  if (mode > 3 && mode != 7) mode = 3;
  mode_ = mode;
  columns_ = mode <= 1 ? 40 : 80;
  rows_ = 25;
  font_height_ = 16;
  if (!keep_screen) cells_.Fill(0, CellMemory::kSizeBytes / 2, ' ', 0x07);
  cursor_column_ = 0;
  cursor_row_ = 0;
  cursor_start_ = 6;
  cursor_end_ = 7;
  dac_.LoadDefault();
  // Counts a repeat of the current mode as well, so a reader of the count sees that reset too.
  ++mode_sets_;
  changed = true;
}

void VideoBios::LoadFont8x8() {
  font_height_ = 8;
  // 400 / 8 = 50 rows. The cells, columns and cursor position stay as they were.
  rows_ = kScanLines / font_height_;
  cursor_start_ = 6;
  cursor_end_ = 7;
  changed = true;
}

void VideoBios::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
  changed = true;
}

// Stores the position as given; GoToCell and the Machine constructor bring it within the screen
// before calling.
void VideoBios::SetCursorPosition(int column, int row) {
  cursor_column_ = column;
  cursor_row_ = row;
  changed = true;
}

}  // namespace vif
