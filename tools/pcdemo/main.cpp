// PCDEMO: a tiny program of the virtual PC that greets through DOS, shows its
// command tail, then echoes each key with its key word through the BIOS
// teletype. Esc ends with exit code 0, a digit key ends with that digit as exit code.
#include <string>

#include "pc/host/session.h"
#include "pc/machine.h"

namespace {

uint16_t Psp(pc::Machine& m) {
  pc::Regs r;
  r.SetAH(0x62);  // get PSP
  m.Int(0x21, r);
  return r.BX();
}

// Where the program keeps its strings: the paragraph right after its PSP.
pc::FarPtr Scratch(pc::Machine& m) { return pc::FarPtr(static_cast<uint16_t>(Psp(m) + 0x10), 0); }

void Teletype(pc::Machine& m, const std::string& s) {
  for (char c : s) {
    pc::Regs r;
    r.SetAH(0x0E);
    r.SetAL(static_cast<uint8_t>(c));
    r.SetBX(0x0007);
    m.Int(0x10, r);
  }
}

std::string Hex4(uint16_t v) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v = static_cast<uint16_t>(v >> 4)) s[size_t(i)] = kDigits[v & 0xF];
  return s;
}

int DemoMain(pc::Machine& m) {
  pc::Regs r;
  r.SetAX(0x0003);  // 80x25 colour text, cleared
  m.Int(0x10, r);

  pc::FarPtr buf = Scratch(m);
  // Function 09h prints up to the '$'.
  m.Mem().WriteString(buf, "PCDEMO on the virtual PC.\r\n$", false);
  r = pc::Regs();
  r.SetAH(0x09);
  r.ds = buf.seg;
  r.SetDX(buf.off);
  m.Int(0x21, r);
  // Function 40h writes CX bytes to a handle (1: standard output).
  const std::string line = "Keys are echoed; Esc ends, a digit ends with that exit code.\r\n";
  m.Mem().WriteString(buf, line, false);
  r = pc::Regs();
  r.SetAH(0x40);
  r.SetBX(1);
  r.SetCX(static_cast<uint16_t>(line.size()));
  r.ds = buf.seg;
  r.SetDX(buf.off);
  m.Int(0x21, r);

  // The command tail as DOS passed it (PSP:80h length, then the text).
  pc::FarPtr tail(Psp(m), 0x80);
  uint8_t tailLen = m.Mem().Read8(tail);
  std::string shown = "Tail: [";
  for (uint8_t i = 0; i < tailLen && i < 127; ++i) shown += char(m.Mem().Read8(tail + 1u + i));
  Teletype(m, shown + "]\r\n");

  while (true) {
    r = pc::Regs();
    r.SetAH(0x10);  // enhanced keyboard read: waits for a key
    m.Int(0x16, r);
    uint16_t word = r.AX();
    uint8_t ch = pc::Lo(word);
    std::string echo = "key " + Hex4(word);
    if (ch >= 0x20 && ch != 0xE0 && ch != 0xFF) echo += std::string(" '") + char(ch) + "'";
    Teletype(m, echo + "\r\n");
    if (ch == 0x1B) return 0;
    if (ch >= '0' && ch <= '9') {
      r = pc::Regs();
      r.SetAH(0x4C);
      r.SetAL(static_cast<uint8_t>(ch - '0'));
      m.Int(0x21, r);
      return ch - '0';  // not reached once DOS ends the program
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return pc::host::RunDeliverable(argc, argv, {"PCDEMO.EXE", DemoMain});
}
