// A scripted DOS and BIOS for the run-time library's unit tests: answers the
// int 21h, 20h, 11h and 10h calls start-up and exit make, logs them, and can
// refuse memory or report an old DOS version.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "runtime/runtime.h"

namespace rttest {

struct FakeDos {
  explicit FakeDos(pc::Machine& machine);

  // Writes the PSP (top of memory, environment, command tail) and the
  // environment block.
  void SetTail(const std::string& tail);
  void SetEnvironment(const std::vector<std::string>& strings);

  // Runs a compiled program to its end; returns the exit code.
  int Run(const runtime::LinkConstants& link, const runtime::ProgramRoutine& program);

  // The log entry of every int 21h call: "AH" or "AX" in hex and BX where it
  // matters, e.g. "4A 2001", "5801 0081".
  bool Called(const std::string& entry) const;

  pc::Machine& m;
  uint16_t psp = 0x1000;
  uint16_t env = 0x0F00;
  uint16_t ss = 0x2000, sp = 0xFFFE;
  uint8_t version = 6;
  bool refuseShrink = false;
  bool refuseAlloc = false;
  uint16_t nextFree = 0x4000;     // bump allocator for 48h
  uint16_t strategy = 0;          // 5800h/5801h
  uint8_t umbLink = 0;            // 5802h/5803h
  uint8_t extendedBreak = 1;      // 3300h-3302h
  uint16_t equipment = 0x0002;    // int 11h
  uint8_t biosRow = 0, biosColumn = 0;  // int 10h cursor of page 0
  bool terminatedByInt20 = false;
  std::string out;                // 09h and 40h output, in order
  std::vector<std::string> log;
};

// A program routine that runs f and then returns 0 (for tests that look at the
// library state while the program runs).
inline runtime::ProgramRoutine Body(std::function<void(runtime::Runtime&)> f) {
  return [f = std::move(f)](runtime::Runtime& rt) -> int16_t {
    f(rt);
    return 0;
  };
}

}  // namespace rttest
