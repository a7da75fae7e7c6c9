/*
 * Turns text into cell writes and cursor moves kept in the BIOS. Output changes the cells without
 * showing them; the public writes finish with AfterWrite, which presents, collects keys and acts
 * on a noted break. The break handler itself just sets a flag, so the program ends at a write or a
 * key read, by the exception Terminate throws. The window size is a cached copy that has to be
 * measured again after a mode change.
 */
#include "display/text_console.h"

namespace vif {

namespace {

bool IsBiosTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace

TextConsole::TextConsole(Machine& machine) : machine_(machine) {
  if (!IsBiosTextMode(machine_.video_bios().mode())) SelectTextMode(3);
  MeasureWindow();
  Registers regs;
  regs.SetAH(VideoBios::kReadCell);  // for the attribute under the cursor
  machine_.Intr(0x10, regs);
  // Drops bit 7, the blink bit: 0x9F under the cursor gives 0x1F.
  StartupAttribute = regs.AH() & 0x7F;
  TextAttribute = StartupAttribute;
  machine_.keyboard().break_handler = [this] {
    if (BreakKeyOn) break_noted_ = true;
  };
}

// The handler holds a pointer to this console, so it must not outlive it.
TextConsole::~TextConsole() { machine_.keyboard().break_handler = nullptr; }

void TextConsole::MeasureWindow() {
  const VideoBios& bios = machine_.video_bios();
  window_columns_ = bios.columns();
  window_rows_ = bios.rows();
  // For example, mode 3 with 50 rows gives 3 + 256 = 259, a value SelectTextMode accepts back.
  ConsoleMode = static_cast<std::uint16_t>(bios.mode() + (bios.rows() > 25 ? kFont8x8 : 0));
}

int TextConsole::WhereColumn() const { return machine_.video_bios().cursor_column() + 1; }
int TextConsole::WhereRow() const { return machine_.video_bios().cursor_row() + 1; }

void TextConsole::GoToCell(int column, int row) {
  if (column < 1 || column > window_columns_ || row < 1 || row > window_rows_) return;
  machine_.video_bios().SetCursorPosition(column - 1, row - 1);
}

void TextConsole::Scroll() {
  CellMemory& cells = machine_.cell_memory();
  const std::size_t row_bytes = static_cast<std::size_t>(window_columns_) * 2;
  // Copies from the top down, so each row is read before it is overwritten.
  for (int r = 1; r < window_rows_; ++r)
    for (std::size_t b = 0; b < row_bytes; ++b)
      cells.Write((r - 1) * row_bytes + b, cells.Read(r * row_bytes + b));
  // The offset is in bytes but the count is in cells: in 80x25, 80 cells from byte 3840. The new
  // row takes the current attribute, not that of the row above.
  cells.Fill((window_rows_ - 1) * row_bytes, static_cast<std::size_t>(window_columns_), ' ', TextAttribute);
}

// Keeps the column, as a bare line feed does; going back to the first column is code 13's work.
void TextConsole::NewRow() {
  VideoBios& bios = machine_.video_bios();
  if (bios.cursor_row() + 1 >= window_rows_) {
    Scroll();
    bios.SetCursorPosition(bios.cursor_column(), window_rows_ - 1);
  } else {
    bios.SetCursorPosition(bios.cursor_column(), bios.cursor_row() + 1);
  }
}

void TextConsole::Output(std::uint8_t code) {
  VideoBios& bios = machine_.video_bios();
  switch (code) {
    case 13:
      bios.SetCursorPosition(0, bios.cursor_row());
      return;
    case 10:
      NewRow();
      return;
    case 8:
      // Moves without erasing, and stops at the first column rather than going up a row.
      if (bios.cursor_column() > 0) bios.SetCursorPosition(bios.cursor_column() - 1, bios.cursor_row());
      return;
    case 7:
      machine_.Beep();
      return;
    default:
      break;
  }
  // Two bytes a cell: row 2, column 5 of 80 columns is (2 * 80 + 5) * 2 = 330.
  const std::size_t at = (static_cast<std::size_t>(bios.cursor_row()) * window_columns_ + bios.cursor_column()) * 2;
  machine_.cell_memory().Write(at, code);
  machine_.cell_memory().Write(at + 1, TextAttribute);
  // Wraps at once, not at the next character, so filling the last cell of the bottom row scrolls
  // the screen.
  if (bios.cursor_column() + 1 >= window_columns_) {
    bios.SetCursorPosition(0, bios.cursor_row());
    NewRow();
  } else {
    bios.SetCursorPosition(bios.cursor_column() + 1, bios.cursor_row());
  }
}

void TextConsole::AfterWrite() {
  machine_.Present();
  machine_.PollKeys();
  if (break_noted_) ActOnBreak();
}

void TextConsole::ActOnBreak() {
  // Cleared before anything is written, and the text goes through Output rather than WriteText, so
  // AfterWrite cannot lead back here.
  break_noted_ = false;
  machine_.keyboard().Flush();
  for (char c : {'^', 'C', '\r', '\n'}) Output(static_cast<std::uint8_t>(c));
  machine_.Present();
  Terminate(255);
}

void TextConsole::WriteText(std::string_view text) {
  for (char c : text) Output(static_cast<std::uint8_t>(c));
  AfterWrite();
}

void TextConsole::WriteChar(std::uint8_t code) {
  Output(code);
  AfterWrite();
}

void TextConsole::EndLine() {
  Output(13);
  Output(10);
  AfterWrite();
}

void TextConsole::ClearScreen() {
  machine_.cell_memory().Fill(0, static_cast<std::size_t>(window_columns_ * window_rows_), ' ', TextAttribute);
  machine_.video_bios().SetCursorPosition(0, 0);
  machine_.Present();
}

void TextConsole::PauseMs(unsigned delay_ms) {
  // Widened to 64 bits before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold. A
  // break noted during the wait is acted on at the next write or key read.
  machine_.WaitUntilNs(machine_.NowNs() + static_cast<std::uint64_t>(delay_ms) * 1'000'000);
}

bool TextConsole::KeyWaiting() {
  machine_.PollKeys();
  // Also lets a loop that does nothing but test for keys move a virtual clock on.
  machine_.host().ChargePortAccess();  // the BIOS keyboard-status call
  if (machine_.keyboard().Waiting()) return true;
  machine_.host().NoKeyWaiting(machine_.keyboard());
  return false;
}

Keystroke TextConsole::ReadKey() {
  machine_.PollKeys();
  // Tested before the queue, so a break takes precedence over keys typed ahead of it, which
  // ActOnBreak discards.
  if (break_noted_) ActOnBreak();
  while (!machine_.keyboard().Waiting()) {
    machine_.WaitForKey();
    if (break_noted_) ActOnBreak();
  }
  // The loop ends with a key queued, which Take requires.
  return machine_.keyboard().Take();
}

std::string TextConsole::ReadLine() {
  // The characters typed so far; those past `length` were removed from the
  // end and can be brought back.
  std::string buffer;
  std::size_t length = 0;
  auto echo = [this](std::uint8_t c) { Output(c); };
  auto remove_last = [&] {
    // Only the length shrinks; the character stays in the buffer for bring_back.
    --length;
    for (std::uint8_t c : {key_code::kBackspace, key_code::kSpace, key_code::kBackspace}) echo(c);
  };
  // Needs length < buffer.size(), which both callers test first.
  auto bring_back = [&] {
    echo(static_cast<std::uint8_t>(buffer[length]));
    ++length;
  };
  for (;;) {
    const Keystroke key = ReadKey();
    const std::uint8_t c = key.code;
    if (key.extended()) continue;
    if (c >= key_code::kSpace) {
      if (length < kLineLimit) {
        // Typing over removed characters keeps those further on: "abc" cut back to "a" and then
        // given x holds "axc", and Ctrl-F brings back the c.
        if (length < buffer.size()) buffer[length] = static_cast<char>(c);
        else buffer.push_back(static_cast<char>(c));
        ++length;
        echo(c);
      }
    } else if (c == key_code::kBackspace || c == key_code::kCtrlS) {
      if (length > 0) remove_last();
    } else if (c == key_code::kEsc || c == key_code::kCtrlA) {
      while (length > 0) remove_last();
    } else if (c == key_code::kCtrlD) {
      if (length < buffer.size()) bring_back();
    } else if (c == key_code::kCtrlF) {
      while (length < buffer.size()) bring_back();
    } else if (c == key_code::kEnter) {
      echo(key_code::kEnter);
      echo(key_code::kLineFeed);
      AfterWrite();
      // Removed characters that were not brought back are left out.
      return buffer.substr(0, length);
    } else {
      continue;
    }
    AfterWrite();
  }
}

void TextConsole::SelectTextMode(std::uint16_t mode) {
  auto bios_mode = static_cast<std::uint8_t>(mode & 0xFF);
  // Also catches a number with the keep-screen bit, such as 0x83, which becomes a plain mode 3.
  if (!IsBiosTextMode(bios_mode)) bios_mode = 3;
  Registers regs;
  regs.SetAH(VideoBios::kSetMode);
  regs.SetAL(bios_mode);
  machine_.Intr(0x10, regs);
  // Must follow the mode set, which puts back the 16-line font and 25 rows.
  if (mode & kFont8x8) {
    Registers font;
    font.SetAH(VideoBios::kCharacterGenerator);
    font.SetAL(VideoBios::kLoadFont8x8);
    font.SetBL(0);
    machine_.Intr(0x10, font);
  }
  MeasureWindow();
  TextAttribute = StartupAttribute;
}

int TextConsole::IoResult() {
  const int e = error_;
  // Reading clears the error, so a second call in a row gives 0.
  error_ = 0;
  return e;
}

void TextConsole::CheckIoResult() {
  if (const int e = IoResult()) Terminate(e);
}

void TextConsole::Terminate(int exit_code) {
  machine_.keyboard().break_handler = nullptr;  // the break vector goes back to DOS
  // Presented before ProgramEnded, so that the last changes are among what the host then shows.
  // The caller has to catch ProgramExit.
  machine_.Present();
  machine_.host().ProgramEnded();
  throw ProgramExit{exit_code};
}

}  // namespace vif
