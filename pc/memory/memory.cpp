// Page mapping and the block helpers of the address space.
#include "pc/memory/memory.h"

#include <algorithm>

namespace pc {

Memory::Memory() : ram_(kSize, 0) { MapRam(0, kSize); }

void Memory::MapDirect(uint32_t linear, uint32_t bytes, uint8_t* storage, bool writable) {
  for (uint32_t a = 0; a < bytes; a += kPageSize) {
    Page& p = pages_[(linear + a) >> kPageBits];
    p.read = storage + a;
    p.write = writable ? storage + a : nullptr;
    p.device = nullptr;
  }
}

void Memory::MapDevice(uint32_t linear, uint32_t bytes, MemoryDevice* device) {
  for (uint32_t a = 0; a < bytes; a += kPageSize) {
    Page& p = pages_[(linear + a) >> kPageBits];
    p = Page{nullptr, nullptr, device};
  }
}

void Memory::MapRam(uint32_t linear, uint32_t bytes) {
  MapDirect(linear, bytes, ram_.data() + linear, true);
}

void Memory::MapRom(uint32_t linear, uint32_t bytes) {
  MapDirect(linear, bytes, ram_.data() + linear, false);
}

void Memory::ReadBlock(FarPtr src, void* dst, size_t n) const {
  auto* out = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < n; ++i) out[i] = Read8(src + static_cast<uint32_t>(i));
}

void Memory::WriteBlock(FarPtr dst, const void* src, size_t n) {
  const auto* in = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < n; ++i) Write8(dst + static_cast<uint32_t>(i), in[i]);
}

void Memory::Fill(FarPtr dst, uint8_t value, size_t n) {
  if (uint8_t* s = Span(dst, n)) {
    std::memset(s, value, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) Write8(dst + static_cast<uint32_t>(i), value);
}

void Memory::Move(FarPtr dst, FarPtr src, size_t n) {
  if (n == 0) return;
  uint8_t* d = Span(dst, n);
  uint8_t* s = Span(src, n);
  if (d && s) {
    std::memmove(d, s, n);
    return;
  }
  // Device memory in the way: go byte by byte, in the direction that is safe
  // for overlapping linear ranges.
  if (dst.Linear() > src.Linear()) {
    for (size_t i = n; i-- > 0;)
      Write8(dst + static_cast<uint32_t>(i), Read8(src + static_cast<uint32_t>(i)));
  } else {
    for (size_t i = 0; i < n; ++i)
      Write8(dst + static_cast<uint32_t>(i), Read8(src + static_cast<uint32_t>(i)));
  }
}

std::string Memory::ReadString(FarPtr p, size_t maxLen) const {
  std::string s;
  for (size_t i = 0; i < maxLen; ++i) {
    uint8_t c = Read8(p + static_cast<uint32_t>(i));
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

void Memory::WriteString(FarPtr p, const std::string& s, bool terminate) {
  WriteBlock(p, s.data(), s.size());
  if (terminate) Write8(p + static_cast<uint32_t>(s.size()), 0);
}

uint8_t* Memory::Span(FarPtr p, size_t n) {
  if (n == 0 || p.off + n > 0x10000) return nullptr;
  return LinearSpan(p.Linear(), n);
}

uint8_t* Memory::LinearSpan(uint32_t first, size_t n) {
  if (n == 0 || n > kSize) return nullptr;
  uint32_t last = first + static_cast<uint32_t>(n) - 1;
  if (last >= kSize) return nullptr;
  // Every page must be writable storage and the pages must be contiguous.
  uint8_t* base = pages_[first >> kPageBits].write;
  if (!base) return nullptr;
  for (uint32_t pg = (first >> kPageBits) + 1; pg <= (last >> kPageBits); ++pg) {
    uint8_t* w = pages_[pg].write;
    if (w != base + ((pg - (first >> kPageBits)) << kPageBits)) return nullptr;
  }
  return base + (first & (kPageSize - 1));
}

}  // namespace pc
