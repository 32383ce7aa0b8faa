// The string heap's blocks and the static empty string every new string
// variable points at.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

inline constexpr uint16_t kStringHeapBlockBytes = 0x8000;  // 32 KB, 2048 paragraphs
inline constexpr size_t kStringHeapSlots = 8;

class StringHeap {
 public:
  explicit StringHeap(Interp& z) : z_(z) {}

  // Lays out the EmptyStringEntry (back-pointer 0:0, length 0, a zero byte) and
  // the static descriptor that points at it, in the data segment.
  void WriteStaticEmptyString();
  // Allocates the first block; returns its segment, 0 when DOS has no memory.
  uint16_t InitStringHeap();

  pc::FarPtr EmptyEntry() const;
  pc::FarPtr EmptyDescriptor() const;

  struct Slot {
    uint16_t segment = 0;
    uint16_t used = 0;
  };
  const std::array<Slot, kStringHeapSlots>& Slots() const { return slots_; }
  pc::FarPtr Top() const { return top_; }

 private:
  Interp& z_;
  std::array<Slot, kStringHeapSlots> slots_{};
  uint8_t lastSlot_ = 0;
  pc::FarPtr top_;
};

}  // namespace zel::engine
