// The string heap: entries, temporaries, assignment and compaction, all in
// virtual memory so that programs see descriptors and entries by address.
#include "interp/engine/string_heap.h"

#include <algorithm>
#include <cstring>

#include "interp/engine/data_segment.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {
// Entries may not end at or beyond this offset of their block.
constexpr uint32_t kBlockLimit = 0x8000;
// Pulling entries from later blocks stops once the write position passes this.
constexpr uint16_t kPullLimit = 0x7000;

// Words in host bytes of the RAM window (little-endian like the machine).
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Short texts are copied inline: a library call costs more than the bytes.
[[gnu::always_inline]] inline void CopyBytes(uint8_t* to, const uint8_t* from, uint16_t n) {
  if (n <= 8) {
    for (uint16_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace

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
  cached_ = {};
  slots_[0].segment = block.seg;
  lastSlot_ = 0;
  top_ = block;
  return block.seg;
}

// --- entries ---------------------------------------------------------------------

void StringHeap::CheckLength(uint32_t n) const {
  if (n > kMaxStringLength) RaiseError(z_, 13);
}

pc::FarPtr StringHeap::AllocEntry(pc::FarPtr owner, uint16_t n) {
  uint16_t size = StringEntrySize(n);
  if (uint32_t(top_.off) + size >= kBlockLimit) CompactStringHeap(size);
  pc::FarPtr e = top_;
  z_.engine.WriteData<uint32_t>(e, owner.ToDword());
  z_.engine.WriteData<uint16_t>(e + 4, n);
  top_.off = static_cast<uint16_t>(top_.off + size);
  return e;
}

void StringHeap::FreeEntry(pc::FarPtr entry) {
  if (entry == EmptyEntry() || entry.IsNull()) return;
  z_.engine.WriteData<uint32_t>(entry, 0);
}

// Descriptors and entry heads are read through the engine's RAM window (the
// host bytes of conventional memory while a program runs, else pc::Memory).
pc::FarPtr StringHeap::EntryOf(pc::FarPtr descriptor) const {
  return pc::FarPtr::FromDword(z_.engine.ReadData<uint32_t>(descriptor));
}

uint16_t StringHeap::Length(pc::FarPtr descriptor) const {
  return z_.engine.ReadData<uint16_t>(EntryOf(descriptor) + 4);
}

pc::FarPtr StringHeap::Chars(pc::FarPtr descriptor) const { return EntryOf(descriptor) + kStringEntryHead; }

void StringHeap::CopyChars(pc::FarPtr dst, pc::FarPtr src, uint16_t n) {
  uint8_t* to = z_.engine.DataSpan(dst, n);
  const uint8_t* from = to ? z_.engine.DataSpan(src, n) : nullptr;
  if (from) {
    std::memmove(to, from, n);
  } else {
    z_.m.Mem().Move(dst, src, n);
  }
}

std::string StringHeap::Text(pc::FarPtr descriptor) const {
  std::string s(Length(descriptor), '\0');
  if (!s.empty()) z_.m.Mem().ReadBlock(Chars(descriptor), s.data(), s.size());
  return s;
}

// --- temporaries -------------------------------------------------------------------

pc::FarPtr StringHeap::TemporarySlot(unsigned i) const {
  return pc::FarPtr(z_.dataSeg, static_cast<uint16_t>(ds::kTemporaryDescriptorTable + 4 * i));
}

bool StringHeap::IsTemporary(pc::FarPtr d) const {
  // The static empty descriptor lies in the data segment too; only the table
  // counts, so that handing over never clears the static one.
  return d.seg == z_.dataSeg && d.off >= ds::kTemporaryDescriptorTable &&
         d.off < ds::kTemporaryDescriptorTable + 4 * ds::kTemporaryDescriptorCount && (d.off & 3) == 0;
}

inline bool StringHeap::TakeHostWindow(HostWindow& w) const {
  if (cached_.blockSeg == top_.seg && cached_.dataSeg == z_.dataSeg && cached_.block != nullptr) [[likely]] {
    w = cached_;
    return true;
  }
  return TakeHostWindowSlow(w);
}

bool StringHeap::TakeHostWindowSlow(HostWindow& w) const {
  const Engine& e = z_.engine;
  w.blockSeg = top_.seg;
  w.dataSeg = z_.dataSeg;
  constexpr uint32_t kTableBytes = 4u * ds::kTemporaryDescriptorCount;
  const pc::FarPtr table(w.dataSeg, ds::kTemporaryDescriptorTable);
  w.block = e.DataSpan(pc::FarPtr(w.blockSeg, 0), kStringHeapBlockBytes);
  w.table = e.DataSpan(table, kTableBytes);
  if (w.block == nullptr || w.table == nullptr) return false;
  // Below the page frame the RAM window's pages are the machine's own RAM,
  // mapped one to one for good: the bytes stay where they are.
  constexpr uint32_t kFixedRamEnd = 0xE0000u;
  if (pc::FarPtr(w.blockSeg, 0).Linear() + kStringHeapBlockBytes <= kFixedRamEnd &&
      table.Linear() + kTableBytes <= kFixedRamEnd)
    cached_ = w;
  return true;
}

inline uint8_t* StringHeap::DescriptorBytes(const HostWindow& w, pc::FarPtr d) const {
  constexpr uint32_t kTable = ds::kTemporaryDescriptorTable;
  const uint32_t rel = uint32_t{d.off} - kTable;  // wraps high below the table
  if (d.seg == w.dataSeg && rel <= 4u * (ds::kTemporaryDescriptorCount - 1)) return w.table + rel;
  return z_.engine.DataSpan(d, 4);
}

inline uint8_t* StringHeap::EntryBytes(const HostWindow& w, pc::FarPtr entry, uint16_t& length) const {
  if (entry.seg == w.blockSeg && entry.off + uint32_t{kStringEntryHead} <= kStringHeapBlockBytes) {
    uint8_t* h = w.block + entry.off;
    length = Load16(h + 4);
    if (entry.off + uint32_t{kStringEntryHead} + length <= kStringHeapBlockBytes) return h;
  }
  uint8_t* h = z_.engine.DataSpan(entry, kStringEntryHead);
  if (!h) return nullptr;
  length = Load16(h + 4);
  return z_.engine.DataSpan(entry, kStringEntryHead + uint32_t{length});
}

namespace {
// The first free slot of the temporary-slot table, or the slot count.
unsigned FirstFreeSlot(const uint8_t* table) {
  unsigned i = 0;
  while (i < ds::kTemporaryDescriptorCount && Load32(table + 4 * i) != 0) ++i;
  return i;
}
}  // namespace

inline uint8_t* StringHeap::FastTemp(const HostWindow& w, uint16_t n, pc::FarPtr& slot) {
  const uint16_t size = StringEntrySize(n);
  if (uint32_t(top_.off) + size >= kBlockLimit) return nullptr;
  const unsigned i = FirstFreeSlot(w.table);
  if (i == ds::kTemporaryDescriptorCount) return nullptr;
  uint8_t* entry = w.block + top_.off;
  slot = TemporarySlot(i);
  Store32(entry, slot.ToDword());
  Store16(entry + 4, n);
  Store32(w.table + 4 * i, top_.ToDword());
  made_[i] = ++generation_;
  top_.off = static_cast<uint16_t>(top_.off + size);
  return entry + kStringEntryHead;
}

uint8_t* StringHeap::FastTemp(uint16_t n, pc::FarPtr& slot) {
  HostWindow w;
  return TakeHostWindow(w) ? FastTemp(w, n, slot) : nullptr;
}

pc::FarPtr StringHeap::AllocTempString(uint32_t n) {
  CheckLength(n);
  if (n != 0) {
    pc::FarPtr slot;
    if (FastTemp(static_cast<uint16_t>(n), slot)) return slot;
  }
  for (unsigned i = 0; i < ds::kTemporaryDescriptorCount; ++i) {
    pc::FarPtr slot = TemporarySlot(i);
    if (z_.engine.ReadData<uint32_t>(slot) != 0) continue;
    pc::FarPtr entry = n == 0 ? EmptyEntry() : AllocEntry(slot, static_cast<uint16_t>(n));
    z_.engine.WriteData<uint32_t>(slot, entry.ToDword());
    made_[i] = ++generation_;
    return slot;
  }
  ReleaseTemporariesForError14();
  RaiseError(z_, 14);
}

pc::FarPtr StringHeap::TempString(std::string_view text) {
  if (!text.empty() && text.size() <= kMaxStringLength) {
    pc::FarPtr slot;
    if (uint8_t* to = FastTemp(static_cast<uint16_t>(text.size()), slot)) {
      CopyBytes(to, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
      return slot;
    }
  }
  pc::FarPtr t = AllocTempString(text.size());
  if (!text.empty()) z_.m.Mem().WriteBlock(Chars(t), text.data(), text.size());
  return t;
}

bool StringHeap::TempCopyHost(const uint8_t* from, uint16_t n, pc::FarPtr& slot) {
  if (n == 0 || n > kMaxStringLength) return false;
  HostWindow w;
  uint8_t* to = TakeHostWindow(w) ? FastTemp(w, n, slot) : nullptr;
  if (!to) return false;
  CopyBytes(to, from, n);
  return true;
}

pc::FarPtr StringHeap::TempCopy(pc::FarPtr from, uint16_t n) {
  if (n != 0 && n <= kMaxStringLength) {
    const uint8_t* src = z_.engine.DataSpan(from, n);
    HostWindow w;
    pc::FarPtr slot;
    uint8_t* to = src && TakeHostWindow(w) ? FastTemp(w, n, slot) : nullptr;
    if (to) {
      CopyBytes(to, src, n);
      return slot;
    }
  }
  pc::FarPtr t = AllocTempString(n);
  if (n != 0) CopyChars(Chars(t), from, n);
  return t;
}

// Both sides non-empty, their sum within the length limit, every byte in the
// RAM window.
inline bool StringHeap::ViewSum(const HostWindow& w, pc::FarPtr a, pc::FarPtr b, SumView& v, pc::FarPtr knownAt,
                                uint8_t* known) const {
  v.da = known != nullptr && a == knownAt ? known : DescriptorBytes(w, a);
  v.db = b == a ? v.da : DescriptorBytes(w, b);
  if (!v.da || !v.db) return false;
  v.ha = EntryBytes(w, pc::FarPtr::FromDword(Load32(v.da)), v.la);
  v.hb = v.ha ? EntryBytes(w, pc::FarPtr::FromDword(Load32(v.db)), v.lb) : nullptr;
  return v.hb && v.la != 0 && v.lb != 0 && uint32_t(v.la) + v.lb <= kMaxStringLength;
}

// FreeTempString(b), then FreeTempString(a), on the host bytes.
inline void StringHeap::ReleaseSum(pc::FarPtr a, pc::FarPtr b, const SumView& v) {
  if (IsTemporary(b)) {
    Store32(v.hb, 0);
    Store32(v.db, 0);
  }
  if (IsTemporary(a)) {
    Store32(v.ha, 0);
    Store32(v.da, 0);
  }
}

// Both sources are read in place: the fast form never compacts, and the new
// entry lies above every other one, so nothing overlaps.
pc::FarPtr StringHeap::Concatenate(pc::FarPtr a, pc::FarPtr b) {
  HostWindow w;
  SumView v;
  if (TakeHostWindow(w) && ViewSum(w, a, b, v)) {
    pc::FarPtr t;
    if (uint8_t* to = FastTemp(w, static_cast<uint16_t>(v.la + v.lb), t)) {
      CopyBytes(to, v.ha + kStringEntryHead, v.la);
      CopyBytes(to + v.la, v.hb + kStringEntryHead, v.lb);
      ReleaseSum(a, b, v);
      return t;
    }
  }
  return ConcatenateSlow(a, b);
}

// The two steps would take the first free temporary for the sum, hand its
// entry to the target and clear the slot: the slot ends as it was, so only
// its existence (error 14 otherwise) and the numbering are kept here.
bool StringHeap::ConcatenateInto(pc::FarPtr target, pc::FarPtr a, pc::FarPtr b, uint8_t* targetBytes) {
  HostWindow w;
  SumView v;
  if (!TakeHostWindow(w) || !ViewSum(w, a, b, v, target, targetBytes)) return false;
  const uint16_t n = static_cast<uint16_t>(v.la + v.lb);
  const uint16_t size = StringEntrySize(n);
  if (uint32_t(top_.off) + size >= kBlockLimit) return false;
  uint8_t* dt = target == a ? v.da : target == b ? v.db : targetBytes ? targetBytes : DescriptorBytes(w, target);
  if (!dt || FirstFreeSlot(w.table) == ds::kTemporaryDescriptorCount) return false;
  uint8_t* entry = w.block + top_.off;
  Store32(entry, target.ToDword());
  Store16(entry + 4, n);
  CopyBytes(entry + kStringEntryHead, v.ha + kStringEntryHead, v.la);
  CopyBytes(entry + kStringEntryHead + v.la, v.hb + kStringEntryHead, v.lb);
  ++generation_;
  // The usual v$ = v$ + x: the old entry is a's, already in hand.
  const uint32_t entryA = Load32(v.da);
  ReleaseSum(a, b, v);
  const pc::FarPtr old = pc::FarPtr::FromDword(Load32(dt));
  if (old != EmptyEntry() && !old.IsNull()) {
    if (old.ToDword() == entryA) {
      Store32(v.ha, 0);
    } else if (uint8_t* head = z_.engine.DataSpan(old, 4)) {
      Store32(head, 0);
    } else {
      z_.engine.WriteData<uint32_t>(old, 0);
    }
  }
  Store32(dt, top_.ToDword());
  top_.off = static_cast<uint16_t>(top_.off + size);
  return true;
}

bool StringHeap::AppendCopyInto(pc::FarPtr target, uint8_t* targetBytes, const uint8_t* chars, uint16_t n) {
  if (n == 0 || n > kMaxStringLength) return false;
  HostWindow w;
  if (!TakeHostWindow(w)) return false;
  uint8_t* dt = targetBytes ? targetBytes : DescriptorBytes(w, target);
  if (!dt) return false;
  uint16_t la;
  uint8_t* ha = EntryBytes(w, pc::FarPtr::FromDword(Load32(dt)), la);
  if (!ha || la == 0 || uint32_t(la) + n > kMaxStringLength) return false;
  const uint16_t copySize = StringEntrySize(n);
  const uint16_t sumSize = StringEntrySize(static_cast<uint16_t>(la + n));
  if (uint32_t(top_.off) + copySize + sumSize >= kBlockLimit) return false;
  // The copy's slot, and the sum's, which is taken while the copy holds the first.
  const unsigned i = FirstFreeSlot(w.table);
  if (i == ds::kTemporaryDescriptorCount) return false;
  unsigned j = i + 1;
  while (j < ds::kTemporaryDescriptorCount && Load32(w.table + 4 * j) != 0) ++j;
  if (j == ds::kTemporaryDescriptorCount) return false;
  // The copy, its head cleared again when the sum releases it (its slot ends
  // as it was).
  uint8_t* copy = w.block + top_.off;
  Store32(copy, 0);
  Store16(copy + 4, n);
  CopyBytes(copy + kStringEntryHead, chars, n);
  made_[i] = ++generation_;
  top_.off = static_cast<uint16_t>(top_.off + copySize);
  // The sum, owned by the target; the target's old entry freed.
  uint8_t* entry = w.block + top_.off;
  Store32(entry, target.ToDword());
  Store16(entry + 4, static_cast<uint16_t>(la + n));
  CopyBytes(entry + kStringEntryHead, ha + kStringEntryHead, la);
  CopyBytes(entry + kStringEntryHead + la, chars, n);
  ++generation_;
  Store32(ha, 0);
  Store32(dt, top_.ToDword());
  top_.off = static_cast<uint16_t>(top_.off + sumSize);
  return true;
}

pc::FarPtr StringHeap::ConcatenateSlow(pc::FarPtr a, pc::FarPtr b) {
  const uint32_t la = Length(a);
  const uint32_t lb = Length(b);
  // With one side empty the other operand is the result, uncopied.
  if (la == 0 || lb == 0) {
    FreeTempString(la == 0 ? a : b);
    return la == 0 ? b : a;
  }
  const pc::FarPtr t = AllocTempString(la + lb);
  // The allocation may have compacted the heap: the sources are read through
  // their descriptors only now.
  const pc::FarPtr to = Chars(t);
  CopyChars(to, Chars(a), static_cast<uint16_t>(la));
  CopyChars(to + la, Chars(b), static_cast<uint16_t>(lb));
  FreeTempString(b);
  FreeTempString(a);
  return t;
}

void StringHeap::FreeTempString(pc::FarPtr operand) {
  if (!IsTemporary(operand)) return;
  FreeEntry(EntryOf(operand));
  z_.engine.WriteData<uint32_t>(operand, 0);
}

template <class Keep>
void StringHeap::ReleaseTemporariesBut(Keep keep) {
  pc::Memory& mem = z_.m.Mem();
  for (unsigned i = 0; i < ds::kTemporaryDescriptorCount; ++i) {
    pc::FarPtr slot = TemporarySlot(i);
    if (mem.Read32(slot) == 0 || keep(i, slot)) continue;
    FreeEntry(mem.ReadFar(slot));
    mem.WriteFar(slot, pc::FarPtr());
  }
}

void StringHeap::ReleaseTemporariesSince(uint32_t g) {
  ReleaseTemporariesBut([&](unsigned i, pc::FarPtr) { return made_[i] <= g; });
}

void StringHeap::ReleaseTemporariesNotIn(const uint64_t* entries, unsigned count) {
  // A string operand is the low 32 bits of its entry.
  ReleaseTemporariesBut([&](unsigned, pc::FarPtr slot) {
    return std::any_of(entries, entries + count, [&](uint64_t v) { return static_cast<uint32_t>(v) == slot.ToDword(); });
  });
}

// --- variables ------------------------------------------------------------------------

void StringHeap::AssignStringSpace(pc::FarPtr descriptor, uint32_t n) {
  pc::Memory& mem = z_.m.Mem();
  pc::FarPtr old = mem.ReadFar(descriptor);
  if (mem.Read16(old + 4) == n) return;
  CheckLength(n);
  FreeEntry(old);
  mem.WriteFar(descriptor, EmptyEntry());
  if (n == 0) return;
  pc::FarPtr e = AllocEntry(descriptor, static_cast<uint16_t>(n));
  mem.WriteFar(descriptor, e);
}

void StringHeap::AssignString(pc::FarPtr target, pc::FarPtr source) {
  if (target == source) return;
  Engine& e = z_.engine;
  if (IsTemporary(source)) {
    uint8_t* dt = e.DataSpan(target, 4);
    uint8_t* dsrc = dt ? e.DataSpan(source, 4) : nullptr;
    if (dsrc) {
      const uint32_t entry = Load32(dsrc);
      const pc::FarPtr old = pc::FarPtr::FromDword(Load32(dt));
      const uint32_t empty = EmptyEntry().ToDword();
      if (old.ToDword() != empty && !old.IsNull()) e.WriteData<uint32_t>(old, 0);
      Store32(dt, entry);
      if (entry != empty) e.WriteData<uint32_t>(pc::FarPtr::FromDword(entry), target.ToDword());
      Store32(dsrc, 0);
      return;
    }
    pc::FarPtr entry = EntryOf(source);
    FreeEntry(EntryOf(target));
    e.WriteData<uint32_t>(target, entry.ToDword());
    if (entry != EmptyEntry()) e.WriteData<uint32_t>(entry, target.ToDword());
    e.WriteData<uint32_t>(source, 0);
    return;
  }
  pc::Memory& mem = z_.m.Mem();
  uint16_t n = Length(source);
  if (n == Length(target)) {
    if (n != 0) CopyChars(Chars(target), Chars(source), n);
    return;
  }
  FreeEntry(mem.ReadFar(target));
  mem.WriteFar(target, EmptyEntry());
  AssignStringSpace(target, n);
  // The allocation may have compacted the heap and moved the source.
  CopyChars(Chars(target), Chars(source), n);
}

void StringHeap::SetString(pc::FarPtr descriptor, std::string_view text) {
  AssignStringSpace(descriptor, text.size());
  if (!text.empty()) z_.m.Mem().WriteBlock(Chars(descriptor), text.data(), text.size());
}

void StringHeap::SwapStrings(pc::FarPtr a, pc::FarPtr b) {
  if (a == b) return;
  pc::Memory& mem = z_.m.Mem();
  pc::FarPtr ea = mem.ReadFar(a), eb = mem.ReadFar(b);
  mem.WriteFar(a, eb);
  mem.WriteFar(b, ea);
  if (eb != EmptyEntry()) mem.WriteFar(eb, a);
  if (ea != EmptyEntry()) mem.WriteFar(ea, b);
}

void StringHeap::Rehome(pc::FarPtr descriptor) {
  pc::Memory& mem = z_.m.Mem();
  pc::FarPtr entry = mem.ReadFar(descriptor);
  if (!entry.IsNull() && entry != EmptyEntry()) mem.WriteFar(entry, descriptor);
}

// --- compaction --------------------------------------------------------------------

// Slides the live entries of one block down to its start; w ends at the first
// unused byte.
void StringHeap::SlideBlock(unsigned slot, uint16_t& w) {
  if (SlideBlockInWindow(slot, w)) return;
  pc::Memory& mem = z_.m.Mem();
  const uint16_t seg = slots_[slot].segment;
  const uint16_t used = slots_[slot].used;
  uint16_t r = 0;
  while (r < used && mem.Read16(pc::FarPtr(seg, static_cast<uint16_t>(r + 2))) != 0)
    r = static_cast<uint16_t>(r + StringEntrySize(mem.Read16(pc::FarPtr(seg, static_cast<uint16_t>(r + 4)))));
  w = r;
  while (r < used) {
    pc::FarPtr at(seg, r);
    uint16_t size = StringEntrySize(mem.Read16(at + 4));
    if (mem.Read16(at + 2) != 0) {
      pc::FarPtr owner = mem.ReadFar(at);
      mem.Move(pc::FarPtr(seg, w), at, size);
      mem.Write16(owner, w);
      w = static_cast<uint16_t>(w + size);
    }
    r = static_cast<uint16_t>(r + size);
  }
}

// Moves every live entry of a later block that still fits into this one.
void StringHeap::PullFrom(unsigned into, unsigned from, uint16_t& w) {
  if (PullInWindow(into, from, w)) return;
  pc::Memory& mem = z_.m.Mem();
  const uint16_t seg = slots_[into].segment;
  const uint16_t fromSeg = slots_[from].segment;
  const uint16_t used = slots_[from].used;
  for (uint16_t r = 0; r < used;) {
    pc::FarPtr at(fromSeg, r);
    uint16_t size = StringEntrySize(mem.Read16(at + 4));
    if (mem.Read16(at + 2) != 0 && uint32_t(w) + size < kBlockLimit) {
      pc::FarPtr owner = mem.ReadFar(at);
      mem.Move(pc::FarPtr(seg, w), at, size);
      mem.WriteFar(owner, pc::FarPtr(seg, w));
      mem.WriteFar(at, pc::FarPtr());
      w = static_cast<uint16_t>(w + size);
    }
    r = static_cast<uint16_t>(r + size);
  }
}

// The same two walks on the host bytes of blocks in the RAM window; false
// (nothing done) when a block lies outside it.
bool StringHeap::SlideBlockInWindow(unsigned slot, uint16_t& w) {
  Engine& e = z_.engine;
  const uint16_t seg = slots_[slot].segment;
  const uint16_t used = slots_[slot].used;
  uint8_t* block = e.DataSpan(pc::FarPtr(seg, 0), kStringHeapBlockBytes);
  if (!block) return false;
  uint16_t r = 0;
  while (r < used && Load16(block + r + 2) != 0) r = static_cast<uint16_t>(r + StringEntrySize(Load16(block + r + 4)));
  w = r;
  while (r < used) {
    uint8_t* at = block + r;
    const uint16_t size = StringEntrySize(Load16(at + 4));
    if (Load16(at + 2) != 0) {
      const pc::FarPtr owner = pc::FarPtr::FromDword(Load32(at));
      std::memmove(block + w, at, size);
      e.WriteData<uint16_t>(owner, w);
      w = static_cast<uint16_t>(w + size);
    }
    r = static_cast<uint16_t>(r + size);
  }
  return true;
}

bool StringHeap::PullInWindow(unsigned into, unsigned from, uint16_t& w) {
  Engine& e = z_.engine;
  const uint16_t seg = slots_[into].segment;
  const uint16_t used = slots_[from].used;
  uint8_t* block = e.DataSpan(pc::FarPtr(seg, 0), kStringHeapBlockBytes);
  uint8_t* source = block ? e.DataSpan(pc::FarPtr(slots_[from].segment, 0), kStringHeapBlockBytes) : nullptr;
  if (!source) return false;
  for (uint16_t r = 0; r < used;) {
    uint8_t* at = source + r;
    const uint16_t size = StringEntrySize(Load16(at + 4));
    if (Load16(at + 2) != 0 && uint32_t(w) + size < kBlockLimit) {
      const pc::FarPtr owner = pc::FarPtr::FromDword(Load32(at));
      std::memmove(block + w, at, size);
      e.WriteData<uint32_t>(owner, pc::FarPtr(seg, w).ToDword());
      Store32(at, 0);
      w = static_cast<uint16_t>(w + size);
    }
    r = static_cast<uint16_t>(r + size);
  }
  return true;
}

void StringHeap::CompactStringHeap(uint16_t request) {
  slots_[lastSlot_].used = top_.off;
  unsigned i = 0;
  while (i <= lastSlot_) {
    uint16_t w = 0;
    SlideBlock(i, w);
    for (unsigned j = i + 1; j <= lastSlot_; ++j) {
      if (w > kPullLimit) break;
      PullFrom(i, j, w);
    }
    slots_[i].used = w;
    if (w == 0 && lastSlot_ > 0) {
      FarFree(z_.m, pc::FarPtr(slots_[i].segment, 0));
      slots_[i] = slots_[lastSlot_];
      slots_[lastSlot_] = Slot{};
      --lastSlot_;
      i = 0;
      continue;
    }
    ++i;
  }
  top_ = pc::FarPtr(slots_[lastSlot_].segment, slots_[lastSlot_].used);
  if (uint32_t(top_.off) + request >= kBlockLimit) AddBlock();
}

void StringHeap::RestartStringHeap() {
  for (unsigned i = 1; i <= lastSlot_; ++i) FarFree(z_.m, pc::FarPtr(slots_[i].segment, 0));
  const uint16_t first = slots_[0].segment;
  slots_ = {};
  cached_ = {};
  slots_[0].segment = first;
  lastSlot_ = 0;
  top_ = pc::FarPtr(first, 0);
}

void StringHeap::AddBlock() {
  if (lastSlot_ + 1u >= kStringHeapSlots) RaiseError(z_, -8);
  pc::FarPtr block = FarAlloc(z_.m, kStringHeapBlockBytes);
  if (block.IsNull()) RaiseError(z_, -8);
  ++lastSlot_;
  slots_[lastSlot_] = Slot{block.seg, 0};
  top_ = block;
}

}  // namespace zel::engine
