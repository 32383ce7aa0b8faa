// BIOS power-on: the data area, the ROM contents, the service vectors, and the
// small services int 5 (print screen), 11h, 12h and 15h.
#include "pc/bios/bios.h"

#include <cstring>

#include "pc/bios/bda.h"
#include "pc/bios/font_data.h"
#include "pc/cpu/timer.h"
#include "pc/machine.h"
#include "pc/video/adapter.h"

namespace pc {

namespace {

constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t kLptBase[4] = {0x378, 0x278, 0x3BC, 0x2BC};

// int 15h C0h: size, model, submodel, revision, feature bytes (bit 5: real-time clock).
constexpr uint8_t kConfigTableBytes[10] = {0x08, 0x00, rom::kModelByte, 0x01, 0x00,
                                           0x20, 0x00, 0x00, 0x00, 0x00};

}  // namespace

Bios::Bios(Machine& m) : m_(m) {}
Bios::~Bios() = default;

uint8_t Bios::B(uint16_t off) const { return m_.Mem().Read8(bda::Linear(off)); }
uint16_t Bios::W(uint16_t off) const { return m_.Mem().Read16(bda::Linear(off)); }
uint32_t Bios::D(uint16_t off) const { return m_.Mem().Read32(bda::Linear(off)); }
void Bios::SetB(uint16_t off, uint8_t v) { m_.Mem().Write8(bda::Linear(off), v); }
void Bios::SetW(uint16_t off, uint16_t v) { m_.Mem().Write16(bda::Linear(off), v); }
void Bios::SetD(uint16_t off, uint32_t v) { m_.Mem().Write32(bda::Linear(off), v); }

void Bios::Install() {
  WriteRom();
  InitDataArea();
  InitClock();

  struct Service {
    uint8_t vector;
    const char* name;
    void (Bios::*fn)(Regs&);
  };
  static constexpr Service kServices[] = {
      {0x05, "bios print screen", &Bios::Int05}, {0x08, "bios timer tick", &Bios::Int08},
      {0x09, "bios keyboard", &Bios::Int09},     {0x10, "bios video", &Bios::Int10},
      {0x11, "bios equipment", &Bios::Int11},    {0x12, "bios memory size", &Bios::Int12},
      {0x14, "bios serial", &Bios::Int14},       {0x15, "bios system", &Bios::Int15},
      {0x16, "bios keyboard read", &Bios::Int16}, {0x17, "bios printer", &Bios::Int17},
      {0x1A, "bios clock", &Bios::Int1A},
  };
  for (const Service& s : kServices) {
    auto fn = s.fn;
    m_.SetVector(s.vector, m_.AddHandler(s.name, [this, fn](Regs& r) { (this->*fn)(r); }));
  }
  // 1Bh (Ctrl-Break) and 1Ch (user tick) stay at the IRET stub; 1Fh points at
  // the upper half of the 8x8 font for graphics text.
  m_.SetVector(0x1F, rom::kFont8x8Upper);

  const AdapterKind kind = m_.video().Kind();
  const bool mono = kind == AdapterKind::kMda || kind == AdapterKind::kHercules ||
                    (EgaVga() && m_.Config().monoDisplay);
  SetVideoMode(mono ? 0x07 : 0x03);
}

void Bios::WriteRom() {
  uint8_t* ram = m_.Mem().Ram();
  auto put = [ram](FarPtr at, const void* src, size_t n) { std::memcpy(ram + at.Linear(), src, n); };

  put(rom::kFont8x8Lower, kFont8x8.data(), 128 * 8);
  put(rom::kFont8x8Upper, kFont8x8.data() + 128 * 8, 128 * 8);
  put(rom::kConfigTable, kConfigTableBytes, sizeof kConfigTableBytes);
  put(rom::kDate, rom::kDateText, 8);
  ram[rom::kModel.Linear()] = rom::kModelByte;
  ram[rom::kModel.Linear() + 1] = 0x01;
  // The reset vector at F000:FFF0: a far jump to the start of the POST.
  constexpr uint8_t kReset[5] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
  put(FarPtr(0xF000, 0xFFF0), kReset, sizeof kReset);

  if (!EgaVga()) return;
  // The video BIOS: an option ROM of 32 KB with the adapter's fonts.
  constexpr uint8_t kOptionRom[3] = {0x55, 0xAA, 0x40};
  put(FarPtr(0xC000, 0), kOptionRom, sizeof kOptionRom);
  put(rom::kVideoFont8x8, kFont8x8.data(), kFont8x8.size());
  put(rom::kVideoFont8x14, kFont8x14.data(), kFont8x14.size());
  put(rom::kVideoFont8x16, kFont8x16.data(), kFont8x16.size());
  ram[rom::kVideoAlt9x14.Linear()] = 0;
  ram[rom::kVideoAlt9x16.Linear()] = 0;
  m_.Mem().MapRom(0xC0000, 0x8000);
}

void Bios::InitDataArea() {
  const MachineConfig& cfg = m_.Config();
  for (uint16_t off = 0; off < 0x100; ++off) SetB(off, 0);
  m_.Mem().Write8(bda::kPrintScreenStatus, 0);

  unsigned coms = 0;
  unsigned lpts = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if (!cfg.com[i].empty()) {
      SetW(static_cast<uint16_t>(bda::kComPorts + 2 * i), kComBase[i]);
      coms = i + 1;
    }
    if (!cfg.lpt[i].empty()) {
      SetW(static_cast<uint16_t>(bda::kLptPorts + 2 * i), kLptBase[i]);
      lpts = i + 1;
    }
    SetB(static_cast<uint16_t>(bda::kLptTimeout + i), 0x14);
    SetB(static_cast<uint16_t>(bda::kComTimeout + i), 0x01);
  }
  unsigned floppies = 0;
  for (const DriveMapping& d : cfg.drives)
    if (d.letter == 'A' || d.letter == 'B') ++floppies;

