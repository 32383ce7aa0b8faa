// The item store's hold on expanded memory as start-up and exit see it: whether
// an expanded memory manager is present, and the pages to give back at exit.
#pragma once

#include <cstdint>

namespace zel {
class Interp;
}

namespace zel::engine {

class ItemStore {
 public:
  explicit ItemStore(Interp& z) : z_(z) {}
  // Recognises the manager by the device name "EMMXXXX0" at offset 10 of the
  // segment that vector 67h points into.
  void EmsInit();
  // Gives back the item store's handles unless EPARSAVE asked to keep them.
  void EmsRelease();
  bool EmsPresent() const { return present_; }
  void KeepPagesAtExit(bool keep) { keepPages_ = keep; }

 private:
  Interp& z_;
  bool present_ = false;
  bool keepPages_ = false;
};

}  // namespace zel::engine
