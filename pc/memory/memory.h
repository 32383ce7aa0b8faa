// The real-mode address space: 1 MB plus the high memory area, in 4 KB pages that
// are either plain storage (RAM, ROM, text video memory) or routed to a device
// (planar video memory). Every read and write of virtual memory goes through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/types.h"

namespace pc {

// A device that answers reads and writes for a range of pages (a video adapter's
// window, for example). Addresses are linear.
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t Read8(uint32_t linear) = 0;
  virtual void Write8(uint32_t linear, uint8_t value) = 0;
};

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
  uint16_t Read16(FarPtr p) const {
    return static_cast<uint16_t>(Read8(p) | (Read8(p + 1) << 8));
  }
  void Write16(FarPtr p, uint16_t v) {
    Write8(p, static_cast<uint8_t>(v));
    Write8(p + 1, static_cast<uint8_t>(v >> 8));
  }
  uint32_t Read32(FarPtr p) const { return Read16(p) | (uint32_t(Read16(p + 2)) << 16); }
  void Write32(FarPtr p, uint32_t v) {
    Write16(p, static_cast<uint16_t>(v));
    Write16(p + 2, static_cast<uint16_t>(v >> 16));
  }
  uint64_t Read64(FarPtr p) const { return Read32(p) | (uint64_t(Read32(p + 4)) << 32); }
  void Write64(FarPtr p, uint64_t v) {
    Write32(p, static_cast<uint32_t>(v));
    Write32(p + 4, static_cast<uint32_t>(v >> 32));
  }
  double ReadDouble(FarPtr p) const;
  void WriteDouble(FarPtr p, double v);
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

  // The machine's own RAM (for devices that keep text memory in it, and tests).
  uint8_t* Ram() { return ram_.data(); }

 private:
  struct Page {
    const uint8_t* read = nullptr;  // direct read storage for this page
    uint8_t* write = nullptr;       // direct write storage, null for ROM or devices
    MemoryDevice* device = nullptr;
  };
  static uint32_t Clip(uint32_t linear) { return linear < kSize ? linear : linear - kSize; }

  std::vector<uint8_t> ram_;
  std::array<Page, kPages> pages_{};
};

}  // namespace pc
