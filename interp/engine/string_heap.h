// The string heap: up to eight 32 KB blocks of entries with back-pointers to
// their owners' descriptors, the TemporaryDescriptorTable, the static empty
// string, assignment with hand-over of temporaries, and compaction.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

inline constexpr uint16_t kStringHeapBlockBytes = 0x8000;  // 32 KB, 2048 paragraphs
inline constexpr size_t kStringHeapSlots = 8;
inline constexpr uint16_t kMaxStringLength = 32760;
inline constexpr uint16_t kStringEntryHead = 6;  // back-pointer offset, segment, length

// Bytes an entry of n characters takes in its block: the head plus the
// characters rounded up to an even count.
constexpr uint16_t StringEntrySize(uint16_t n) { return static_cast<uint16_t>((uint32_t(n) + 7u) & ~1u); }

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
  // The StringHeapBlockTable: slots 0..LastSlot() are in use. The used bytes of
  // the last slot are only current right after a compaction (see Top()).
  const std::array<Slot, kStringHeapSlots>& Slots() const { return slots_; }
  unsigned LastSlot() const { return lastSlot_; }
  // StringHeapTop: the last block and the offset of its first unused byte.
  pc::FarPtr Top() const { return top_; }

  // --- temporaries -------------------------------------------------------------
  // Address of TemporaryDescriptorTable slot i.
  pc::FarPtr TemporarySlot(unsigned i) const;
  // Whether a string operand (a descriptor address) is one of the temporaries.
  bool IsTemporary(pc::FarPtr descriptor) const;
  // The first free temporary with an entry of n characters (left for the caller
  // to fill); n = 0 points it at the EmptyStringEntry. 13 for n > 32760, 14 when
  // all 100 slots are in use, -8 when the heap cannot grow.
  pc::FarPtr AllocTempString(uint32_t n);
  // A new temporary holding the given bytes (PushCString's allocation).
  pc::FarPtr TempString(std::string_view text);
  // A new temporary holding n bytes copied from a far address (a literal).
  pc::FarPtr TempCopy(pc::FarPtr from, uint16_t n);
  // TempCopy's common case from host bytes (a literal in the code window):
  // false, with nothing changed, when the general routine must run.
  bool TempCopyHost(const uint8_t* from, uint16_t n, pc::FarPtr& slot);
  // a$ + b$ as an operand: the other side when one is empty, else a new
  // temporary of the summed length; both operands are released (13 beyond
  // 32760 characters).
  pc::FarPtr Concatenate(pc::FarPtr a, pc::FarPtr b);
  // target$ = a$ + b$ in one step, leaving the heap, the descriptors and the
  // temporaries exactly as Concatenate then AssignString would. Only the
  // common case is done here (both sides non-empty, all in the RAM window, the
  // sum fits the current block, a temporary slot free); false when nothing
  // was done and the two steps must run.
  // targetBytes, when given, are the host bytes of the target's descriptor.
  bool ConcatenateInto(pc::FarPtr target, pc::FarPtr a, pc::FarPtr b, uint8_t* targetBytes = nullptr);
  // target$ = target$ + x for x made a temporary by TempCopyHost (a literal,
  // CHR$), in one step: the heap, the descriptors and the temporaries end
  // exactly as TempCopyHost, Concatenate and AssignString leave them (the
  // copy's entry freed at the top, the sum above it). The same common case
  // as ConcatenateInto, with two temporary slots free; false when nothing
  // was done.
  bool AppendCopyInto(pc::FarPtr target, uint8_t* targetBytes, const uint8_t* chars, uint16_t n);
  // Frees the entry and the slot when the operand is a temporary; a variable's
  // descriptor is left alone.
  void FreeTempString(pc::FarPtr operand);

  // Every temporary is numbered as it is made. A catching frame (TRY, ON ERROR)
  // records Generation() when it is set up; error 14 then frees only the
  // temporaries made since, so a pending outer expression keeps its strings.
  uint32_t Generation() const { return generation_; }
  void SetCatchGeneration(uint32_t g) { catchGeneration_ = g; }
  uint32_t CatchGeneration() const { return catchGeneration_; }
  // Releases the temporaries made after generation g.
  void ReleaseTemporariesSince(uint32_t g);
  // What error 14 does first (also for an ERROR 14 statement).
  void ReleaseTemporariesForError14() { ReleaseTemporariesSince(catchGeneration_); }
  // Releases the temporaries that none of the count operand-stack entries
  // names: those the statements left by an error held, when a CATCH part
  // goes on with the stack as its TRY found it.
  void ReleaseTemporariesNotIn(const uint64_t* entries, unsigned count);

  // --- variables -----------------------------------------------------------------
  // Makes the descriptor's entry exactly n characters long (see the text of the
  // routine); on -8 the descriptor is left holding "".
  void AssignStringSpace(pc::FarPtr descriptor, uint32_t n);
  // target$ = source operand (a temporary is handed over without copying).
  void AssignString(pc::FarPtr target, pc::FarPtr source);
  // Sets a descriptor to the given bytes (a string variable assigned a text).
  void SetString(pc::FarPtr descriptor, std::string_view text);
  // SWAP of two string descriptors: no characters move.
  void SwapStrings(pc::FarPtr a, pc::FarPtr b);
  // A descriptor was moved to this address (its area got a new block): its
  // entry's back-pointer must name it again, or compaction would write through
  // the old address.
  void Rehome(pc::FarPtr descriptor);

  // Reading a descriptor's string.
  uint16_t Length(pc::FarPtr descriptor) const;
  pc::FarPtr Chars(pc::FarPtr descriptor) const;  // far address of the first character
  std::string Text(pc::FarPtr descriptor) const;
  // Copies n characters between two entries (overlap allowed).
  void CopyChars(pc::FarPtr dst, pc::FarPtr src, uint16_t n);

  // --- the heap as a whole -----------------------------------------------------
  // Compacts so that an entry of request bytes fits; adds a block when it does
  // not, or raises -8.
  void CompactStringHeap(uint16_t request);
  // ClearVariables: every block but the first is given back and the heap
  // starts again at the first block's start. Entries still there (the texts
  // of locals whose frames a run left by an error) go with it.
  void RestartStringHeap();
  // FRE() and FRE(x).
  int32_t Fre() const { return int32_t(kStringHeapBlockBytes) - int32_t(top_.off); }
  int32_t FreCompacted() {
    CompactStringHeap(0);
    return Fre();
  }

 private:
  // Frees every temporary in use that keep(slot number, slot address) does not hold.
  template <class Keep>
  void ReleaseTemporariesBut(Keep keep);
  // A new entry of n > 0 characters owned by the descriptor at owner; the owner
  // is not written.
  pc::FarPtr AllocEntry(pc::FarPtr owner, uint16_t n);
  // The common case of AllocTempString(n), 0 < n <= 32760, done on the host
  // bytes of the RAM window: the entry fits the current block and a slot is
  // free. Returns the host bytes of the new entry's characters and sets slot,
  // or null (nothing changed) when the general routine must run.
  uint8_t* FastTemp(uint16_t n, pc::FarPtr& slot);
  // Host bytes of the current block (all 32 KB) and of the temporary-slot
  // table, taken once per operation so that the fields it touches need no
  // test of their own; both null when either lies outside the RAM window.
  // The segments are kept beside them so that they stay in registers while
  // the operation writes host bytes.
  struct HostWindow {
    uint8_t* block = nullptr;
    uint8_t* table = nullptr;
    uint16_t blockSeg = 0;
    uint16_t dataSeg = 0;
  };
  [[gnu::always_inline]] bool TakeHostWindow(HostWindow& w) const;
  bool TakeHostWindowSlow(HostWindow& w) const;
  // The last window taken for a block and table in RAM whose host bytes
  // never move: kept while the heap's current block and the data segment
  // stay the same.
  mutable HostWindow cached_;
  // Host bytes of a descriptor (4 bytes at d): in the table by a compare,
  // else through the engine's RAM window (null outside it).
  [[gnu::always_inline]] uint8_t* DescriptorBytes(const HostWindow& w, pc::FarPtr d) const;
  // Host bytes of a whole entry (head and characters) and its length: in the
  // current block by a compare, else through the RAM window; null outside.
  [[gnu::always_inline]] uint8_t* EntryBytes(const HostWindow& w, pc::FarPtr entry, uint16_t& length) const;
  [[gnu::always_inline]] uint8_t* FastTemp(const HostWindow& w, uint16_t n, pc::FarPtr& slot);
  pc::FarPtr ConcatenateSlow(pc::FarPtr a, pc::FarPtr b);
  // Host bytes of the two operands of a + b (descriptors and entries).
  struct SumView {
    uint8_t* da;
    uint8_t* db;
    uint8_t* ha;
    uint8_t* hb;
    uint16_t la;
    uint16_t lb;
  };
  // known, when not null, are the host bytes of the descriptor at knownAt.
  [[gnu::always_inline]] bool ViewSum(const HostWindow& w, pc::FarPtr a, pc::FarPtr b, SumView& v,
                                      pc::FarPtr knownAt = {}, uint8_t* known = nullptr) const;
  [[gnu::always_inline]] void ReleaseSum(pc::FarPtr a, pc::FarPtr b, const SumView& v);
  bool SlideBlockInWindow(unsigned slot, uint16_t& w);
  bool PullInWindow(unsigned into, unsigned from, uint16_t& w);
  pc::FarPtr EntryOf(pc::FarPtr descriptor) const;
  void FreeEntry(pc::FarPtr entry);
  void CheckLength(uint32_t n) const;
  void SlideBlock(unsigned slot, uint16_t& w);
  void PullFrom(unsigned into, unsigned from, uint16_t& w);
  void AddBlock();

  Interp& z_;
  std::array<Slot, kStringHeapSlots> slots_{};
  uint8_t lastSlot_ = 0;
  pc::FarPtr top_;
  uint32_t generation_ = 0;
  uint32_t catchGeneration_ = 0;
  std::array<uint32_t, 100> made_{};  // generation of each temporary slot
};

}  // namespace zel::engine
