// The register-level interrupt call: the one entry through which programs of the
// dialect (INTR) and compiled programs reach any interrupt with a full register
// image.
#pragma once

#include <cstdint>

#include "pc/cpu/regs.h"

namespace pc {

class Machine;

// Software interrupt n with the register image r, as the INT instruction of a
// real-mode program: whatever vector n points at runs (a native service, a
// program's hook that chains on, or the IRET stub that does nothing) and r holds
// on return what it left: general registers, DS, ES and the other segment
// registers as the service set them (unchanged where it did not), and FLAGS as
// it returned them. The service calls are a safe point like any other, so
// pending ticks and input are delivered first.
void Int86(Machine& m, uint8_t n, Regs& r);

}  // namespace pc
