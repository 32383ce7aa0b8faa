// The line checker's speed on typical lines: an arithmetic assignment, string
// functions, a call with mixed arguments and a line that fills the code buffer.
#include <benchmark/benchmark.h>

#include <string>

#include "interp/interp.h"
#include "interp/store/checker.h"
#include "tests/interp/support/fake_pc.h"

namespace {

// Times CheckSourceLine on one constant line per benchmark. Each BM function builds its own
// CheckerBench, whose constructor starts the interpreter's run time before Run enters the timed
// loop, so start-up is not measured. Run reuses one result and one furthest position for all
// iterations, and hands the code buffer to DoNotOptimize so the work cannot be dropped.
class CheckerBench {
 public:
  CheckerBench() : m_(zeltest::TestConfig()), fake_(m_), z_(m_) { z_.life.RunTimeStartUp(); }

  void Run(benchmark::State& state, const std::string& line) {
    zel::store::CheckResult result;
    size_t furthest = 0;
    for (auto _ : state) {
      zel::store::CheckSourceLine(z_, line, result, furthest);
      benchmark::DoNotOptimize(result.code.data());
    }
  }

 private:
  // Members are built in this order: fake_ and z_ both take m_, so it must come first, and it is
  // destroyed last.
  pc::Machine m_;
  zeltest::FakePc fake_;
  zel::Interp z_;
};

void BM_Arithmetic(benchmark::State& state) {
  CheckerBench b;
  b.Run(state, "total = (price * count% + tax / 100) ^ 2 - SIN(angle) * &HFF AND mask%");
}
BENCHMARK(BM_Arithmetic);

void BM_Strings(benchmark::State& state) {
  CheckerBench b;
  b.Run(state, "s$ = LEFT$(name$, 3) + MID$(a$, i%, 2) + STR$(x, 8, 2) + CHR$(65, 66) + \"done\"");
}
BENCHMARK(BM_Strings);

void BM_Call(benchmark::State& state) {
  CheckerBench b;
  b.Run(state, "draw_box(x%, y%, w% + 1, title$, a(), FN width(n) * 2)");
}
BENCHMARK(BM_Call);

void BM_FullCodeBuffer(benchmark::State& state) {
  CheckerBench b;
  std::string line = "a=1+1";
  // 94 times "+b" after the 5 characters of "a=1+1" makes a line of 193 characters.
  for (int i = 0; i < 94; ++i) line += "+b";
  b.Run(state, line);
}
BENCHMARK(BM_FullCodeBuffer);

}  // namespace

BENCHMARK_MAIN();
