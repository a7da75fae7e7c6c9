// What the show's routines run on: the machine, its console, and the state
// that routines keep outside themselves. A fresh Show starts with all of it
// fresh, so every run (and every test) begins as the program does.
#pragma once

#include <cstdint>

#include "display/machine.h"
#include "display/registers.h"
#include "display/text_console.h"

namespace vif {

struct Show {
  Show(Machine& m, TextConsole& c) : machine(m), console(c) {}

  Machine& machine;
  TextConsole& console;
  // The register record HideCursor and ShowCursor share; all zero at start.
  Registers VideoRegisters{};
  // DropCurtain's row counter, kept by its module rather than the routine.
  std::uint16_t CurtainRow = 0;
};

}  // namespace vif
