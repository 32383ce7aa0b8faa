// Far memory blocks: every dynamic allocation of ZELBASIC is a DOS memory block
// of its own, addressed as segment:0 and sized in paragraphs.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace zel::engine {

// Paragraphs for n bytes, without losing the carry (65535 bytes give 1000h).
constexpr uint16_t ParagraphsFor(uint32_t bytes) { return static_cast<uint16_t>((bytes + 15u) >> 4); }

// int 21h with the carry set beforehand, so that a service that does not answer
// reads as a failure.
void DosCall(pc::Machine& m, pc::Regs& r);

// A block for n bytes; null for 0 bytes or when DOS has no memory.
pc::FarPtr FarAlloc(pc::Machine& m, uint32_t bytes);
// Resizes p in place; else moves it into a new block of the new size (the old
// contents copied as far as they fit). Null when no block can be had: p is
// then still allocated and unchanged. A null p is allocated.
pc::FarPtr FarRealloc(pc::Machine& m, pc::FarPtr p, uint32_t bytes);
// count x size bytes (below 65536), filled with zero bytes.
pc::FarPtr FarAllocZeroed(pc::Machine& m, uint32_t count, uint32_t size);
void FarFree(pc::Machine& m, pc::FarPtr p);
// Size of an allocated block in paragraphs, from its memory control block
// (0 when the block has none).
uint16_t FarBlockParagraphs(pc::Machine& m, pc::FarPtr p);

}  // namespace zel::engine
