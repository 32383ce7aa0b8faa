// The scripted DOS and BIOS of the run-time library's unit tests.
#include "tests/runtime/fake_dos.h"

#include <algorithm>
#include <cstdio>

namespace rttest {

namespace {
// Installs C++ handlers for int 21h, 20h, 11h and 10h on a pc::Machine when a FakeDos is
// constructed, and writes a PSP and an empty environment block. The handlers read and change the
// object's public members, so a test scripts them before Run and inspects them afterwards. Run
// passes the PSP and stack registers to the library's start-up. Function 4Ch and int 20h end the
// program by throwing pc::ProgramExit, which Run turns into the exit code.
std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}
}  // namespace

FakeDos::FakeDos(pc::Machine& machine) : m(machine) {
  // The handlers capture this, so the object must stay at its address for as long as the machine
  // can raise these interrupts.
  m.SetVector(0x21, m.AddHandler("test DOS", [this](pc::Regs& r) {
    const uint8_t ah = r.AH();
    r.SetCarry(false);
    switch (ah) {
      case 0x09: {
        log.push_back("09");
        // Only a '$' ends the text; the 16-bit offset wraps inside the segment.
        for (uint16_t i = r.DX();; ++i) {
          const char c = static_cast<char>(m.Mem().Read8(pc::FarPtr(r.ds, i)));
          if (c == '$') break;
          out += c;
        }
        return;
      }
      case 0x40: {
        std::string s(r.CX(), '\0');
        // The handle in BX is not looked at, so output to every handle lands in out. Neither this
        // call nor 35h leaves a log entry.
        m.Mem().ReadBlock(pc::FarPtr(r.ds, r.DX()), s.data(), s.size());
        out += s;
        r.SetAX(r.CX());
        return;
      }
      case 0x25:
        log.push_back("25 " + Hex(r.AL(), 2));
        m.SetVector(r.AL(), pc::FarPtr(r.ds, r.DX()));
        return;
      case 0x35: {
        pc::FarPtr v = m.GetVector(r.AL());
        r.es = v.seg;
        r.SetBX(v.off);
        return;
      }
      case 0x30:
        log.push_back("30");
        // The major version goes in AL and a minor version of 0 in AH: 6 gives AX = 0006h.
        r.SetAX(pc::Word(version, 0));
        return;
      case 0x33:
        log.push_back(Hex(r.AX(), 4) + " " + Hex(r.DL(), 2));
        if (r.AL() == 0x00) {
          r.SetDL(extendedBreak);
        } else if (r.AL() == 0x01) {
          extendedBreak = r.DL();
        } else if (r.AL() == 0x02) {
          uint8_t old = extendedBreak;
          extendedBreak = r.DL();
          r.SetDL(old);
        }
        return;
      case 0x48:
        log.push_back("48 " + Hex(r.BX(), 4));
        if (refuseAlloc) {
          r.Fail(8);
          r.SetBX(0);
          return;
        }
        r.SetAX(nextFree);
        // The extra paragraph leaves a gap between blocks, as a memory control block would: 4000h
        // + 0400h + 1 = 4401h.
        nextFree = static_cast<uint16_t>(nextFree + r.BX() + 1);
        return;
      case 0x4A:
        log.push_back("4A " + Hex(r.BX(), 4));
        if (refuseShrink || r.es != psp) r.Fail(8);
        return;
      case 0x4C:
        log.push_back("4C " + Hex(r.AL(), 2));
        throw pc::ProgramExit{r.AL()};
      case 0x58:
        log.push_back(Hex(r.AX(), 4) + " " + Hex(r.BX(), 4));
        switch (r.AL()) {
          case 0x00: r.SetAX(strategy); return;
          case 0x01: strategy = r.BX(); return;
          case 0x02: r.SetAL(umbLink); return;
          case 0x03: umbLink = static_cast<uint8_t>(r.BX()); return;
          default: r.Fail(1); return;
        }
      default:
        log.push_back(Hex(ah, 2) + "?");
        r.Fail(1);
        return;
    }
  }));
  m.SetVector(0x20, m.AddHandler("test DOS 20h", [this](pc::Regs& r) {
    // Int 20h counts as the PSP's own terminate call only when CS is the PSP segment.
    terminatedByInt20 = r.cs == psp;
    throw pc::ProgramExit{0};
  }));
  m.SetVector(0x11, m.AddHandler("test BIOS 11h", [this](pc::Regs& r) { r.SetAX(equipment); }));
  m.SetVector(0x10, m.AddHandler("test BIOS 10h", [this](pc::Regs& r) {
    switch (r.AH()) {
      case 0x02:
        if (r.BH() == 0) {
          biosRow = r.DH();
          biosColumn = r.DL();
        }
        return;
      case 0x03: r.SetDX(pc::Word(biosColumn, biosRow)); return;
      // 80 columns (50h) in AH, mode 3 in AL, page 0 in BH.
      case 0x0F: r.SetAX(0x5003); r.SetBH(0); return;
      default: return;
    }
  }));
  m.Mem().Write16(pc::FarPtr(psp, 2), 0xA000);
  m.Mem().Write16(pc::FarPtr(psp, 0x2C), env);
  SetTail("");
  SetEnvironment({});
}

void FakeDos::SetTail(const std::string& tail) {
  m.Mem().Write8(pc::FarPtr(psp, 0x80), static_cast<uint8_t>(tail.size()));
  m.Mem().WriteString(pc::FarPtr(psp, 0x81), tail, false);
  // The carriage return is not counted in the length byte: a tail of 5 ends at 85h and the return
  // is at 86h.
  m.Mem().Write8(pc::FarPtr(psp, static_cast<uint16_t>(0x81 + tail.size())), 0x0D);
}

void FakeDos::SetEnvironment(const std::vector<std::string>& strings) {
  uint16_t at = 0;
  for (const std::string& s : strings) {
    m.Mem().WriteString(pc::FarPtr(env, at), s, true);
    at = static_cast<uint16_t>(at + s.size() + 1);
  }
  // Ends the list; with no strings the block is just this zero word.
  m.Mem().Write16(pc::FarPtr(env, at), 0);
}

int FakeDos::Run(const runtime::LinkConstants& link, const runtime::ProgramRoutine& program) {
  try {
    runtime::RuntimeStartup(m, link, program, runtime::EntryRegisters{psp, ss, sp});
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
}

bool FakeDos::Called(const std::string& entry) const {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

}  // namespace rttest
