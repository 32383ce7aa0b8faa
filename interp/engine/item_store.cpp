// Detection of the expanded memory manager. The item store's directory and data
// pages come with the item store itself; until then no page is taken.
#include "interp/engine/item_store.h"

#include "interp/interp.h"

namespace zel::engine {

void ItemStore::EmsInit() {
  pc::FarPtr v = z_.m.GetVector(0x67);
  present_ = !v.IsNull() && z_.m.Mem().ReadString(pc::FarPtr(v.seg, 10), 8) == "EMMXXXX0";
}

void ItemStore::EmsRelease() {
  if (!present_ || keepPages_) return;
  // No handle is held yet.
}

}  // namespace zel::engine
