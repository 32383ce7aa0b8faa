// Page mapping and the block helpers of the address space.
#include "pc/memory/memory.h"

#include <algorithm>

namespace pc {

// Routes each page of the address space to host storage or to a device, and moves blocks, fills
// and strings across that map. The constructor starts with every page on the machine's own RAM,
// and the mapping calls then replace page entries in place. A block call first tries to show that
// its whole range is one contiguous host span or belongs to a single device. When neither holds,
// it goes byte by byte through Read8 and Write8, which look up the page for each address.
Memory::Memory() : ram_(kSize) { MapRam(0, kSize); }

// Works in whole pages: the low 12 bits of linear are dropped and a partial last page is mapped
// entirely, so 1001h bytes take two pages. The range must end within kSize, and storage must
// outlive the mapping.
void Memory::MapDirect(uint32_t linear, uint32_t bytes, uint8_t* storage, bool writable) {
  for (uint32_t a = 0; a < bytes; a += kPageSize) {
    Page& p = pages_[(linear + a) >> kPageBits];
    p.read = storage + a;
    p.write = writable ? storage + a : nullptr;
    // Write8 turns to the device when write is null, so one left here would receive writes meant
    // for a read-only page.
    p.device = nullptr;
  }
}

void Memory::MapDevice(uint32_t linear, uint32_t bytes, MemoryDevice* device) {
  for (uint32_t a = 0; a < bytes; a += kPageSize) {
    Page& p = pages_[(linear + a) >> kPageBits];
    // Both pointers must be null, because Read8 and Write8 try them before the device.
    p = Page{nullptr, nullptr, device};
  }
}

void Memory::MapRam(uint32_t linear, uint32_t bytes) {
  MapDirect(linear, bytes, ram_.data() + linear, true);
}

// The bytes keep their contents and stay writable through Ram(), which is how Machine::AddHandler
// fills its slots after the ROM is mapped.
void Memory::MapRom(uint32_t linear, uint32_t bytes) {
  MapDirect(linear, bytes, ram_.data() + linear, false);
}

void MemoryDevice::ReadRange(uint32_t linear, uint8_t* dst, size_t n, bool descending) {
  if (descending) {
    // The test comes before the decrement, so i runs from n - 1 down to 0 and n = 0 does nothing.
    for (size_t i = n; i-- > 0;) dst[i] = Read8(linear + static_cast<uint32_t>(i));
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = Read8(linear + static_cast<uint32_t>(i));
  }
}

void MemoryDevice::WriteRange(uint32_t linear, const uint8_t* src, size_t n, bool descending) {
  if (descending) {
    for (size_t i = n; i-- > 0;) Write8(linear + static_cast<uint32_t>(i), src[i]);
  } else {
    for (size_t i = 0; i < n; ++i) Write8(linear + static_cast<uint32_t>(i), src[i]);
  }
}

// Each read is directly followed by its write, so a device whose reads change its state sees them
// in pairs.
void MemoryDevice::CopyRange(uint32_t dst, uint32_t src, size_t n, bool descending) {
  if (descending) {
    for (size_t i = n; i-- > 0;) Write8(dst + static_cast<uint32_t>(i), Read8(src + static_cast<uint32_t>(i)));
  } else {
    for (size_t i = 0; i < n; ++i) Write8(dst + static_cast<uint32_t>(i), Read8(src + static_cast<uint32_t>(i)));
  }
}

namespace {

// Whether n bytes from p on stay inside p's segment (no offset wrap).
bool NoWrap(FarPtr p, size_t n) { return n != 0 && p.off + n <= 0x10000; }

}  // namespace

const uint8_t* Memory::ReadableSpan(uint32_t first, size_t n) const {
  if (n == 0 || n > kSize) return nullptr;
  const uint32_t last = first + static_cast<uint32_t>(n) - 1;
  // The second test catches a sum that wrapped past 32 bits.
  if (last >= kSize || last < first) return nullptr;
  const uint8_t* base = pages_[first >> kPageBits].read;
  if (!base) return nullptr;
  // Neighbouring pages may be mapped to unrelated storage. For first = 1FFEh and n = 4, page 2
  // must read from base + 1000h.
  for (uint32_t pg = (first >> kPageBits) + 1; pg <= (last >> kPageBits); ++pg)
    if (pages_[pg].read != base + ((pg - (first >> kPageBits)) << kPageBits)) return nullptr;
  return base + (first & (kPageSize - 1));
}

MemoryDevice* Memory::DeviceOf(uint32_t first, size_t n) const {
  if (n == 0 || n > kSize) return nullptr;
  const uint32_t last = first + static_cast<uint32_t>(n) - 1;
  if (last >= kSize || last < first) return nullptr;
  const Page& p0 = pages_[first >> kPageBits];
  if (p0.read || p0.write || !p0.device) return nullptr;
  for (uint32_t pg = (first >> kPageBits) + 1; pg <= (last >> kPageBits); ++pg) {
    const Page& p = pages_[pg];
    if (p.read || p.write || p.device != p0.device) return nullptr;
  }
  return p0.device;
}

void Memory::ReadBlock(FarPtr src, void* dst, size_t n) const {
  auto* out = static_cast<uint8_t*>(dst);
  if (NoWrap(src, n)) {
    if (const uint8_t* s = ReadableSpan(src.Linear(), n)) {
      std::memcpy(out, s, n);
      return;
    }
    if (MemoryDevice* d = DeviceOf(src.Linear(), n)) {
      d->ReadRange(src.Linear(), out, n, false);
      return;
    }
  }
  for (size_t i = 0; i < n; ++i) out[i] = Read8(src + static_cast<uint32_t>(i));
}

void Memory::WriteBlock(FarPtr dst, const void* src, size_t n) {
  const auto* in = static_cast<const uint8_t*>(src);
  if (NoWrap(dst, n)) {
    if (uint8_t* d = LinearSpan(dst.Linear(), n)) {
      // The source may itself lie in this storage, so the copy must allow overlap.
      std::memmove(d, in, n);
      return;
    }
    if (MemoryDevice* dev = DeviceOf(dst.Linear(), n)) {
      dev->WriteRange(dst.Linear(), in, n, false);
      return;
    }
  }
  // Writes to ROM end up here too, and Write8 drops them.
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
  // Device memory in the way: byte by byte, in the direction that is safe
  // for overlapping linear ranges. Between plain storage and one device the
  // device takes the whole run at once, in that same order.
  const bool descending = dst.Linear() > src.Linear();
  // A null span can mean a wrap as well as ROM or a device, so the wrap is ruled out again before
  // linear ranges are used.
  if (NoWrap(dst, n) && NoWrap(src, n)) {
    if (d) {
      if (const uint8_t* rs = ReadableSpan(src.Linear(), n)) {  // from ROM
        std::memmove(d, rs, n);
        return;
      }
      if (MemoryDevice* dev = DeviceOf(src.Linear(), n)) {
        dev->ReadRange(src.Linear(), d, n, descending);
        return;
      }
    } else if (const uint8_t* rs = ReadableSpan(src.Linear(), n)) {
      if (MemoryDevice* dev = DeviceOf(dst.Linear(), n)) {
        dev->WriteRange(dst.Linear(), rs, n, descending);
        return;
      }
    } else if (MemoryDevice* dev = DeviceOf(dst.Linear(), n); dev != nullptr && dev == DeviceOf(src.Linear(), n)) {
      // Within one device (a scroll in video memory).
      dev->CopyRange(dst.Linear(), src.Linear(), n, descending);
      return;
    }
  }
  // With dst = src + 1 and n = 3, an ascending copy would overwrite the second source byte before
  // reading it.
  if (descending) {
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

// Zero bytes inside s are written as they are, though ReadString would stop at the first. The
// terminator takes one byte beyond s.size().
void Memory::WriteString(FarPtr p, const std::string& s, bool terminate) {
  WriteBlock(p, s.data(), s.size());
  if (terminate) Write8(p + static_cast<uint32_t>(s.size()), 0);
}

uint8_t* Memory::Span(FarPtr p, size_t n) {
  // A range may end exactly at the segment's end: offset FFF0h allows 16 bytes, but not 17.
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
