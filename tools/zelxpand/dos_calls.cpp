// The int 21h services ZELXPAND uses.
#include "tools/zelxpand/dos_calls.h"

#include "pc/machine.h"

namespace zelxpand {

// Each service loads its DOS function number into AX, with any subfunction or access mode in AL,
// and passes its arguments through Call, which raises int 21h and turns carry and AX into a
// DosResult. Names and buffers travel as DS:DX, handles in BX, counts and attributes in CX. Carry
// is cleared beforehand, so a service that leaves the flag alone counts as successful.
DosResult DosCalls::Call(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx, uint16_t ds) {
  pc::Regs r;
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edx = edx;
  r.ds = ds;
  r.SetCarry(false);
  m_.Int(0x21, r);
  return {!r.Carry(), r.AX()};
}

// Bypasses Call because function 62h returns the PSP segment in BX, while Call hands back only AX.
uint16_t DosCalls::CurrentPsp() {
  pc::Regs r;
  r.SetAX(0x6200);
  m_.Int(0x21, r);
  return r.BX();
}

DosResult DosCalls::Open(pc::FarPtr name, uint8_t access) {
  return Call(0x3D00u | access, 0, 0, name.off, name.seg);
}

DosResult DosCalls::Create(pc::FarPtr name, uint16_t attributes) {
  return Call(0x3C00, 0, attributes, name.off, name.seg);
}

DosResult DosCalls::Read(uint16_t handle, pc::FarPtr buffer, uint16_t n) {
  return Call(0x3F00, handle, n, buffer.off, buffer.seg);
}

DosResult DosCalls::Write(uint16_t handle, pc::FarPtr buffer, uint16_t n) {
  return Call(0x4000, handle, n, buffer.off, buffer.seg);
}

DosResult DosCalls::Close(uint16_t handle) { return Call(0x3E00, handle, 0, 0, 0); }

// CX holds the time and DX the date, so no segment is needed.
DosResult DosCalls::SetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
  return Call(0x5701, handle, time, date, 0);
}

DosResult DosCalls::SetAttributes(pc::FarPtr name, uint16_t attributes) {
  return Call(0x4301, 0, attributes, name.off, name.seg);
}

void DosCalls::SetDta(pc::FarPtr dta) { Call(0x1A00, 0, 0, dta.off, dta.seg); }

DosResult DosCalls::FindFirst(pc::FarPtr pattern, uint16_t attributes) {
  return Call(0x4E00, 0, attributes, pattern.off, pattern.seg);
}

DosResult DosCalls::FindNext() { return Call(0x4F00, 0, 0, 0, 0); }

void DosCalls::Exit(uint8_t code) {
  Call(0x4C00u | code, 0, 0, 0, 0);
  throw pc::ProgramExit{code};
}

}  // namespace zelxpand
