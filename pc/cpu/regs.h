// The register image passed to every interrupt service and native handler.
#pragma once

#include <cstdint>

namespace pc {

enum Flag : uint32_t {
  kFlagCF = 0x0001,
  kFlagPF = 0x0004,
  kFlagAF = 0x0010,
  kFlagZF = 0x0040,
  kFlagSF = 0x0080,
  kFlagTF = 0x0100,
  kFlagIF = 0x0200,
  kFlagDF = 0x0400,
  kFlagOF = 0x0800,
};

// 32-bit registers with 16- and 8-bit views. Services read their inputs here and
// write their results here, exactly as a real-mode caller would see them.
struct Regs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  uint32_t esi = 0, edi = 0, ebp = 0, esp = 0;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;
  uint32_t eflags = 0x0202;

#define PC_REG16(NAME, E)                                                       \
  uint16_t NAME() const { return static_cast<uint16_t>(E); }                   \
  void Set##NAME(uint16_t v) { E = (E & 0xFFFF0000u) | v; }
#define PC_REG8(LO, HI, E)                                                      \
  uint8_t LO() const { return static_cast<uint8_t>(E); }                       \
  uint8_t HI() const { return static_cast<uint8_t>(E >> 8); }                  \
  void Set##LO(uint8_t v) { E = (E & 0xFFFFFF00u) | v; }                       \
  void Set##HI(uint8_t v) { E = (E & 0xFFFF00FFu) | (uint32_t(v) << 8); }

  PC_REG16(AX, eax)
  PC_REG16(BX, ebx)
  PC_REG16(CX, ecx)
  PC_REG16(DX, edx)
  PC_REG16(SI, esi)
  PC_REG16(DI, edi)
  PC_REG16(BP, ebp)
  PC_REG16(SP, esp)
  PC_REG16(Flags, eflags)
  PC_REG8(AL, AH, eax)
  PC_REG8(BL, BH, ebx)
  PC_REG8(CL, CH, ecx)
  PC_REG8(DL, DH, edx)
#undef PC_REG16
#undef PC_REG8

  bool Carry() const { return eflags & kFlagCF; }
  void SetCarry(bool on) { SetFlag(kFlagCF, on); }
  bool Zero() const { return eflags & kFlagZF; }
  void SetZero(bool on) { SetFlag(kFlagZF, on); }
  void SetFlag(uint32_t f, bool on) { eflags = on ? (eflags | f) : (eflags & ~f); }

  // The DOS convention for a failed call: carry set and the error number in AX.
  void Fail(uint16_t dosError) {
    SetAX(dosError);
    SetCarry(true);
  }
  void Succeed() { SetCarry(false); }
};

}  // namespace pc
