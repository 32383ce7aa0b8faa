// Numeric expressions into postfix token code: the fourteen operator levels,
// the primaries (literals, functions, variables, elements, record elements, the
// string comparison tried last) and the shared address, index, reference and
// store-target forms.
#include <cstring>
#include <iterator>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

enum class OpKind : uint8_t { kPlain, kInteger, kLogical, kComparison };

struct BinaryOperator {
  const char* word;
  uint16_t token;
  OpKind kind;
  char notFollowedBy = '\0';  // the operator is not read when this character follows
  const char* written = nullptr;  // the normalized spelling, when it differs
};

// An integer operator's code: left, 1, right, 1, op, 2; a logical one: left,
// 49, right, 49, op, 2; a comparison: left, right, op, 2.
constexpr BinaryOperator kLogicalXor[] = {{"^^", tok::kXor, OpKind::kLogical}};
constexpr BinaryOperator kLogicalOr[] = {{"||", tok::kOr, OpKind::kLogical}};
constexpr BinaryOperator kLogicalAnd[] = {{"&&", tok::kAnd, OpKind::kLogical}};
constexpr BinaryOperator kWordXor[] = {
    {"XOR", tok::kXor, OpKind::kInteger}, {"IMP", 457, OpKind::kInteger}, {"EQV", 460, OpKind::kInteger}};
constexpr BinaryOperator kWordOr[] = {{"OR", tok::kOr, OpKind::kInteger}};
constexpr BinaryOperator kWordAnd[] = {{"AND", tok::kAnd, OpKind::kInteger}};
constexpr BinaryOperator kComparisons[] = {
    {".LE.", 32, OpKind::kComparison, '\0', "<="}, {"<=", 32, OpKind::kComparison},
    {"=<", 32, OpKind::kComparison},               {".GE.", 30, OpKind::kComparison, '\0', ">="},
    {">=", 30, OpKind::kComparison},               {"=>", 30, OpKind::kComparison},
    {".NE.", 35, OpKind::kComparison, '\0', "<>"}, {"<>", 35, OpKind::kComparison},
    {"><", 35, OpKind::kComparison},               {"!=", 35, OpKind::kComparison},
    {".LT.", 33, OpKind::kComparison, '\0', "<"},  {"<", 33, OpKind::kComparison},
    {".GT.", 31, OpKind::kComparison, '\0', ">"},  {">", 31, OpKind::kComparison},
    {"==", 651, OpKind::kComparison},              {".EQ.", 34, OpKind::kComparison, '\0', "="},
    {"=", 34, OpKind::kComparison},
};
constexpr BinaryOperator kBitOr[] = {{"|", tok::kOr, OpKind::kInteger, '|'}};
constexpr BinaryOperator kBitAnd[] = {{"&", tok::kAnd, OpKind::kInteger, '&'}};
constexpr BinaryOperator kShifts[] = {
    {"<<", tok::kShiftLeft, OpKind::kInteger}, {">>", tok::kShiftRight, OpKind::kInteger}};
constexpr BinaryOperator kSums[] = {{"+", tok::kAdd, OpKind::kPlain}, {"-", tok::kSubtract, OpKind::kPlain}};
constexpr BinaryOperator kModDiv[] = {{"MOD", 82, OpKind::kPlain},
                                      {"DIV", 86, OpKind::kPlain},
                                      {"%", 83, OpKind::kInteger},
                                      {"\\", 68, OpKind::kInteger}};
constexpr BinaryOperator kProducts[] = {{"*", tok::kMultiply, OpKind::kPlain}, {"/", tok::kDivide, OpKind::kPlain}};
constexpr BinaryOperator kPowers[] = {{"^", tok::kPower, OpKind::kPlain, '^'}};

struct Level {
  const BinaryOperator* ops;
  size_t count;
};
template <size_t N>
constexpr Level L(const BinaryOperator (&ops)[N]) {
  return {ops, N};
}

// Loosest first; level 15 is the primary.
constexpr Level kLevels[] = {L(kLogicalXor), L(kLogicalOr), L(kLogicalAnd), L(kWordXor), L(kWordOr),
                             L(kWordAnd),    L(kComparisons), L(kBitOr),  L(kBitAnd),   L(kShifts),
                             L(kSums),       L(kModDiv),    L(kProducts), L(kPowers)};
constexpr int kPrimaryLevel = static_cast<int>(std::size(kLevels));

// Scalar value tokens and element value tokens by type # % ! & |.
constexpr uint16_t kScalarValue[] = {158, 89, 164, 160, 162};
constexpr uint16_t kElementValue1[] = {356, 360, 364, 368, 372};
constexpr uint16_t kElementValueN[] = {385, 389, 393, 397, 401};

// References by type # % ! & | $.
constexpr uint16_t kScalarReference[] = {204, 205, 206, 207, 208, 425};
constexpr uint16_t kElementReference1[] = {376, 377, 378, 379, 380, 428};
constexpr uint16_t kElementReferenceN[] = {387, 391, 395, 399, 403, 432};

