// Dispatch cost per statement: a tight loop of statements (start word, one
// instruction) run through the engine's handler table on code in virtual memory.
#include <benchmark/benchmark.h>

#include "interp/engine/engine.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "tests/interp/support/fake_pc.h"

namespace {

using zel::engine::Engine;

int32_t remaining = 0;

void EngineTightLoop(benchmark::State& state) {
  pc::Machine m(zeltest::TestConfig());
  zeltest::FakePc fake(m);
  zel::Interp z(m);
  z.life.RunTimeStartUp();
  z.heap.InitStringHeap();
  z.engine.AllocInterpreterStack();
  pc::FarPtr code = zel::engine::FarAlloc(m, 64);
  // 277, add-one, 277, loop-back to offset 0 while iterations remain, 0.
  const uint16_t words[] = {277, 1, 277, 2, 0};
  for (uint16_t i = 0; i < 5; ++i) m.Mem().Write16(code + static_cast<uint16_t>(2 * i), words[i]);
  static int64_t sum = 0;
  z.engine.RegisterToken(1, [](Engine&) { ++sum; });
  z.engine.RegisterToken(2, [](Engine& e) {
    if (--remaining > 0) e.JumpWithin(0);
  });
  constexpr int32_t kRounds = 100000;
  for (auto _ : state) {
    remaining = kRounds;
    z.engine.RunProgram(code);
  }
  benchmark::DoNotOptimize(sum);
  // Two statements per round.
  state.SetItemsProcessed(state.iterations() * kRounds * 2);
  state.counters["ns/statement"] = benchmark::Counter(double(state.iterations()) * kRounds * 2,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EngineTightLoop)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
