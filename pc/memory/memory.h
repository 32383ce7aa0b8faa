// The real-mode address space: 1 MB plus the high memory area, in 4 KB pages that
// are either plain storage (RAM, ROM, text video memory) or routed to a device
// (planar video memory). Every read and write of virtual memory goes through here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/memory/zeroed.h"
#include "pc/types.h"

namespace pc {

// A device that answers reads and writes for a range of pages (a video adapter's
// window, for example). Addresses are linear.
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t Read8(uint32_t linear) = 0;
  virtual void Write8(uint32_t linear, uint8_t value) = 0;
  // n consecutive bytes from linear on, exactly as n calls of Read8 / Write8:
  // in ascending address order, or descending (from linear + n - 1 down).
  // Devices may override them with a faster loop of the same effect.
  virtual void ReadRange(uint32_t linear, uint8_t* dst, size_t n, bool descending);
  virtual void WriteRange(uint32_t linear, const uint8_t* src, size_t n, bool descending);
  // n bytes from src to dst, both in this device, exactly as n pairs of
  // Read8(src + i) and Write8(dst + i): i ascending, or descending.
  virtual void CopyRange(uint32_t dst, uint32_t src, size_t n, bool descending);
};

// Values are kept little-endian in virtual memory; the fast paths copy host
// integers straight in, which needs a little-endian host.
static_assert(std::endian::native == std::endian::little);

class Memory {
 public:
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kPageSize = 1u << kPageBits;
  // 1 MB plus the HMA (FFFF:FFFF = 10FFEFh), rounded up to whole pages.
  static constexpr uint32_t kSize = 0x110000;
  static constexpr uint32_t kPages = kSize / kPageSize;

  Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // --- mapping -----------------------------------------------------------
  // Pages [first, first+count) read and write the given storage directly.
  // A read-only mapping ignores writes (ROM).
  void MapDirect(uint32_t linear, uint32_t bytes, uint8_t* storage, bool writable);
  // Pages of [linear, linear+bytes) go to the device.
  void MapDevice(uint32_t linear, uint32_t bytes, MemoryDevice* device);
  // Back to the machine's own RAM for that range.
  void MapRam(uint32_t linear, uint32_t bytes);
  // Marks a RAM range read-only (the BIOS ROM).
  void MapRom(uint32_t linear, uint32_t bytes);

  // --- linear access (little-endian) ---------------------------------------
  uint8_t Read8(uint32_t linear) const {
    linear = Clip(linear);
    const Page& p = pages_[linear >> kPageBits];
    if (p.read) return p.read[linear & (kPageSize - 1)];
    return p.device->Read8(linear);
  }
  void Write8(uint32_t linear, uint8_t value) {
    linear = Clip(linear);
    Page& p = pages_[linear >> kPageBits];
    if (p.write) {
      p.write[linear & (kPageSize - 1)] = value;
    } else if (p.device) {
      p.device->Write8(linear, value);
    }
  }
  uint16_t Read16(uint32_t linear) const {
    return static_cast<uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
  }
  uint32_t Read32(uint32_t linear) const {
    return Read16(linear) | (uint32_t(Read16(linear + 2)) << 16);
  }
  void Write16(uint32_t linear, uint16_t v) {
    Write8(linear, static_cast<uint8_t>(v));
    Write8(linear + 1, static_cast<uint8_t>(v >> 8));
  }
  void Write32(uint32_t linear, uint32_t v) {
    Write16(linear, static_cast<uint16_t>(v));
    Write16(linear + 2, static_cast<uint16_t>(v >> 16));
  }

  // --- segment:offset access; multi-byte values wrap inside the segment ------
  uint8_t Read8(FarPtr p) const { return Read8(p.Linear()); }
  void Write8(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }
  // Multi-byte values: one copy when the value lies inside one plain page and
  // does not wrap at the segment end; byte by byte otherwise.
  uint16_t Read16(FarPtr p) const { return ReadValue<uint16_t>(p); }
  uint32_t Read32(FarPtr p) const { return ReadValue<uint32_t>(p); }
  uint64_t Read64(FarPtr p) const { return ReadValue<uint64_t>(p); }
  void Write16(FarPtr p, uint16_t v) { WriteValue(p, v); }
  void Write32(FarPtr p, uint32_t v) { WriteValue(p, v); }
  void Write64(FarPtr p, uint64_t v) { WriteValue(p, v); }
  double ReadDouble(FarPtr p) const { return std::bit_cast<double>(Read64(p)); }
  void WriteDouble(FarPtr p, double v) { Write64(p, std::bit_cast<uint64_t>(v)); }
  FarPtr ReadFar(FarPtr p) const { return FarPtr::FromDword(Read32(p)); }
  void WriteFar(FarPtr p, FarPtr v) { Write32(p, v.ToDword()); }

