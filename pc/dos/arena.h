// The DOS memory arena: the chain of memory control blocks in virtual memory,
// allocation strategies, resizing, and the link to the upper memory blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/memory/memory.h"

namespace pc {

// DOS error numbers the arena reports.
inline constexpr uint16_t kDosErrInvalidFunction = 1;
inline constexpr uint16_t kDosErrArenaTrashed = 7;
inline constexpr uint16_t kDosErrNoMemory = 8;
inline constexpr uint16_t kDosErrBadBlock = 9;

// Owner word of the blocks that belong to DOS itself.
inline constexpr uint16_t kOwnerDos = 0x0008;

// One memory control block as the chain holds it.
struct McbInfo {
  uint16_t mcb = 0;    // segment of the header; the block's memory starts at mcb+1
  char sig = 'Z';      // 'M' or 'Z'
  uint16_t owner = 0;  // PSP segment, 0 free, 8 DOS
  uint16_t size = 0;   // paragraphs, header not counted
  std::string name;    // the 8 name bytes up to the first zero
  uint16_t Segment() const { return static_cast<uint16_t>(mcb + 1); }
  uint16_t Next() const { return static_cast<uint16_t>(mcb + 1 + size); }
};

// The header layout: signature at 0, owner word at 1, size word at 3, name at 8.
class Arena {
 public:
  // Strategy bits of int 21h 5801h.
  static constexpr uint16_t kFirstFit = 0x00;
  static constexpr uint16_t kBestFit = 0x01;
  static constexpr uint16_t kLastFit = 0x02;
  static constexpr uint16_t kHighOnly = 0x40;
  static constexpr uint16_t kHighFirst = 0x80;

  // Conventional memory runs from firstMcb to convTop (A000h, exclusive); the
  // upper memory blocks from umbFirst to umbTop (exclusive). The paragraph just
  // below convTop holds the DOS-owned block that spans the gap up to umbFirst.
  Arena(Memory& mem, uint16_t firstMcb, uint16_t convTop, uint16_t umbFirst, uint16_t umbTop);

  // Writes a fresh chain: one free block of all conventional memory, the gap
  // block and one free upper block; upper memory unlinked.
  void Format();

  uint16_t FirstMcb() const { return first_; }
  uint16_t ConvTop() const { return convTop_; }
  uint16_t UmbFirst() const { return umbFirst_; }

  // Each returns 0 or a DOS error number. On kDosErrNoMemory, `largest` is the
  // size of the largest block that could have been had.
  uint16_t Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
  // Allocation in conventional memory only, from its first fitting block.
  uint16_t AllocateLow(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
  uint16_t Free(uint16_t segment);
  // Grows in place into a free successor or shrinks; a failed grow leaves the
  // block as it was and reports the largest size it could have in `largest`.
  uint16_t Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);

  uint16_t Strategy() const { return strategy_; }
  // Accepts 00h-02h with the bits 40h or 80h (not both); else error 1.
  uint16_t SetStrategy(uint16_t s);
  bool Linked() const { return linked_; }
  uint16_t SetLinked(bool on);

  // Largest free block in conventional memory (0 when the chain is broken).
  uint16_t LargestLow();
  // Frees every block the owner holds.
  void FreeOwnedBy(uint16_t owner);
  // Sets the owner or the 8-byte name of the block whose memory starts at segment.
  void SetOwner(uint16_t segment, uint16_t owner);
  void SetName(uint16_t segment, const std::string& name);
  // The block whose memory starts at segment: true when the chain holds it.
  bool Find(uint16_t segment, McbInfo& out);

  // The chain from the first block to the last reachable one; `broken` is set
  // when a header without 'M'/'Z' or one outside memory ended the walk.
  std::vector<McbInfo> Walk(bool* broken = nullptr) const { return WalkFrom(first_, broken); }
  // The same from any header, e.g. the upper blocks while they are unlinked.
  std::vector<McbInfo> WalkFrom(uint16_t start, bool* broken = nullptr) const;

 private:
  McbInfo Read(uint16_t mcb) const;
  void Write(const McbInfo& b);
  bool IsHigh(uint16_t mcb) const { return mcb >= convTop_; }
  // Merges runs of adjacent free blocks; false when the chain is broken.
  bool Coalesce();
  bool CoalesceFrom(uint16_t start);
  // Picks a free block by fit among the blocks of the chosen regions.
  bool Pick(const std::vector<McbInfo>& chain, uint16_t paragraphs, uint16_t fit, bool low,
            bool high, McbInfo& chosen, uint16_t& largest) const;
  // Finds the block whose memory starts at segment, in the chain or (while
  // unlinked) among the upper blocks; 0 or error 7/9.
  uint16_t Locate(uint16_t segment, std::vector<McbInfo>& chain, size_t& index) const;
  void Carve(McbInfo b, uint16_t paragraphs, uint16_t owner, bool fromTop, uint16_t& segment);

  Memory& mem_;
  uint16_t first_;
  uint16_t convTop_;
  uint16_t umbFirst_;
  uint16_t umbTop_;
  uint16_t strategy_ = kFirstFit;
  bool linked_ = false;
};

}  // namespace pc
