// Basic machine types: far pointers and the 16-bit wrap helpers everything else uses.
#pragma once

#include <cstdint>

namespace pc {

// A real-mode address. Offsets wrap at 64 KB; the linear address is seg*16+off
// and may reach into the high memory area (A20 is always enabled).
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  constexpr FarPtr() = default;
  constexpr FarPtr(uint16_t s, uint16_t o) : seg(s), off(o) {}

  // The dialect and the vector table store far pointers as one dword, segment high.
  static constexpr FarPtr FromDword(uint32_t v) {
    return FarPtr(static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v));
  }
  constexpr uint32_t ToDword() const { return (uint32_t(seg) << 16) | off; }
  constexpr uint32_t Linear() const { return (uint32_t(seg) << 4) + off; }
  constexpr bool IsNull() const { return seg == 0 && off == 0; }
  // Same segment, offset moved with 16-bit wrap-around.
  constexpr FarPtr operator+(uint32_t delta) const {
    return FarPtr(seg, static_cast<uint16_t>(off + delta));
  }
  constexpr bool operator==(const FarPtr&) const = default;
};

constexpr uint16_t Wrap16(uint32_t v) { return static_cast<uint16_t>(v); }
constexpr uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v); }
constexpr uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
constexpr uint16_t Word(uint8_t lo, uint8_t hi) { return static_cast<uint16_t>(lo | (hi << 8)); }

}  // namespace pc
