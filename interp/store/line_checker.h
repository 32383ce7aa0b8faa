// The line checker's results as its callers read them: the normalized text, the
// code, the NamePositionList, the LineKind and the header and call flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interp/store/line_codec.h"

namespace zel {
class Interp;
}

namespace zel::store {

struct CheckResult {
  std::string text;             // normalized text
  std::vector<uint16_t> code;   // code words, without the end word
  std::vector<NamePosition> names;
  uint8_t kind = 1;
  bool blockHeader = false;     // a PROCEDURE or FUNCTION header
  bool callsProcedure = false;
};

class LineChecker {
 public:
  explicit LineChecker(Interp& z) : z_(z) {}

  // Checks one source line. A syntax error throws SyntaxTrapJump and leaves
  // FurthestPosition() at the furthest offset into the source line that any
  // alternative reached (the editor puts the cursor there).
  void CheckLine(const std::string& source);
  const CheckResult& Result() const { return result_; }
  size_t FurthestPosition() const { return furthest_; }

 private:
  Interp& z_;
  CheckResult result_;
  size_t furthest_ = 0;
};

}  // namespace zel::store
