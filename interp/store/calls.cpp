// Argument lists of procedure and function calls: each argument's code and its
// type code (-1 number, -2 string value, 0-5 references, 6-11 whole arrays).
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

constexpr int32_t kNumberArgument = -1;
constexpr int32_t kStringArgument = -2;
constexpr int32_t kStringReference = 5;
constexpr int32_t kWholeArrayArgument = 6;  // + type
constexpr uint16_t kStringVariable = 425;

// A single variable passed by reference: its value token and conversion become
// the reference token (# 158 -> 204, % 89 -> 205, ! 164 -> 206, & 160 -> 207,
// | 162 -> 208).
struct ReferenceForm {
  uint16_t value;
  uint16_t reference;
};
constexpr ReferenceForm kReferenceForms[] = {{158, 204}, {89, 205}, {164, 206}, {160, 207}, {162, 208}};

}  // namespace

// After the "(": arguments up to ")"; a ")" after a "," ends the list; a
// missing ")" at the line end is appended. Returns the argument count.
uint16_t Checker::ParseCallArguments() {
  uint16_t count = 0;
  for (;;) {
    if (ExpectChar(')')) return count;
    if (AtEnd()) {
      text_ += ')';
      return count;
    }
    ParseCallArgument();
    ++count;
    if (ExpectComma()) continue;
    if (ExpectChar(')')) return count;
    if (AtEnd()) {
      text_ += ')';
      return count;
    }
    RaiseSyntaxError();
  }
}

void Checker::ParseCallArgument() {
  for (int t = 0; t < 6; ++t) {
    Positions p = Save();
    if (uint16_t name = ScanName(6 + t)) {
      if (ExpectChar(')')) {
        EmitWords({static_cast<uint16_t>(tok::kWholeArray + t), name, tok::kArrayArgument});
        EmitLong(kWholeArrayArgument + t);
        return;
      }
      Restore(p);
    }
  }
  const size_t begin = cp_;
  if (ParseStringExpression() == 0) {
    bool single = cp_ - begin == 3 && code_[begin] == kStringVariable;
    EmitLong(single ? kStringReference : kStringArgument);
    return;
  }
  ParseNumericExpression();
  int32_t type = kNumberArgument;
  for (int t = 0; t < 5; ++t) {
    const ReferenceForm& f = kReferenceForms[t];
    // # values stand alone (3 words); the others carry their conversion token 2.
    const size_t words = t == 0 ? 3 : 4;
    if (cp_ - begin == words && code_[begin] == f.value && (t == 0 || code_[begin + 3] == tok::kToNumber)) {
      code_[begin] = f.reference;
      cp_ = begin + 3;
      type = t;
      break;
    }
  }
  EmitLong(type);
}

}  // namespace zel::store
