// The text console the show writes through: a cursor in a window (always the
// whole screen as last measured), a colour attribute, output with wrap and
// scroll, clearing, millisecond waits, a key test, an edited line input, text
// mode selection, Ctrl-Break handling and program exit. It keeps the cursor
// where the BIOS keeps it, so a mode set made around it moves it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "display/machine.h"

namespace vif {

// Thrown by Terminate: the program returns to DOS with this exit code.
struct ProgramExit {
  int code;
};

class TextConsole {
 public:
  static constexpr int kLineLimit = 126;
  // Added to a mode number for SelectTextMode: load the 8x8 font as well, for
  // 43 or 50 rows. ConsoleMode carries it while such a mode is on.
  static constexpr std::uint16_t kFont8x8 = 256;

  // Starts on the screen as DOS left it; takes over the break interrupt.
  explicit TextConsole(Machine& machine);
  ~TextConsole();
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  void GoToCell(int column, int row);  // 1-based within the window; outside it is ignored
  void WriteText(std::string_view text);  // code page 437 codes
  void WriteChar(std::uint8_t code);
  void EndLine();
  void ClearScreen();
  void PauseMs(unsigned delay_ms);
  bool KeyWaiting();
  std::string ReadLine();
  void SelectTextMode(std::uint16_t mode);
  [[noreturn]] void Terminate(int exit_code);

  // The console's error state, tested by the show after its writes and its
  // line input: it reports and clears the last error; this console has none
  // of its own. RaiseError stands for a failing device, so that the tests can
  // see the show act on one.
  int IoResult();
  void RaiseError(int code) { error_ = code; }
  // Ends the program with the error's number if one is pending.
  void CheckIoResult();

  int WhereColumn() const;  // 1-based
  int WhereRow() const;
  int WindowColumns() const { return window_columns_; }
  int WindowRows() const { return window_rows_; }

  std::uint8_t TextAttribute = 0x07;
  std::uint8_t StartupAttribute = 0x07;
  std::uint16_t ConsoleMode = 3;
  bool BreakKeyOn = true;

 private:
  void Output(std::uint8_t code);  // one code, without presenting
  void NewRow();                   // one row down, scrolling at the bottom
  void Scroll();
  void AfterWrite();
  void ActOnBreak();               // when Ctrl-Break was noted
  Keystroke ReadKey();
  void MeasureWindow();

  Machine& machine_;
  int window_columns_ = 80;
  int window_rows_ = 25;
  bool break_noted_ = false;
  int error_ = 0;
};

}  // namespace vif
