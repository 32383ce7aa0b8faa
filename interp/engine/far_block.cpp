// Far memory blocks over DOS functions 48h, 49h and 4Ah.
#include "interp/engine/far_block.h"

#include <algorithm>

namespace zel::engine {

void DosCall(pc::Machine& m, pc::Regs& r) {
  r.SetCarry(true);
  m.Int(0x21, r);
}

pc::FarPtr FarAlloc(pc::Machine& m, uint32_t bytes) {
  // The cap is the largest size whose paragraph count fits BX: FFFF0h bytes give FFFFh paragraphs,
  // while one byte more would give 10000h and be cut to 0.
  if (bytes == 0 || bytes > 0xFFFF0u) return {};
  pc::Regs r;
  r.SetAH(0x48);
  r.SetBX(ParagraphsFor(bytes));
  DosCall(m, r);
  if (r.Carry() || r.AX() == 0) return {};
  return pc::FarPtr(r.AX(), 0);
}

uint16_t FarBlockParagraphs(pc::Machine& m, pc::FarPtr p) {
  if (p.IsNull()) return 0;
  // DOS keeps a block's control block in the paragraph just below it: a mark byte, 'M' or 'Z' for
  // the last in the chain, and the size word at offset 3.
  pc::FarPtr mcb(static_cast<uint16_t>(p.seg - 1), 0);
  uint8_t kind = m.Mem().Read8(mcb);
  if (kind != 'M' && kind != 'Z') return 0;
  return m.Mem().Read16(mcb + 3);
}

pc::FarPtr FarRealloc(pc::Machine& m, pc::FarPtr p, uint32_t bytes) {
  if (p.IsNull()) return FarAlloc(m, bytes);
  uint16_t paragraphs = ParagraphsFor(bytes);
  pc::Regs r;
  r.SetAH(0x4A);
  r.es = p.seg;
  r.SetBX(paragraphs);
  DosCall(m, r);
  if (!r.Carry()) return p;
  uint16_t old = FarBlockParagraphs(m, p);
  // With no size to read, the new size alone bounds the copy.
  if (old == 0) old = paragraphs;
  pc::FarPtr q = FarAlloc(m, bytes);
  if (q.IsNull()) return {};
  // Growing from 10h to 20h paragraphs copies 100h bytes; the next line stops at 64 KB, the reach
  // of a 16-bit offset.
  size_t copy = size_t(std::min(old, paragraphs)) * 16u;
  m.Mem().Move(q, p, std::min<size_t>(copy, 0x10000));
  FarFree(m, p);
  return q;
}

pc::FarPtr FarAllocZeroed(pc::Machine& m, uint32_t count, uint32_t size) {
  uint32_t bytes = count * size;
  pc::FarPtr p = FarAlloc(m, bytes);
  if (!p.IsNull()) m.Mem().Fill(p, 0, bytes);
  return p;
}

void FarFree(pc::Machine& m, pc::FarPtr p) {
  if (p.IsNull()) return;
  pc::Regs r;
  r.SetAH(0x49);
  r.es = p.seg;
  DosCall(m, r);
}

}  // namespace zel::engine