  // Blocks inside one segment (offsets wrap); n may be up to 64 KB.
  void ReadBlock(FarPtr src, void* dst, size_t n) const;
  void WriteBlock(FarPtr dst, const void* src, size_t n);
  void Fill(FarPtr dst, uint8_t value, size_t n);
  // Copy between two far addresses, correct for overlap (like memmove).
  void Move(FarPtr dst, FarPtr src, size_t n);
  // A zero-terminated string of at most maxLen bytes.
  std::string ReadString(FarPtr p, size_t maxLen = 65535) const;
  void WriteString(FarPtr p, const std::string& s, bool terminate = true);

  // A host pointer to n bytes of plain RAM at p when the range lies in directly
  // mapped, writable pages and does not wrap; null otherwise. Hot loops use it for
  // one block while nothing can move it; it must not be kept past that.
  uint8_t* Span(FarPtr p, size_t n);
  // The same for a linear range of any length (no segment to wrap in).
  uint8_t* LinearSpan(uint32_t linear, size_t n);

  // The machine's own RAM (for devices that keep text memory in it, and tests).
  uint8_t* Ram() { return ram_.data(); }

 private:
  struct Page {
    const uint8_t* read = nullptr;  // direct read storage for this page
    uint8_t* write = nullptr;       // direct write storage, null for ROM or devices
    MemoryDevice* device = nullptr;
  };
  static uint32_t Clip(uint32_t linear) { return linear < kSize ? linear : linear - kSize; }
  // The host storage of [linear, linear+n) when its pages read directly from
  // contiguous storage; null otherwise.
  const uint8_t* ReadableSpan(uint32_t linear, size_t n) const;
  // The device that answers every page of [linear, linear+n); null otherwise.
  MemoryDevice* DeviceOf(uint32_t linear, size_t n) const;

  // The page offset of a value of n bytes at p when it lies in one page and
  // does not wrap inside its segment; -1 otherwise.
  static int64_t InPage(FarPtr p, uint32_t n, uint32_t& linear) {
    linear = p.Linear();
    if (p.off > 0x10000u - n || (linear & (kPageSize - 1)) > kPageSize - n) return -1;
    return linear & (kPageSize - 1);
  }
  // The common case inline (one page, no wrap, plain storage); the rest out
  // of line, so the fast path stays small enough to inline everywhere.
  template <typename T>
  [[gnu::always_inline]] T ReadValue(FarPtr p) const {
    uint32_t lin;
    int64_t at = InPage(p, sizeof(T), lin);
    if (at >= 0) {
      if (const uint8_t* r = pages_[lin >> kPageBits].read) {
        T v;
        std::memcpy(&v, r + at, sizeof(T));
        return v;
      }
    }
    return ReadValueSlow<T>(p);
  }
  template <typename T>
  [[gnu::noinline]] T ReadValueSlow(FarPtr p) const {
    T v = 0;
    for (uint32_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | Read8(p + i));
    return v;
  }
  template <typename T>
  [[gnu::always_inline]] void WriteValue(FarPtr p, T v) {
    uint32_t lin;
    int64_t at = InPage(p, sizeof(T), lin);
    if (at >= 0) {
      if (uint8_t* w = pages_[lin >> kPageBits].write) {
        std::memcpy(w + at, &v, sizeof(T));
        return;
      }
    }
    WriteValueSlow(p, v);
  }
  template <typename T>
  [[gnu::noinline]] void WriteValueSlow(FarPtr p, T v) {
    for (uint32_t i = 0; i < sizeof(T); ++i) Write8(p + i, static_cast<uint8_t>(v >> (8 * i)));
  }

  ZeroedArray<uint8_t> ram_;
  std::array<Page, kPages> pages_{};
};

}  // namespace pc
