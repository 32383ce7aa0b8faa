// The first string-heap block and the static empty string.
#include "interp/engine/string_heap.h"

#include "interp/engine/data_segment.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::engine {

pc::FarPtr StringHeap::EmptyEntry() const { return pc::FarPtr(z_.dataSeg, ds::kEmptyStringEntry); }
pc::FarPtr StringHeap::EmptyDescriptor() const { return pc::FarPtr(z_.dataSeg, ds::kEmptyStringDescriptor); }

void StringHeap::WriteStaticEmptyString() {
  pc::Memory& mem = z_.m.Mem();
  pc::FarPtr e = EmptyEntry();
  mem.WriteFar(e, pc::FarPtr());
  mem.Write16(e + 4, 0);
  mem.Write8(e + 6, 0);
  mem.WriteFar(EmptyDescriptor(), e);
}

uint16_t StringHeap::InitStringHeap() {
  pc::FarPtr block = FarAlloc(z_.m, kStringHeapBlockBytes);
  if (block.IsNull()) return 0;
  slots_ = {};
  slots_[0].segment = block.seg;
  lastSlot_ = 0;
  top_ = block;
  return block.seg;
}

}  // namespace zel::engine
