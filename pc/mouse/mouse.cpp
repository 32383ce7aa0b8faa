// The int 33h mouse driver (to be filled in).
#include "pc/mouse/mouse.h"

#include "pc/machine.h"

namespace pc {

Mouse::Mouse(Machine& m) : m_(m) {}
Mouse::~Mouse() = default;
void Mouse::Install() { (void)m_; }

}  // namespace pc
