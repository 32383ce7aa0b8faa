// The 6845 CRT controller of the CGA, MDA and Hercules cards: an index port and
// a data port over 18 registers, which here read back what was written.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct Crtc6845 {
  uint8_t index = 0;
  std::array<uint8_t, 32> regs{};

  uint8_t Data() const { return regs[index & 31]; }
  void SetData(uint8_t v) { regs[index & 31] = v; }
  // Start address and cursor address, in characters.
  uint16_t Start() const { return static_cast<uint16_t>((regs[12] << 8) | regs[13]); }
  uint16_t Cursor() const { return static_cast<uint16_t>((regs[14] << 8) | regs[15]); }
  // The cursor shows unless bit 5 of the start line is set or start > end.
  bool CursorShown() const { return !(regs[10] & 0x20) && (regs[10] & 0x1F) <= (regs[11] & 0x1F); }
  int CharHeight() const { return (regs[9] & 0x1F) + 1; }
};

}  // namespace pc
