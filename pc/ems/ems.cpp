// The int 67h expanded memory manager (to be filled in).
#include "pc/ems/ems.h"

#include "pc/machine.h"

namespace pc {

Ems::Ems(Machine& m, uint32_t kilobytes) : m_(m), kilobytes_(kilobytes) {}
Ems::~Ems() = default;
void Ems::Install() { (void)m_; (void)kilobytes_; }

}  // namespace pc
