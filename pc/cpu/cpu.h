// The configured processor and coprocessor, as the detection code of the system
// probes them: what FLAGS bits 12-15 read back after being written, and what
// PUSH SP pushes.
#pragma once

#include <cstdint>

namespace pc {

enum class CpuKind : uint8_t { k8086, k80286, k80386 };

struct CpuModel {
  CpuKind kind = CpuKind::k80386;
  bool fpu = true;

  // PUSHF/POPF round trip in real mode: the 8086 holds bits 12-15 set, the 286
  // holds them clear, the 386 keeps what was written.
  uint16_t FlagsRoundTrip(uint16_t written) const {
    switch (kind) {
      case CpuKind::k8086: return static_cast<uint16_t>(written | 0xF000);
      case CpuKind::k80286: return static_cast<uint16_t>(written & 0x0FFF);
      case CpuKind::k80386: return written;
    }
    return written;
  }
  // The word PUSH SP stores: the 8086 pushes the decremented SP, later CPUs the old.
  uint16_t PushSpValue(uint16_t sp) const {
    return kind == CpuKind::k8086 ? static_cast<uint16_t>(sp - 2) : sp;
  }
  bool Is386() const { return kind == CpuKind::k80386; }
};

}  // namespace pc
