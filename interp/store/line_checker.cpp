// The line checker's entry: the checker proper turns a source line into
// normalized text, code and the name positions, or throws SyntaxTrapJump.
#include "interp/store/line_checker.h"

#include "interp/store/checker.h"

namespace zel::store {

void LineChecker::CheckLine(const std::string& source) {
  result_ = CheckResult{};
  furthest_ = 0;
  CheckSourceLine(z_, source, result_, furthest_);
}

}  // namespace zel::store
