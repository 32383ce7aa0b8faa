// Cost of text output on the virtual PC: video memory writes through the
// adapter, a full-screen scroll, teletype output and a display snapshot.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "pc/video/adapter.h"

namespace {

// Times text output on a virtual PC that each benchmark builds for itself, outside the timed loop.
// Config turns on virtual time and leaves out the mouse and EMS; the adapter is the caller's
// choice. Cell writes go straight to segment 0xB800, scrolling and teletype go through interrupt
// 10h, and the snapshot asks the adapter for its text.
pc::MachineConfig Config(pc::AdapterKind kind) {
  pc::MachineConfig cfg;
  cfg.virtualTime = true;
  cfg.mouse = false;
  cfg.emsKb = 0;
  cfg.adapter = kind;
  cfg.clockStart = 0;
  return cfg;
}

void BM_TextCellWrite(benchmark::State& state) {
  pc::Machine m(Config(static_cast<pc::AdapterKind>(state.range(0))));
  uint16_t off = 0;
  for (auto _ : state) {
    m.Mem().Write16(pc::FarPtr(0xB800, off), 0x1F41);
    // The mask keeps the offset within the first 4096 bytes: after 0x0FFE it returns to 0.
    off = static_cast<uint16_t>((off + 2) & 0x0FFF);
  }
}
BENCHMARK(BM_TextCellWrite)->Arg(int(pc::AdapterKind::kVga))->Arg(int(pc::AdapterKind::kCga));

void BM_ScrollScreen(benchmark::State& state) {
  pc::Machine m(Config(pc::AdapterKind::kVga));
  for (auto _ : state) {
    pc::Regs r;
    r.SetAX(0x0601);
    r.SetBH(0x07);
    // The lower right corner of the window: row 18h = 24, column 4Fh = 79.
    r.SetDX(0x184F);
    m.Int(0x10, r);
  }
}
BENCHMARK(BM_ScrollScreen);

void BM_Teletype(benchmark::State& state) {
  pc::Machine m(Config(pc::AdapterKind::kVga));
  uint8_t c = 'A';
  for (auto _ : state) {
    pc::Regs r;
    r.SetAX(static_cast<uint16_t>(0x0E00 | c));
    m.Int(0x10, r);
    c = c == 'Z' ? 'A' : static_cast<uint8_t>(c + 1);
  }
}
BENCHMARK(BM_Teletype);

void BM_TextSnapshot(benchmark::State& state) {
  pc::Machine m(Config(pc::AdapterKind::kVga));
  for (auto _ : state) benchmark::DoNotOptimize(m.video().Text());
}
BENCHMARK(BM_TextSnapshot);

}  // namespace

BENCHMARK_MAIN();
