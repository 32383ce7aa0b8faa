// The expanded memory manager behind int 67h: 16 KB logical pages mapped into a
// four-page frame, handles, and the "EMMXXXX0" device name programs look for.
#pragma once

#include <cstdint>

namespace pc {

class Machine;

class Ems {
 public:
  Ems(Machine& m, uint32_t kilobytes);
  ~Ems();
  void Install();

 private:
  Machine& m_;
  uint32_t kilobytes_;
};

}  // namespace pc
