// Stand-in string heap of compiled programs: one 32 KB DOS block with bump
// allocation, the temporary descriptors of the data segment, and assignment
// by hand-over or copy. The collector and further blocks are not here yet.
#include "runtime/strings.h"

#include "runtime/runtime.h"

namespace runtime {

namespace {

constexpr uint16_t kBlockParagraphs = 0x800;  // 32 KB
constexpr uint16_t kBlockEnd = 0x8000;        // no entry reaches this offset

// Bump state kept in the runtime's module store. An entry is the owner's far address (4 bytes),
// the length (2 bytes), then the characters from offset 6.
struct StringHeap {
  uint16_t segment = 0;  // 0 until StringHeapInit got a block
  uint16_t top = 0;      // first free byte of the block
};

// An entry for n characters (1..32760) owned by the descriptor at owner.
pc::FarPtr AllocEntry(Runtime& rt, pc::FarPtr owner, uint16_t n) {
  StringHeap& heap = rt.Module<StringHeap>();
  // Six header bytes plus the text, rounded up to even: n = 3 gives 10 & ~1 = 10, n = 4 gives 11 &
  // ~1 = 10.
  const uint32_t size = (uint32_t(n) + 7) & ~1u;
  if (heap.segment == 0 || heap.top + size >= kBlockEnd) rt.RuntimeError(8);
  const pc::FarPtr entry(heap.segment, heap.top);
  rt.mem().WriteFar(entry, owner);
  rt.mem().Write16(entry + 4, n);
  heap.top = static_cast<uint16_t>(heap.top + size);
  return entry;
}

// Clears the owner address only; `top` does not move back, so the space is not reused. The empty
// entry is shared by descriptors and stays untouched.
void FreeEntry(Runtime& rt, pc::FarPtr entry) {
  if (entry == rt.EmptyStringEntry()) return;
  rt.mem().WriteFar(entry, pc::FarPtr());
}

uint16_t EntryLength(const Runtime& rt, pc::FarPtr entry) {
  return rt.mem().Read16(entry + 4);
}

}  // namespace

void StringHeapInit(Runtime& rt) {
  pc::Regs r;
  r.SetAH(0x48);
  r.SetBX(kBlockParagraphs);
  rt.machine().Int(0x21, r);
  // Without a block `segment` stays 0: empty strings still work, and the first non-empty
  // allocation raises error 8.
  if (r.Carry()) return;
  StringHeap& heap = rt.Module<StringHeap>();
  heap.segment = r.AX();
  heap.top = 0;
}

bool IsTemporary(const Runtime& rt, pc::FarPtr d) {
  const DataLayout& l = rt.layout();
  return d.seg == rt.DataSegment() && d.off >= l.tempFirst && d.off < l.tempEnd &&
         (d.off - l.tempFirst) % 4 == 0;
}

pc::FarPtr TempStringAlloc(Runtime& rt, uint16_t n) {
  if (n > kMaxStringLength) rt.RuntimeError(14);
  const DataLayout& l = rt.layout();
  for (uint16_t off = l.tempFirst; off < l.tempEnd; off = static_cast<uint16_t>(off + 4)) {
    const pc::FarPtr slot = rt.Data(off);
    // A zero descriptor marks a free slot. An empty temporary points at the empty entry instead,
    // so it counts as taken.
    if (rt.mem().Read32(slot) != 0) continue;
    rt.mem().WriteFar(slot, n == 0 ? rt.EmptyStringEntry() : AllocEntry(rt, slot, n));
    return slot;
  }
  rt.RuntimeError(14);
}

void TempStringRelease(Runtime& rt, pc::FarPtr d) {
  if (!IsTemporary(rt, d)) return;
  FreeEntry(rt, rt.mem().ReadFar(d));
  rt.mem().Write32(d, 0);
}

// Leaves d with room for n characters but does not carry the old text over; an equal length keeps
// the entry as it is.
void ResizeStringSpace(Runtime& rt, pc::FarPtr d, uint16_t n) {
  const pc::FarPtr old = rt.mem().ReadFar(d);
  if (EntryLength(rt, old) == n) return;
  if (n > kMaxStringLength) rt.RuntimeError(14);
  FreeEntry(rt, old);
  // Allocation may raise error 8, so d must not be left pointing at the freed entry.
  rt.mem().WriteFar(d, rt.EmptyStringEntry());
  if (n > 0) rt.mem().WriteFar(d, AllocEntry(rt, d, n));
}

// A temporary source gives up its entry without copying text and its slot becomes free; other
// sources are copied and stay unchanged.
void AssignStringSlot(Runtime& rt, pc::FarPtr target, pc::FarPtr source) {
  pc::Memory& mm = rt.mem();
  if (IsTemporary(rt, source)) {
    const pc::FarPtr entry = mm.ReadFar(source);
    const pc::FarPtr old = mm.ReadFar(target);
    mm.Write32(source, 0);
    // The entry's owner address must follow the hand-over; the shared empty entry has no single
    // owner.
    if (entry != rt.EmptyStringEntry()) mm.WriteFar(entry, target);
    mm.WriteFar(target, entry);
    // When target and source are the same temporary, old equals entry and must survive.
    if (old != entry) FreeEntry(rt, old);
    return;
  }
  if (source == target) return;
  const uint16_t n = EntryLength(rt, mm.ReadFar(source));
  ResizeStringSpace(rt, target, n);
  // Read both again: a collecting heap may have moved the source.
  mm.Move(mm.ReadFar(target) + 6, mm.ReadFar(source) + 6, n);
}

void AssignString(Runtime& rt, uint16_t variable, pc::FarPtr source) {
  AssignStringSlot(rt, rt.Data(variable), source);
}

void AssignLocalString(Runtime& rt, uint16_t slot, pc::FarPtr source) {
  AssignStringSlot(rt, rt.LocalSlot(slot), source);
}

pc::FarPtr TempFromCodeLiteral(Runtime& rt, std::string_view text) {
  // Checked before the cast to 16 bits, which would turn a size of 65537 into 1.
  if (text.size() > kMaxStringLength) rt.RuntimeError(14);
  const pc::FarPtr slot = TempStringAlloc(rt, static_cast<uint16_t>(text.size()));
  if (!text.empty()) rt.mem().WriteBlock(rt.mem().ReadFar(slot) + 6, text.data(), text.size());
  return slot;
}

pc::FarPtr EmptyTemp(Runtime& rt) { return TempStringAlloc(rt, 0); }

int32_t StringLength(Runtime& rt, pc::FarPtr d) {
  // The length is read first because the release zeroes a temporary's descriptor.
  const int32_t n = EntryLength(rt, rt.mem().ReadFar(d));
  TempStringRelease(rt, d);
  return n;
}

// Copies the text out and, unlike `StringLength`, leaves a temporary in use.
std::string StringText(const Runtime& rt, pc::FarPtr d) {
  pc::Memory& mm = rt.mem();
  const pc::FarPtr entry = mm.ReadFar(d);
  std::string s(mm.Read16(entry + 4), '\0');
  if (!s.empty()) mm.ReadBlock(entry + 6, s.data(), s.size());
  return s;
}

}  // namespace runtime