struct StringComparison {
  const char* word;
  const char* written;
  uint16_t token;
};
constexpr StringComparison kStringComparisons[] = {
    {"><", nullptr, 451}, {"!=", nullptr, 451}, {".NE.", "<>", 451}, {"<>", nullptr, 451},
    {"=<", nullptr, 455}, {".LE.", "<=", 455},  {"<=", nullptr, 455}, {"=>", nullptr, 453},
    {".GE.", ">=", 453},  {">=", nullptr, 453}, {".EQ.", "=", 450},   {"=", nullptr, 450},
    {".GT.", ">", 452},   {">", nullptr, 452},  {".LT.", "<", 454},   {"<", nullptr, 454},
};

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

}  // namespace

void Checker::ParseNumericExpression() {
  Positions start = Save();
  try {
    ParseLevel(0);
  } catch (const SyntaxTrapJump&) {
    RaiseFurthest();
    Restore(start);
    throw;
  }
}

void Checker::ParseIntegerExpression() {
  ParseNumericExpression();
  EmitWord(tok::kToLong);
}

void Checker::ParseLevel(int level) {
  if (level >= kPrimaryLevel) {
    ParseNumericPrimary();
    return;
  }
  ParseLevel(level + 1);
  const Level& ops = kLevels[level];
  for (;;) {
    const BinaryOperator* op = nullptr;
    for (size_t i = 0; i < ops.count && !op; ++i) {
      const BinaryOperator& o = ops.ops[i];
      Positions p = Save();
      if (ExpectWord(o.word) && (o.notFollowedBy == '\0' || Cur() != o.notFollowedBy)) {
        op = &o;
      } else {
        Restore(p);
      }
    }
    if (!op) return;
    if (op->written) {
      text_.resize(text_.size() - std::strlen(op->word));
      text_ += op->written;
    }
    switch (op->kind) {
      case OpKind::kPlain:
        ParseLevel(level + 1);
        EmitWord(op->token);
        break;
      case OpKind::kComparison:
        ParseLevel(level + 1);
        EmitWords({op->token, tok::kToNumber});
        break;
      case OpKind::kInteger:
      case OpKind::kLogical: {
        const uint16_t conversion = op->kind == OpKind::kInteger ? tok::kToLong : tok::kTruth;
        EmitWord(conversion);
        ParseLevel(level + 1);
        EmitWords({conversion, op->token, tok::kToNumber});
        break;
      }
    }
  }
}

void Checker::ParseNumericPrimary() {
  CountOperand();
  SkipBlanksAndComments();
  const char c = Cur();
  if (IsDigit(c) || c == '.') {
    ParseNumberLiteral();
    return;
  }
  if (LookupFunctionKeyword() == 0) return;
  for (int t = 0; t < 5; ++t) {
    if (uint16_t name = ScanName(t)) {
      EmitWords({kScalarValue[t], name, 0});
      if (t != 0) EmitWord(tok::kToNumber);
      return;
    }
  }
  for (int t = 0; t < 5; ++t) {
    if (uint16_t name = ScanName(6 + t)) {
      unsigned n = ParseIndexList();
      if (n == 1) {
        EmitWords({kElementValue1[t], name});
      } else {
        EmitWords({kElementValueN[t], name, static_cast<uint16_t>(n)});
      }
      if (t != 0) EmitWord(tok::kToNumber);
      return;
    }
  }
  Positions p = Save();
  if (uint16_t record = ScanName(17)) {
    if (uint16_t e = ScanName(14)) {
      EmitWords({634, record, e, tok::kToNumber});
      return;
    }
    if (uint16_t e = ScanName(15)) {
      EmitWords({635, record, e});
      return;
    }
    Restore(p);
  }
  ParseStringComparison();
}

void Checker::ParseNumberLiteral() {
  uint64_t bits = 0;
  if (!ScanNumberLiteral(bits)) RaiseSyntaxError();
  EmitDouble(bits);
}

// $ hexadecimal, % base 2, & with H, X, O or directly hexadecimal digits. The
// prefix has been copied; digits stop once the value has reached the limit.
void Checker::ParseRadixLiteral(unsigned base) {
  if (base == 0) {
    char p = UpperLetter(Cur());
    if (p == 'H' || p == 'X' || p == 'O') {
      base = p == 'H' ? 16 : p == 'X' ? 2 : 8;
      text_ += Cur();
      ++sp_;
    } else if (DigitValue(Cur()) < 16) {
      base = 16;
    } else {
      RaiseSyntaxError();
    }
  }
  const uint32_t limit = base == 16 ? (1u << 28) : base == 2 ? (1u << 31) : (1u << 30);
  uint32_t value = 0;
  bool any = false;
  for (;;) {
    int d = DigitValue(Cur());
    if (d >= static_cast<int>(base) || value >= limit) break;
    value = value * base + static_cast<uint32_t>(d);
    text_ += Cur();
    ++sp_;
    any = true;
  }
  if (!any) RaiseSyntaxError();
  EmitLong(static_cast<int32_t>(value));
  EmitWord(tok::kToNumber);
}

