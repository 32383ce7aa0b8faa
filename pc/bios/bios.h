// The ROM BIOS: the data area at 40:0, the ROM contents (date, fonts, the IRET
// stub) and the services int 5, 8, 9, 10h-17h, 1Ah, 1Bh, 1Ch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

class Machine;

class Bios {
 public:
  explicit Bios(Machine& m);
  ~Bios();
  // Fills the data area and ROM and points the BIOS vectors at the services.
  void Install();
  // Room left in the keyboard buffer at 40:1Eh (15 keys when empty).
  size_t KeyBufferFree() const;

 private:
  Machine& m_;
};

}  // namespace pc
