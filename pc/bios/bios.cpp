// BIOS services (to be filled in): for now only the keyboard buffer query.
#include "pc/bios/bios.h"

#include "pc/machine.h"

namespace pc {

Bios::Bios(Machine& m) : m_(m) {}
Bios::~Bios() = default;
void Bios::Install() {}
size_t Bios::KeyBufferFree() const { return 15; }

}  // namespace pc
