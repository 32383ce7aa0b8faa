// The array statements of the line checker: DIM, ERASE, OPTION BASE,
// ARRAYFILL, INSERT and DELETE.
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// By type # % ! & | $.
constexpr uint16_t kDim1[] = {358, 362, 366, 370, 374, 430};
constexpr uint16_t kDimN[] = {384, 388, 392, 396, 400, 434};
constexpr uint16_t kErase[] = {359, 363, 367, 371, 375, 431};
constexpr uint16_t kRecordDeclaration = 637;
constexpr uint16_t kEraseRecord = 1030;
constexpr uint16_t kOptionBase = 845;
constexpr uint16_t kOne = 602;
constexpr uint16_t kArrayFill = 532;
constexpr uint16_t kInsert = 994;
constexpr uint16_t kDelete = 995;

}  // namespace

bool Checker::ParseArrayStatement(const CommandKeyword& keyword, bool& accepted) {
  switch (keyword.parser) {
    case Stmt::kDim: accepted = ParseDim(); return true;
    case Stmt::kErase: accepted = ParseErase(); return true;
    case Stmt::kOption: accepted = ParseOption(); return true;
    case Stmt::kArrayFill: accepted = ParseArrayFill(); return true;
    case Stmt::kInsertDelete: accepted = ParseInsertDelete(keyword.Value()); return true;
    default: return false;
  }
}

// One DIM item: an array with its bounds, or a record declaration "T: r.".
bool Checker::ParseDimItem() {
  for (int t = 0; t < 6; ++t) {
    if (uint16_t name = ScanName(6 + t)) {
      const unsigned n = ParseIndexList();
      if (n == 1) {
        EmitWords({kDim1[t], name});
      } else {
        EmitWords({kDimN[t], name, static_cast<uint16_t>(n)});
      }
      return true;
    }
  }
  Positions p = Save();
  if (uint16_t type = ScanName(13)) {
    if (uint16_t record = ScanName(17)) {
      EmitWords({kRecordDeclaration, type, record});
      return true;
    }
    Restore(p);
  }
  return false;
}

bool Checker::ParseDim() {
  unsigned items = 0;
  do {
    if (!ParseDimItem()) break;
    ++items;
  } while (ExpectComma());
  return items > 0 && AtLineEnd();
}

// ERASE a(), r., ...: arrays need their "()".
bool Checker::ParseErase() {
  unsigned items = 0;
  do {
    bool found = false;
    for (int t = 0; t < 6 && !found; ++t) {
      Positions p = Save();
      if (uint16_t name = ScanName(6 + t)) {
        if (ExpectChar(')')) {
          EmitWords({kErase[t], name});
          found = true;
        } else {
          Restore(p);
        }
      }
    }
    if (!found) {
      if (uint16_t record = ScanName(17)) {
        EmitWords({kEraseRecord, record});
        found = true;
      }
    }
    if (!found) break;
    ++items;
  } while (ExpectComma());
  return items > 0 && AtLineEnd();
}

// OPTION BASE 0 or 1 [, 0 or 1]: the second digit adds system function 1.
bool Checker::ParseOption() {
  if (!ExpectWord("BASE")) return false;
  SkipBlanksAndComments();
  const char c = Cur();
  if ((c != '0' && c != '1') || IsLetterOrDigit(At(sp_ + 1))) return false;
  text_ += c;
  ++sp_;
  EmitWords({c == '1' ? kOne : tok::kZero, kOptionBase});
  if (ExpectComma()) {
    SkipBlanksAndComments();
    const char d = Cur();
    if ((d != '0' && d != '1') || IsLetterOrDigit(At(sp_ + 1))) return false;
    text_ += d;
    ++sp_;
    EmitSystemFunction(1);
  }
  return AtLineEnd();
}

// ARRAYFILL a(), v (or a() = v): numeric and boolean arrays, v converted to
// the element kind.
bool Checker::ParseArrayFill() {
  if (!ParseWholeArray(0, 4)) return false;
  const int type = code_[cp_ - 2] - tok::kWholeArray;
  if (!ExpectComma() && !ExpectAssignSign()) return false;
  ParseNumericExpression();
  if (type == 2) {
    EmitWord(tok::kTruth);
  } else if (type != 0) {
    EmitWord(tok::kToLong);
  }
  EmitWord(kArrayFill);
  return AtLineEnd();
}

// INSERT a(i) = v and DELETE a(i): every type but booleans.
bool Checker::ParseInsertDelete(uint16_t value) {
  for (int t = 0; t < 6; ++t) {
    if (t == 2) continue;
    if (uint16_t name = ScanName(6 + t)) {
      EmitWords({static_cast<uint16_t>(tok::kWholeArray + t), name});
      ParseIntegerExpression();
      RequireCloseParen();
      if (value == kInsert) {
        if (!ExpectAssignSign()) return false;
        ParseValueOfType(t);
      }
      EmitWord(value == kInsert ? kInsert : kDelete);
      return AtLineEnd();
    }
  }
  return false;
}

}  // namespace zel::store
