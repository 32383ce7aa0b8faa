// Helpers shared by the DOS core tests.
#include "tests/pc/dos_core/dos_test_util.h"

namespace pc::dostest {

// Gives the DOS tests their access to the machine: int 21h calls by register, a walk of the memory
// blocks in guest memory, a fixed configuration, console capture and key posting. The walk reads
// raw headers, so it can check the allocator independently.
std::vector<Mcb> WalkChain(Machine& m) {
  Regs r;
  r.SetAH(0x52);
  m.Int(0x21, r);
  Memory& mem = m.Mem();
  // The word just below the address 52h returns in ES:BX holds the first MCB's segment.
  uint16_t seg = mem.Read16(FarPtr(r.es, static_cast<uint16_t>(r.BX() - 2)));
  std::vector<Mcb> out;
  for (int guard = 0; guard < 10000; ++guard) {
    Mcb b;
    b.seg = seg;
    b.sig = static_cast<char>(mem.Read8(FarPtr(seg, 0)));
    b.owner = mem.Read16(FarPtr(seg, 1));
    b.size = mem.Read16(FarPtr(seg, 3));
    for (uint16_t i = 0; i < 8; ++i) {
      char c = static_cast<char>(mem.Read8(FarPtr(seg, static_cast<uint16_t>(8 + i))));
      if (!c) break;
      b.name.push_back(c);
    }
    if (b.sig != 'M' && b.sig != 'Z') break;
    out.push_back(b);
    if (b.sig == 'Z') break;
    // The size leaves out the header paragraph, hence the extra 1.
    seg = static_cast<uint16_t>(seg + 1 + b.size);
  }
  return out;
}

Regs Dos21(Machine& m, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t es,
           uint16_t ds) {
  Regs r;
  r.SetAX(ax);
  r.SetBX(bx);
  r.SetCX(cx);
  r.SetDX(dx);
  r.es = es;
  r.ds = ds;
  m.Int(0x21, r);
  return r;
}

uint16_t LargestFree(Machine& m) {
  Regs r = Dos21(m, 0x4800, 0xFFFF);
  return r.Carry() ? r.BX() : 0;
}

MachineConfig TestConfig() {
  MachineConfig c;
  c.virtualTime = true;
  c.emsKb = 0;
  c.mouse = false;
  c.clockStart = 819795900;  // 24.12.1995 09:05:00
  return c;
}

ConsoleCapture::ConsoleCapture(Machine& m) : m_(m), old_(m.GetVector(0x29)) {
  handler_ = m.AddHandler("test int 29h", [this](Regs& r) { text_.push_back(static_cast<char>(r.AL())); });
  m.SetVector(0x29, handler_);
}

ConsoleCapture::~ConsoleCapture() {
  // The vector goes back first, so it never points at a removed handler.
  m_.SetVector(0x29, old_);
  m_.RemoveHandler(handler_);
}

void PostText(Machine& m, const std::string& s) {
  for (char c : s) {
    KeyEvent k;
    // Without the cast, a signed char such as E0h would become FFE0h.
    k.word = static_cast<uint8_t>(c);
    m.PostKey(k);
  }
}

}  // namespace pc::dostest
