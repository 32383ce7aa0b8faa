// The int 21h services ZELXPAND uses, as thin typed calls on the virtual PC.
#pragma once

#include <cstdint>

#include "pc/types.h"

namespace pc {
class Machine;
}

namespace zelxpand {

// The outcome of a DOS call: on failure (carry set) value holds the DOS error
// number, otherwise the call's result (a handle, a byte count).
struct DosResult {
  bool ok = false;
  uint16_t value = 0;
};

class DosCalls {
 public:
  explicit DosCalls(pc::Machine& m) : m_(m) {}

  uint16_t CurrentPsp();                                          // 62h
  DosResult Open(pc::FarPtr name, uint8_t access);                // 3Dh
  DosResult Create(pc::FarPtr name, uint16_t attributes);         // 3Ch
  DosResult Read(uint16_t handle, pc::FarPtr buffer, uint16_t n);   // 3Fh
  DosResult Write(uint16_t handle, pc::FarPtr buffer, uint16_t n);  // 40h
  DosResult Close(uint16_t handle);                               // 3Eh
  DosResult SetFileTime(uint16_t handle, uint16_t time, uint16_t date);  // 5701h
  DosResult SetAttributes(pc::FarPtr name, uint16_t attributes);  // 4301h
  void SetDta(pc::FarPtr dta);                                    // 1Ah
  DosResult FindFirst(pc::FarPtr pattern, uint16_t attributes);   // 4Eh
  DosResult FindNext();                                           // 4Fh
  // Ends the process (4Ch). DOS unwinds through pc::ProgramExit; should the
  // call come back, the exception is raised here.
  [[noreturn]] void Exit(uint8_t code);

 private:
  DosResult Call(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx, uint16_t ds);

  pc::Machine& m_;
};

}  // namespace zelxpand
