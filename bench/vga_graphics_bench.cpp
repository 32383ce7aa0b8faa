// Cost of EGA/VGA graphics on the virtual PC: one planar pixel as the system
// draws it (bit mask, latch read, write mode 2 write), filling a 640x480
// screen, the BIOS pixel service, and rendering a frame for the display.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "pc/video/adapter.h"
#include "pc/video/render.h"

namespace {

pc::MachineConfig Config() {
  pc::MachineConfig cfg;
  cfg.virtualTime = true;
  cfg.mouse = false;
  cfg.emsKb = 0;
  cfg.clockStart = 0;
  return cfg;
}

void SetMode(pc::Machine& m, uint8_t mode) {
  pc::Regs r;
  r.SetAX(mode);
  m.Int(0x10, r);
}

void Gc(pc::Machine& m, uint8_t i, uint8_t v) {
  m.Io().Out8(0x3CE, i);
  m.Io().Out8(0x3CF, v);
}

// One pixel: the bit mask register, a read that loads the latches, the colour
// written in write mode 2 (the system's SetPixel of the planar row).
void BM_PlanarPixel(benchmark::State& state) {
  pc::Machine m(Config());
  SetMode(m, 0x12);
  Gc(m, 0x05, 0x02);
  uint32_t x = 0, y = 0;
  for (auto _ : state) {
    const pc::FarPtr at(0xA000, static_cast<uint16_t>(y * 80 + x / 8));
    Gc(m, 0x08, static_cast<uint8_t>(0x80 >> (x & 7)));
    benchmark::DoNotOptimize(m.Mem().Read8(at));
    m.Mem().Write8(at, static_cast<uint8_t>(x & 15));
    if (++x == 640) {
      x = 0;
      y = y == 479 ? 0 : y + 1;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlanarPixel);

// The whole 640x480 screen in one colour: 38400 byte writes in write mode 2
// with the bit mask FFh, as a span fill does it.
void BM_Fill640x480(benchmark::State& state) {
  pc::Machine m(Config());
  SetMode(m, 0x12);
  Gc(m, 0x05, 0x02);
  Gc(m, 0x08, 0xFF);
  uint8_t colour = 1;
  for (auto _ : state) {
    for (uint16_t a = 0; a < 38400; ++a) m.Mem().Write8(pc::FarPtr(0xA000, a), colour);
    colour = static_cast<uint8_t>((colour + 1) & 15);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_Fill640x480)->Unit(benchmark::kMicrosecond);

void BM_BiosPixel(benchmark::State& state) {
  pc::Machine m(Config());
  SetMode(m, 0x12);
  uint16_t x = 0;
  for (auto _ : state) {
    pc::Regs r;
    r.SetAX(0x0C0E);
    r.SetCX(x);
    r.SetDX(100);
    m.Int(0x10, r);
    x = static_cast<uint16_t>(x == 639 ? 0 : x + 1);
  }
}
BENCHMARK(BM_BiosPixel);

void BM_RenderFrame(benchmark::State& state) {
  pc::Machine m(Config());
  SetMode(m, static_cast<uint8_t>(state.range(0)));
  pc::Frame f;
  for (auto _ : state) {
    pc::RenderFrame(m.video(), f);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}
BENCHMARK(BM_RenderFrame)->Arg(0x03)->Arg(0x12)->Arg(0x13)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
