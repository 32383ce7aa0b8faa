// The video tests' machine: a headless PC with a chosen adapter, its port and
// mode-set helpers, and planes filled with a pattern of the test's own.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/video/vga.h"

namespace pc {

struct Board {
  explicit Board(AdapterKind kind = MachineConfig{}.adapter, uint16_t egaKb = MachineConfig{}.egaMemoryKb) {
    MachineConfig cfg;
    cfg.virtualTime = true;
    cfg.mouse = false;
    cfg.emsKb = 0;
    cfg.clockStart = 0;
    cfg.adapter = kind;
    cfg.egaMemoryKb = egaKb;
    m = std::make_unique<Machine>(cfg);
    vga = dynamic_cast<VgaAdapter*>(&m->video());
  }
  void Out(uint16_t port, uint8_t i, uint8_t v) {
    m->Io().Out8(port, i);
    m->Io().Out8(static_cast<uint16_t>(port + 1), v);
  }
  void SetMode(uint8_t al) {
    Regs r;
    r.SetAX(al);
    m->Int(0x10, r);
  }
  // In mode 12h, the first `bytes` plane addresses of each plane set to
  // value(address, plane), written plane by plane through the map mask.
  template <class Value>
  void FillPlanes(uint32_t bytes, Value value) {
    SetMode(0x12);
    for (uint8_t p = 0; p < 4; ++p) {
      Out(0x3C4, 0x02, static_cast<uint8_t>(1 << p));
      for (uint32_t a = 0; a < bytes; ++a) m->Mem().Write8(FarPtr(0xA000, static_cast<uint16_t>(a)), value(a, p));
    }
    Out(0x3C4, 0x02, 0x0F);
  }
  std::unique_ptr<Machine> m;
  VgaAdapter* vga = nullptr;
};

// Reports (up to five) plane bytes of the first `bytes` plane addresses in
// which two boards differ.
inline void ExpectSamePlanes(const Board& a, const Board& b, uint32_t bytes) {
  int wrong = 0;
  for (uint32_t addr = 0; addr < bytes && wrong < 5; ++addr) {
    for (int p = 0; p < 4; ++p) {
      if (a.vga->Plane(p, static_cast<uint16_t>(addr)) != b.vga->Plane(p, static_cast<uint16_t>(addr))) {
        ADD_FAILURE() << "plane " << p << " address " << std::hex << addr;
        ++wrong;
      }
    }
  }
}

}  // namespace pc
