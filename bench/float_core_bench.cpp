// Throughput of the software double operators (add, multiply, divide) and of
// the 87 builds' path, over a table of random operands.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "interp/engine/float_core.h"
#include "interp/engine/float_x87.h"

namespace {

using namespace zel::engine;

// Times double operators given as template arguments over one shared table of random bit patterns.
// The loops pair each operand with its successor and wrap at the end of the table. HeldBinaryOp
// runs the same loop under one ControlWordScope, so an X87 figure can be set against its Held
// twin.
constexpr size_t kOperands = 4096;

// Normal doubles between 2^-200 and 2^200 with both signs.
const std::vector<uint64_t>& Operands() {
  static const std::vector<uint64_t> table = [] {
    // The constant seed gives the same operands in each run, so figures stay comparable.
    std::mt19937_64 g(42);
    std::vector<uint64_t> t(kOperands);
    for (uint64_t& x : t) {
      // The exponent field runs from 1023 - 200 = 823 to 1223. It never reaches 0 or 0x7FF, which
      // keeps zeros, denormals, infinities and NaNs out of the table.
      const uint64_t field = 0x3FF - 200 + g() % 401;
      x = (g() & (uint64_t{1} << 63)) | (field << 52) | (g() & ((uint64_t{1} << 52) - 1));
    }
    return t;
  }();
  return table;
}

template <DoubleResult (*Op)(uint64_t, uint64_t)>
void BinaryOp(benchmark::State& state) {
  const std::vector<uint64_t>& t = Operands();
  size_t i = 0;
  for (auto _ : state) {
    // Masking with kOperands - 1 works as a modulo only while kOperands is a power of two: index
    // 4095 pairs with index 0.
    DoubleResult r = Op(t[i], t[(i + 1) & (kOperands - 1)]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kOperands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// The 87 path inside a ControlWordScope, as a program run would hold it.
template <DoubleResult (*Op)(uint64_t, uint64_t)>
void HeldBinaryOp(benchmark::State& state) {
  x87::ControlWordScope scope;
  BinaryOp<Op>(state);
}

void ExtendedMultiplyOp(benchmark::State& state) {
  const std::vector<uint64_t>& t = Operands();
  size_t i = 0;
  for (auto _ : state) {
    // Both conversions to the extended format are part of the timed work.
    ExtendedResult r = soft::ExtendedMultiply(soft::DoubleToExtended(t[i]), soft::DoubleToExtended(t[(i + 1) & (kOperands - 1)]));
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kOperands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BinaryOp<soft::Add>)->Name("SoftAdd");
BENCHMARK(BinaryOp<soft::Multiply>)->Name("SoftMultiply");
BENCHMARK(BinaryOp<soft::Divide>)->Name("SoftDivide");
BENCHMARK(BinaryOp<x87::Add>)->Name("X87Add");
BENCHMARK(BinaryOp<x87::Multiply>)->Name("X87Multiply");
BENCHMARK(BinaryOp<x87::Divide>)->Name("X87Divide");
BENCHMARK(HeldBinaryOp<x87::Add>)->Name("X87AddHeld");
BENCHMARK(HeldBinaryOp<x87::Multiply>)->Name("X87MultiplyHeld");
BENCHMARK(HeldBinaryOp<x87::Divide>)->Name("X87DivideHeld");
BENCHMARK(ExtendedMultiplyOp)->Name("SoftExtendedMultiply");

}  // namespace

BENCHMARK_MAIN();
