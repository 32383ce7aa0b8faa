// The line checker's entry: the checker proper turns a source line into
// normalized text, code and the name positions, or throws SyntaxTrapJump.
#include "interp/store/line_checker.h"

#include "interp/engine/optimised_forms.h"
#include "interp/interp.h"
#include "interp/store/checker.h"
#include "interp/store/optimiser.h"

namespace zel::store {

void LineChecker::CheckLine(const std::string& source) {
  result_ = CheckResult{};
  furthest_ = 0;
  // Every line the interpreter checks is optimised; rules whose forms may not
  // be built yet ask the engine whether a token runs.
  CheckerOptions options;
  options.optimiseLine = [this](std::span<uint16_t> code) {
    OptimiseTokenCode(code, [this](uint16_t token) { return engine::TokenRuns(z_.engine, token); });
  };
  CheckSourceLine(z_, source, result_, furthest_, options);
}

}  // namespace zel::store
