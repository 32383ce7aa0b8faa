// The checking side of the machine and keyboard statements: CALL with its
// register list, KEYGET and KEYTEST with their store targets, and RANDOMIZE.
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {
constexpr uint16_t kCall = 923, kKeyGet = 945, kKeyTest = 946, kRandomize = 1032;
constexpr uint16_t kLongVariable = 89;
constexpr int kIntegerArrayName = 7;
}  // namespace

bool Checker::ParseMachineStatement(const CommandKeyword& keyword, bool& accepted) {
  const uint16_t value = keyword.Value();
  switch (keyword.parser) {
    case Stmt::kCall:
      if (value != kCall) return false;
      accepted = ParseCall();
      return true;
    case Stmt::kKeyGet:
      if (value != kKeyGet && value != kKeyTest) return false;
      EmitWord(value);
      ParseStoreTarget();
      accepted = AtLineEnd();
      return true;
    case Stmt::kIntegerArgument:
      if (value != kRandomize) return false;
      accepted = ParseIntegerArguments(1, value);
      return true;
    default: return false;
  }
}

// CALL routine [( register list )]: an integer variable written as an array
// ("a%(": its value is the address) or an address expression, then the
// register assignments up to ")"; then 923.
bool Checker::ParseCall() {
  if (uint16_t name = ScanName(kIntegerArrayName)) {
    EmitWords({kLongVariable, name, 0});
    ParseRegisterList();
    RequireCloseParen();
  } else {
    ParseAddressExpression();
    if (ExpectOpenParen()) {
      ParseRegisterList();
      RequireCloseParen();
    }
  }
  EmitWord(kCall);
  return AtLineEnd();
}

}  // namespace zel::store
