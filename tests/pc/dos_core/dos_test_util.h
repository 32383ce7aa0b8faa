// Test fixture for the DOS core: a machine with virtual time, int 21h calls by
// register values, an independent walk of the memory control blocks, console
// output capture and key posting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace pc::dostest {

struct Mcb {
  uint16_t seg;  // header segment
  char sig;
  uint16_t owner;
  uint16_t size;
  std::string name;
};

// Reads the chain from the first MCB named by the list of lists (52h), as a
// program walking the arena would. Stops at 'Z' or at a bad signature.
std::vector<Mcb> WalkChain(Machine& m);

// An int 21h call with the given registers; returns them as DOS left them.
Regs Dos21(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
           uint16_t es = 0, uint16_t ds = 0);

// The largest block 48h can give right now (48h with FFFFh paragraphs).
uint16_t LargestFree(Machine& m);

MachineConfig TestConfig();

// Collects everything written through int 29h (the console output path).
class ConsoleCapture {
 public:
  explicit ConsoleCapture(Machine& m);
  ~ConsoleCapture();
  const std::string& Text() const { return text_; }

 private:
  Machine& m_;
  FarPtr old_;
  FarPtr handler_;
  std::string text_;
};

// Posts each character as a key whose BIOS key word is just the character.
void PostText(Machine& m, const std::string& s);

}  // namespace pc::dostest
