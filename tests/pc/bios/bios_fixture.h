// A virtual PC with virtual time for the BIOS tests, and short ways to call
// its services and read its data area.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/video/adapter.h"

namespace pc::test {

inline MachineConfig BaseConfig(AdapterKind adapter = AdapterKind::kVga) {
  MachineConfig cfg;
  cfg.virtualTime = true;
  cfg.mouse = false;
  cfg.emsKb = 0;
  cfg.adapter = adapter;
  cfg.clockStart = 1700000000;  // 2023-11-14 22:13:20
  return cfg;
}

class BiosTest : public ::testing::Test {
 protected:
  void Boot(const MachineConfig& cfg) { m = std::make_unique<Machine>(cfg); }
  void Boot(AdapterKind adapter = AdapterKind::kVga) { Boot(BaseConfig(adapter)); }

  Regs Int(uint8_t n, Regs r) {
    m->Int(n, r);
    return r;
  }
  Regs Int(uint8_t n, uint16_t ax) {
    Regs r;
    r.SetAX(ax);
    return Int(n, r);
  }
  uint8_t B(uint16_t off) { return m->Mem().Read8(bda::Linear(off)); }
  uint16_t W(uint16_t off) { return m->Mem().Read16(bda::Linear(off)); }
  uint32_t D(uint16_t off) { return m->Mem().Read32(bda::Linear(off)); }

  void PostKey(uint16_t word, uint8_t shift = 0) {
    KeyEvent k;
    k.word = word;
    k.shift = shift;
    m->PostKey(k);
    m->Poll();
  }
  void SetCursor(uint8_t row, uint8_t col, uint8_t page = 0) {
    Regs r;
    r.SetAH(0x02);
    r.SetBH(page);
    r.SetDH(row);
    r.SetDL(col);
    Int(0x10, r);
  }
  // Row and column of the cursor of a page, through int 10h AH=03h.
  std::pair<int, int> Cursor(uint8_t page = 0) {
    Regs r;
    r.SetAH(0x03);
    r.SetBH(page);
    r = Int(0x10, r);
    return {r.DH(), r.DL()};
  }
  void Tty(uint8_t c) { Int(0x10, uint16_t(0x0E00 | c)); }
  // The character and attribute word of a cell of page 0 of a colour text mode.
  uint16_t CellAt(int row, int col, uint16_t seg = 0xB800) {
    return m->Mem().Read16(FarPtr(seg, static_cast<uint16_t>((row * W(bda::kColumns) + col) * 2)));
  }
  void PutCell(int row, int col, uint16_t v, uint16_t seg = 0xB800) {
    m->Mem().Write16(FarPtr(seg, static_cast<uint16_t>((row * W(bda::kColumns) + col) * 2)), v);
  }

  std::unique_ptr<Machine> m;
};

}  // namespace pc::test
