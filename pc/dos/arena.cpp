// The memory control block chain: walking, coalescing, the fit strategies,
// resizing in place and the upper-memory link.
#include "pc/dos/arena.h"

#include <algorithm>

namespace pc {

namespace {
// Bytes 5 to 7 of the 16-byte header belong to no field here; only Format writes them, with zeros.
constexpr uint16_t kOffSig = 0;
constexpr uint16_t kOffOwner = 1;
constexpr uint16_t kOffSize = 3;
constexpr uint16_t kOffName = 8;
constexpr size_t kNameLen = 8;
}  // namespace

// Stores the bounds and touches no memory. Owners, sizes and links live only in the headers in
// virtual memory and are read again on each call; the object itself remembers just strategy_ and
// linked_.
Arena::Arena(Memory& mem, uint16_t firstMcb, uint16_t convTop, uint16_t umbFirst, uint16_t umbTop)
    : mem_(mem), first_(firstMcb), convTop_(convTop), umbFirst_(umbFirst), umbTop_(umbTop) {}

// Does not judge the signature: WalkFrom and SetLinked check what comes back before relying on it.
McbInfo Arena::Read(uint16_t mcb) const {
  McbInfo b;
  b.mcb = mcb;
  b.sig = static_cast<char>(mem_.Read8(FarPtr(mcb, kOffSig)));
  b.owner = mem_.Read16(FarPtr(mcb, kOffOwner));
  b.size = mem_.Read16(FarPtr(mcb, kOffSize));
  for (size_t i = 0; i < kNameLen; ++i) {
    char c = static_cast<char>(mem_.Read8(FarPtr(mcb, static_cast<uint16_t>(kOffName + i))));
    if (c == 0) break;
    b.name.push_back(c);
  }
  return b;
}

// Writes signature, owner and size; the name bytes are left alone.
void Arena::Write(const McbInfo& b) {
  mem_.Write8(FarPtr(b.mcb, kOffSig), static_cast<uint8_t>(b.sig));
  mem_.Write16(FarPtr(b.mcb, kOffOwner), b.owner);
  mem_.Write16(FarPtr(b.mcb, kOffSize), b.size);
}

// Takes the block's memory segment, so the header is one paragraph lower. Longer names are cut at
// 8 bytes and shorter ones padded with zeros; a name of exactly 8 has no terminator.
void Arena::SetName(uint16_t segment, const std::string& name) {
  uint16_t mcb = static_cast<uint16_t>(segment - 1);
  for (size_t i = 0; i < kNameLen; ++i)
    mem_.Write8(FarPtr(mcb, static_cast<uint16_t>(kOffName + i)),
                i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// Writes without looking the block up, so segment must come from a block known to exist.
void Arena::SetOwner(uint16_t segment, uint16_t owner) {
  mem_.Write16(FarPtr(static_cast<uint16_t>(segment - 1), kOffOwner), owner);
}

// The sizes make each block's Next() land on the following header. With first_ = 0100h and
// convTop_ = A000h the gap header is at 9FFFh and the first block gets 9EFEh paragraphs: 0100h + 1
// + 9EFEh = 9FFFh. The first block is still signed 'Z', which is what keeps a walk from reaching
// the gap block and upper memory.
void Arena::Format() {
  // Headers of fresh blocks carry no name bytes from earlier contents.
  auto fresh = [this](uint16_t mcb, char sig, uint16_t owner, uint16_t size, const char* name) {
    Write(McbInfo{mcb, sig, owner, size, {}});
    for (uint16_t i = 5; i < 16; ++i) mem_.Write8(FarPtr(mcb, i), 0);
    SetName(static_cast<uint16_t>(mcb + 1), name);
  };
  uint16_t gap = static_cast<uint16_t>(convTop_ - 1);
  fresh(first_, 'Z', 0, static_cast<uint16_t>(gap - first_ - 1), "");
  fresh(gap, 'M', kOwnerDos, static_cast<uint16_t>(umbFirst_ - convTop_), "SC");
  fresh(umbFirst_, 'Z', 0, static_cast<uint16_t>(umbTop_ - umbFirst_ - 1), "");
  linked_ = false;
  strategy_ = kFirstFit;
}

// Returns the sound blocks before a break as well, so callers that must not act on a partial chain
// have to look at broken.
std::vector<McbInfo> Arena::WalkFrom(uint16_t start, bool* broken) const {
  std::vector<McbInfo> chain;
  if (broken) *broken = false;
  // Kept in 32 bits so that a bad size cannot wrap round to low memory: a header at 9000h with
  // size 8000h leads to 11001h, which fails both range tests. Since each step moves up by at least
  // one paragraph, the walk must end.
  uint32_t at = start;
  for (;;) {
    bool inLow = at < convTop_;
    bool inHigh = at >= umbFirst_ && at < umbTop_;
    McbInfo b;
    if (inLow || inHigh) b = Read(static_cast<uint16_t>(at));
    if ((!inLow && !inHigh) || (b.sig != 'M' && b.sig != 'Z')) {
      if (broken) *broken = true;
      return chain;
    }
    chain.push_back(b);
    if (b.sig == 'Z') return chain;
    at = uint32_t(b.mcb) + 1 + b.size;
  }
}

// While upper memory is unlinked its result is ignored, so damage there does not stop work in the
// main chain.
bool Arena::Coalesce() {
  // Unlinked upper blocks are still DOS's to keep tidy.
  if (!linked_) CoalesceFrom(umbFirst_);
  return CoalesceFrom(first_);
}

bool Arena::CoalesceFrom(uint16_t start) {
  bool broken = false;
  std::vector<McbInfo> chain = WalkFrom(start, &broken);
  // Nothing has been written yet, so a broken chain is left exactly as found.
  if (broken) return false;
  for (size_t i = 0; i + 1 < chain.size();) {
    McbInfo& a = chain[i];
    const McbInfo& b = chain[i + 1];
    // Both blocks must lie on the same side of convTop_, so a merge never joins conventional and
    // upper memory. The index stays put after a merge, which lets a run collapse into its first
    // block: free sizes 10h, 20h and 5 become 31h, then 37h, each merge gaining the swallowed
    // header's paragraph.
    if (a.owner == 0 && b.owner == 0 && IsHigh(a.mcb) == IsHigh(b.mcb)) {
      a.size = static_cast<uint16_t>(a.size + 1 + b.size);
      // If the swallowed block was the last one, its 'Z' has to move here to keep the chain
      // terminated.
      a.sig = b.sig;
      Write(a);
      chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
  return true;
}

// Raises largest but never resets it, so Allocate can try two regions and report the maximum of
// both. A first fit stops early, but largest matters only on failure, when the whole chain has
// been seen.
bool Arena::Pick(const std::vector<McbInfo>& chain, uint16_t paragraphs, uint16_t fit, bool low,
                 bool high, McbInfo& chosen, uint16_t& largest) const {
  bool found = false;
  for (const McbInfo& b : chain) {
    if (b.owner != 0) continue;
    if (IsHigh(b.mcb) ? !high : !low) continue;
    largest = std::max(largest, b.size);
    if (b.size < paragraphs) continue;
    // For a request of 18h with free blocks of 30h, 20h and 40h in chain order, first fit takes
    // 30h, best fit 20h and last fit 40h. Best fit keeps the earlier of two equal blocks.
    if (!found || fit == kLastFit || (fit == kBestFit && b.size < chosen.size)) chosen = b;
    found = true;
    if (fit == kFirstFit) break;
  }
  return found;
}

// Needs b.size >= paragraphs, which Pick ensures; otherwise the subtractions would wrap. A split
// costs one paragraph for the new header, so taking 1Fh from a block of 20h leaves a free block of
// size 0.
void Arena::Carve(McbInfo b, uint16_t paragraphs, uint16_t owner, bool fromTop, uint16_t& segment) {
  if (b.size == paragraphs) {
    b.owner = owner;
    Write(b);
    segment = b.Segment();
  } else if (fromTop) {
    // The free block keeps its start and shrinks; the new block is its top.
    McbInfo top{static_cast<uint16_t>(b.mcb + b.size - paragraphs), b.sig, owner, paragraphs, {}};
    b.size = static_cast<uint16_t>(b.size - paragraphs - 1);
    b.sig = 'M';
    Write(b);
    Write(top);
    SetName(top.Segment(), "");
    segment = top.Segment();
  } else {
    McbInfo rest{static_cast<uint16_t>(b.mcb + 1 + paragraphs), b.sig, 0,
                 static_cast<uint16_t>(b.size - paragraphs - 1), {}};
    b.size = paragraphs;
    b.sig = 'M';
    b.owner = owner;
    Write(b);
    Write(rest);
    SetName(rest.Segment(), "");
    segment = b.Segment();
  }
  // Clears the name a former owner may have left in the header.
  SetName(segment, "");
}

// Merging first lets neighbouring free blocks satisfy a request together. Asking for FFFFh
// paragraphs is the usual way to learn the largest size from the failure.
uint16_t Arena::Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment,
                         uint16_t& largest) {
  largest = 0;
  if (!Coalesce()) return kDosErrArenaTrashed;
  std::vector<McbInfo> chain = Walk();
  uint16_t fit = strategy_ & 0x03;
  McbInfo chosen;
  bool ok = false;
  if (strategy_ & kHighOnly) {
    // With upper memory unlinked this fails without a search and largest stays 0.
    ok = linked_ && Pick(chain, paragraphs, fit, false, true, chosen, largest);
  } else if (strategy_ & kHighFirst) {
    ok = linked_ && Pick(chain, paragraphs, fit, false, true, chosen, largest);
    if (!ok) ok = Pick(chain, paragraphs, fit, true, false, chosen, largest);
  } else {
    // Without the high bits the whole chain is one arena: with upper memory
    // linked a last fit lands there.
    ok = Pick(chain, paragraphs, fit, true, linked_, chosen, largest);
  }
  if (!ok) return kDosErrNoMemory;
  Carve(chosen, paragraphs, owner, fit == kLastFit, segment);
  return 0;
}

// Ignores strategy_ and linked_, and takes the bottom of the block.
uint16_t Arena::AllocateLow(uint16_t paragraphs, uint16_t owner, uint16_t& segment,
                            uint16_t& largest) {
  largest = 0;
  if (!Coalesce()) return kDosErrArenaTrashed;
  McbInfo chosen;
  if (!Pick(Walk(), paragraphs, kFirstFit, true, false, chosen, largest)) return kDosErrNoMemory;
  Carve(chosen, paragraphs, owner, false, segment);
  return 0;
}

// Merges free blocks before measuring, so this query may rewrite headers.
uint16_t Arena::LargestLow() {
  if (!Coalesce()) return 0;
  uint16_t largest = 0;
  for (const McbInfo& b : Walk())
    if (b.owner == 0 && !IsHigh(b.mcb)) largest = std::max(largest, b.size);
  return largest;
}

// On success chain is the list that holds the block, main or upper, and index its place there. A
// block found ahead of a break still counts as found; the break only turns a miss into error 7
// instead of 9.
uint16_t Arena::Locate(uint16_t segment, std::vector<McbInfo>& chain, size_t& index) const {
  bool broken = false;
  auto search = [&](uint16_t start) {
    bool br = false;
    chain = WalkFrom(start, &br);
    broken |= br;
    for (index = 0; index < chain.size(); ++index)
      if (chain[index].Segment() == segment) return true;
    return false;
  };
  if (search(first_)) return 0;
  // Blocks up there stay blocks while upper memory is unlinked.
  if (!linked_ && search(umbFirst_)) return 0;
  return broken ? kDosErrArenaTrashed : kDosErrBadBlock;
}

// Free blocks are found too, so callers check out.owner.
bool Arena::Find(uint16_t segment, McbInfo& out) {
  std::vector<McbInfo> chain;
  size_t i = 0;
  if (Locate(segment, chain, i) != 0) return false;
  out = chain[i];
  return true;
}

uint16_t Arena::Free(uint16_t segment) {
  std::vector<McbInfo> chain;
  size_t i = 0;
  if (uint16_t err = Locate(segment, chain, i)) return err;
  McbInfo& b = chain[i];
  // The gap block must stay DOS-owned, because SetLinked recognises it by its owner.
  if (b.owner == 0 || b.mcb == convTop_ - 1) return kDosErrBadBlock;
  b.owner = 0;
  Write(b);
  Coalesce();
  return 0;
}

uint16_t Arena::Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  largest = 0;
  std::vector<McbInfo> chain;
  size_t i = 0;
  if (uint16_t err = Locate(segment, chain, i)) return err;
  if (chain[i].owner == 0 || chain[i].mcb == convTop_ - 1) return kDosErrBadBlock;
  // Free neighbours merge first; the block itself does not move.
  if (!Coalesce()) return kDosErrArenaTrashed;
  // Merging may have removed entries ahead of the block, so the old chain and index are stale.
  if (uint16_t err = Locate(segment, chain, i)) return err;
  McbInfo b = chain[i];
  if (paragraphs > b.size) {
    uint32_t avail = b.size;
    const McbInfo* next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
    bool nextFree = b.sig == 'M' && next && next->owner == 0 && IsHigh(next->mcb) == IsHigh(b.mcb);
    if (nextFree) avail += 1u + next->size;
    if (avail < paragraphs) {
      largest = static_cast<uint16_t>(avail);
      return kDosErrNoMemory;
    }
    // Takes the whole free successor first and lets the shrink step below give back the surplus.
    // Growing 10h to 18h beside a free 20h makes 31h, then leaves a free block of 18h.
    b.size = static_cast<uint16_t>(avail);
    if (nextFree) b.sig = next->sig;
    Write(b);
  }
  if (paragraphs < b.size) {
    McbInfo rest{static_cast<uint16_t>(b.mcb + 1 + paragraphs), b.sig, 0,
                 static_cast<uint16_t>(b.size - paragraphs - 1), {}};
    b.size = paragraphs;
    b.sig = 'M';
    Write(b);
    Write(rest);
    SetName(rest.Segment(), "");
    // Joins the freed tail to a free block that may follow it.
    Coalesce();
  }
  return 0;
}

uint16_t Arena::SetStrategy(uint16_t s) {
  // Keeps the undefined bits 04h to 20h in the value, so they fail the range test: 81h is
  // accepted, while 03h, 04h and C0h are refused and the old strategy stays.
  uint16_t fit = s & 0x3F;
  uint16_t high = s & 0xC0;
  if (fit > kLastFit || high == 0xC0 || (s & 0xFF00)) return kDosErrInvalidFunction;
  strategy_ = s;
  return 0;
}

// Links or unlinks by flipping the signature of the conventional block that ends at the gap
// header. The gap header is checked first, since an 'M' in front of a damaged one would lead walks
// into garbage.
uint16_t Arena::SetLinked(bool on) {
  bool broken = false;
  std::vector<McbInfo> chain = Walk(&broken);
  uint16_t gap = static_cast<uint16_t>(convTop_ - 1);
  McbInfo g = Read(gap);
  if (g.sig != 'M' || g.owner != kOwnerDos) return kDosErrArenaTrashed;
  for (McbInfo& b : chain) {
    if (b.Next() != gap || IsHigh(b.mcb)) continue;
    b.sig = on ? 'M' : 'Z';
    Write(b);
    linked_ = on;
    return 0;
  }
  return kDosErrArenaTrashed;
}

void Arena::FreeOwnedBy(uint16_t owner) {
  // Owner 0 marks free blocks, so there is nothing to release.
  if (owner == 0) return;
  std::vector<McbInfo> blocks = Walk();
  // A program may unlink upper memory before it ends while holding blocks there.
  if (!linked_) {
    std::vector<McbInfo> high = WalkFrom(umbFirst_);
    blocks.insert(blocks.end(), high.begin(), high.end());
  }
  // Only owner words change in this loop, so the collected positions stay valid; merging waits
  // until the end.
  for (McbInfo b : blocks) {
    if (b.owner != owner) continue;
    b.owner = 0;
    Write(b);
  }
  Coalesce();
}

}  // namespace pc
