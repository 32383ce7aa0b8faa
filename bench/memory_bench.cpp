// Cost of the memory accessors that sit under every virtual memory access.
#include <benchmark/benchmark.h>

#include "pc/memory/memory.h"

namespace {

// Times 16-bit and double accesses through far pointers, and a 4096-byte move, on a bare
// pc::Memory with no machine around it. The single-access loops walk segment 0x2000 with a 16-bit
// offset that wraps to 0 after 64 KB.
void BM_Read16Far(benchmark::State& state) {
  pc::Memory m;
  uint16_t off = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += m.Read16(pc::FarPtr(0x2000, off));
    off = static_cast<uint16_t>(off + 2);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Read16Far);

void BM_Write16Far(benchmark::State& state) {
  pc::Memory m;
  uint16_t off = 0;
  for (auto _ : state) {
    m.Write16(pc::FarPtr(0x2000, off), off);
    off = static_cast<uint16_t>(off + 2);
  }
}
BENCHMARK(BM_Write16Far);

void BM_ReadDouble(benchmark::State& state) {
  pc::Memory m;
  double sum = 0;
  uint16_t off = 0;
  for (auto _ : state) {
    sum += m.ReadDouble(pc::FarPtr(0x2000, off));
    // 65536 is a multiple of 8, so the last offset is 0xFFF8 and no double crosses the segment's
    // end.
    off = static_cast<uint16_t>(off + 8);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadDouble);

void BM_Move4K(benchmark::State& state) {
  pc::Memory m;
  for (auto _ : state) m.Move(pc::FarPtr(0x3000, 0), pc::FarPtr(0x2000, 0), 4096);
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_Move4K);

}  // namespace

BENCHMARK_MAIN();