  uint16_t equipment = 0;
  if (floppies) equipment |= static_cast<uint16_t>(0x0001 | ((floppies - 1) << 6));
  if (cfg.fpu) equipment |= 0x0002;
  switch (m_.video().Kind()) {
    case AdapterKind::kCga: equipment |= 0x0020; break;  // 80x25 colour
    case AdapterKind::kMda:
    case AdapterKind::kHercules: equipment |= 0x0030; break;  // 80x25 monochrome
    default: break;  // EGA/VGA: 00, the adapter has its own BIOS
  }
  equipment |= static_cast<uint16_t>(coms << 9);
  equipment |= static_cast<uint16_t>((lpts > 3 ? 3 : lpts) << 14);
  SetW(bda::kEquipment, equipment);
  SetW(bda::kMemoryKb, 640);

  SetW(bda::kKbdStart, bda::kKbdBuffer);
  SetW(bda::kKbdEnd, bda::kKbdBuffer + 32);
  SetW(bda::kKbdHead, bda::kKbdBuffer);
  SetW(bda::kKbdTail, bda::kKbdBuffer);
  SetB(bda::kKbdFlags3, 0x10);

  if (EgaVga()) {
    const bool mono = cfg.monoDisplay;
    SetB(bda::kEgaInfo, static_cast<uint8_t>((EgaMemoryCode() << 5) | (mono ? 0x02 : 0x00)));
    SetB(bda::kEgaSwitches, mono ? 0x0B : 0x09);
    if (Vga()) SetB(bda::kVgaFlags, static_cast<uint8_t>(0x11 | (mono ? 0x04 : 0x00)));
  }
}

// int 5: the text of the active page to the first printer, a line at a time.
// 0050:0000 holds 1 while printing, 0 when done and FFh after a printer error.
void Bios::Int05(Regs&) {
  if (m_.Mem().Read8(bda::kPrintScreenStatus) == 1 || !TextMode()) return;
  m_.Mem().Write8(bda::kPrintScreenStatus, 1);
  auto print = [this](uint8_t c) {
    Regs p;
    p.SetAH(0x00);
    p.SetAL(c);
    p.SetDX(0);
    m_.Int(0x17, p);
    return (p.AH() & 0x29) == 0;  // time-out, I/O error, out of paper
  };
  const uint8_t page = B(bda::kActivePage);
  const uint8_t cols = static_cast<uint8_t>(W(bda::kColumns));
  bool ok = print(0x0D) && print(0x0A);
  for (uint8_t row = 0; ok && row <= LastRow(); ++row) {
    for (uint8_t col = 0; ok && col < cols; ++col) {
      uint8_t c = m_.Mem().Read8(Cell(page, row, col));
      ok = print(c == 0 ? ' ' : c);
    }
    ok = ok && print(0x0D) && print(0x0A);
  }
  m_.Mem().Write8(bda::kPrintScreenStatus, ok ? 0 : 0xFF);
}

void Bios::Int11(Regs& r) { r.SetAX(W(bda::kEquipment)); }

void Bios::Int12(Regs& r) { r.SetAX(W(bda::kMemoryKb)); }

// int 15h: the system services an AT BIOS offers that programs here may ask.
void Bios::Int15(Regs& r) {
  switch (r.AH()) {
    case 0x4F:  // keyboard intercept: keep the scan code
      r.SetCarry(true);
      return;
    case 0x84:  // joystick: no game port
      r.SetAH(0x86);
      r.SetCarry(true);
      return;
    case 0x86: {  // wait CX:DX microseconds
      const uint64_t us = (uint64_t(r.CX()) << 16) | r.DX();
      Timer& t = m_.timer();
      const uint64_t until = t.NowNs() + us * 1000u;
      if (t.IsVirtual()) {
        // Let virtual time pass in steps that deliver each tick on the way.
        while (t.NowNs() < until) {
          const uint64_t left_us = (until - t.NowNs() + 999) / 1000;
          m_.Work(static_cast<uint32_t>(left_us < 10000 ? left_us : 10000));
          m_.Poll();
        }
      } else {
        while (t.NowNs() < until) m_.Idle(IdleKind::kIdleCall);
      }
      r.SetAH(0x00);
      r.SetCarry(false);
      return;
    }
    case 0x88:  // extended memory above 1 MB: none
      r.SetAX(0);
      r.SetCarry(false);
      return;
    case 0x90:  // device busy
    case 0x91:  // interrupt complete
      r.SetAH(0x00);
      r.SetCarry(false);
      return;
    case 0xC0:  // configuration table
      r.es = rom::kConfigTable.seg;
      r.SetBX(rom::kConfigTable.off);
      r.SetAH(0x00);
      r.SetCarry(false);
      return;
    default:
      r.SetAH(0x86);
      r.SetCarry(true);
      return;
  }
}

}  // namespace pc
