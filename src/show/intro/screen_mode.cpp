#include "show/intro/screen_mode.h"

namespace vif {

void EnterTallTextMode(Show& show) {
  TextConsole& con = show.console;
  con.BreakKeyOn = false;
  con.SelectTextMode(static_cast<std::uint16_t>((con.ConsoleMode & 0xFF) + TextConsole::kFont8x8));
}

void EnterStandardTextMode(Show& show) {
  Registers regs;
  regs.SetAH(0x00);  // set mode
  regs.SetAL(0x03);  // 80x25 colour text
  show.machine.Intr(0x10, regs);
}

namespace {

void SetCursorShape(Show& show, std::uint8_t start_line, std::uint8_t end_line) {
  Registers& regs = show.VideoRegisters;
  regs.SetAH(0x01);  // set cursor shape
  regs.SetCH(start_line);
  regs.SetCL(end_line);
  show.machine.Intr(0x10, regs);
}

}  // namespace

void HideCursor(Show& show) { SetCursorShape(show, 0x20, 0x00); }  // start line bit 5: no cursor

void ShowCursor(Show& show) { SetCursorShape(show, 0x06, 0x07); }  // the underline cursor

}  // namespace vif
