// The register-level interrupt call.
#include "pc/int86.h"

#include "pc/machine.h"

namespace pc {

void Int86(Machine& m, uint8_t n, Regs& r) { m.Int(n, r); }

}  // namespace pc