void Checker::ParseStringComparison() {
  RequireStringExpression();
  const StringComparison* op = nullptr;
  for (const StringComparison& o : kStringComparisons) {
    Positions p = Save();
    if (ExpectWord(o.word)) {
      op = &o;
      break;
    }
    Restore(p);
  }
  if (!op) RaiseSyntaxError();
  if (op->written) {
    text_.resize(text_.size() - std::strlen(op->word));
    text_ += op->written;
  }
  RequireStringExpression();
  EmitWords({op->token, tok::kToNumber});
}

// An integer expression with an optional ":" and a second one (segment high);
// failing that, the form with parentheses around the whole address, "(seg:off)".
void Checker::ParseAddressExpression() {
  Positions start = Save();
  try {
    ParseIntegerExpression();
    if (ExpectChar(':')) {
      ParseIntegerExpression();
      EmitWord(tok::kSegmentOffset);
    }
    return;
  } catch (const SyntaxTrapJump&) {
    RaiseFurthest();
    Restore(start);
  }
  unsigned opened = 0;
  while (ExpectChar('(')) ++opened;
  ParseIntegerExpression();
  if (ExpectChar(':')) {
    ParseIntegerExpression();
    EmitWord(tok::kSegmentOffset);
  }
  for (unsigned i = 0; i < opened; ++i) RequireCloseParen();
}

unsigned Checker::ParseIndexList() {
  unsigned n = 0;
  do {
    if (++n > 6) RaiseSyntaxError();
    ParseIntegerExpression();
  } while (ExpectComma());
  RequireCloseParen();
  return n;
}

// A scalar (204-208, 425 with the name and 0) or record variable (659); with
// elements, first an array element reference (376-380, 428 or the several-index
// forms). isString tells whether a string variable or element was read.
bool Checker::ParseVariableReference(bool elements, bool* isString) {
  *isString = false;
  if (elements) {
    for (int t = 0; t < 6; ++t) {
      if (uint16_t name = ScanName(6 + t)) {
        unsigned n = ParseIndexList();
        if (n == 1) {
          EmitWords({kElementReference1[t], name});
        } else {
          EmitWords({kElementReferenceN[t], name, static_cast<uint16_t>(n)});
        }
        *isString = t == 5;
        return true;
      }
    }
  }
  for (int t = 0; t < 6; ++t) {
    if (uint16_t name = ScanName(t)) {
      EmitWords({kScalarReference[t], name, 0});
      *isString = t == 5;
      return true;
    }
  }
  if (uint16_t name = ScanName(17)) {
    EmitWords({659, name});
    return true;
  }
  return false;
}

// A whole array "a()" of one of the types firstType..lastType: 462-467 and the name.
bool Checker::ParseWholeArray(int firstType, int lastType) {
  for (int t = firstType; t <= lastType; ++t) {
    Positions p = Save();
    if (uint16_t name = ScanName(6 + t)) {
      if (ExpectChar(')')) {
        EmitWords({static_cast<uint16_t>(tok::kWholeArray + t), name});
        return true;
      }
      Restore(p);
    }
  }
  return false;
}

void Checker::ParseValueOfType(int type) {
  switch (type) {
    case 0:
      ParseNumericExpression();
      break;
    case 2:
      ParseNumericExpression();
      EmitWord(tok::kTruth);
      break;
    case 5:
      RequireStringExpression();
      break;
    default:
      ParseIntegerExpression();
      break;
  }
}

// The receiving variable of a value on the stack: a #, %, & or | variable, or
// an element of such an array in the several-index form. The value is set
// aside while the indices are computed and brought back before it is
// converted, so that a # element receives a converted value.
void Checker::ParseStoreTarget() {
  constexpr int kTypes[] = {0, 1, 3, 4};
  constexpr uint16_t kScalarStore[] = {159, 36, 161, 163};
  constexpr uint16_t kElementStoreN[] = {386, 390, 398, 402};
  for (int i = 0; i < 4; ++i) {
    if (uint16_t name = ScanName(kTypes[i])) {
      if (kTypes[i] == 0) EmitWord(tok::kToNumber);
      EmitWords({kScalarStore[i], name, 0});
      return;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (uint16_t name = ScanName(6 + kTypes[i])) {
      EmitWord(tok::kSetAside);
      unsigned n = ParseIndexList();
      EmitWord(tok::kBringBack);
      if (kTypes[i] == 0) EmitWord(tok::kToNumber);
      EmitWords({kElementStoreN[i], name, static_cast<uint16_t>(n)});
      return;
    }
  }
  RaiseSyntaxError();
}

}  // namespace zel::store
