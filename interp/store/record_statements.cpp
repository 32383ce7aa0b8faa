// The record-type statements of the line checker: TYPE T: and the element
// lines "- word names" between it and ENDTYPE.
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

constexpr uint16_t kTypeStatement = 624;
constexpr uint16_t kWordConstant = 16;
constexpr unsigned kLongestFixedString = 999;

// Element type words: the element's name category (14 plain, 15 e#, 16 e$)
// and its declaration token.
struct ElementWord {
  const char* word;
  int category;
  uint16_t token;
};
constexpr ElementWord kElementWords[] = {
    {"INT", 14, 626},    {"LONG", 14, 626},   {"SHORT", 14, 627},  {"WORD", 14, 627},
    {"USHORT", 14, 628}, {"CARD", 14, 628},   {"BYTE", 14, 629},   {"UBYTE", 14, 630},
    {"DOUBLE", 15, 631}, {"SINGLE", 15, 632}, {"STRING", 16, 633}, {"CHAR", 16, 633},
};

}  // namespace

bool Checker::ParseRecordTypeStatement(const CommandKeyword& keyword, bool& accepted) {
  switch (keyword.parser) {
    case Stmt::kType: accepted = ParseType(); return true;
    case Stmt::kElement: accepted = ParseElementLine(); return true;
    default: return false;
  }
}

// TYPE T:
bool Checker::ParseType() {
  const uint16_t type = ScanName(13);
  if (type == 0) return false;
  EmitWords({kTypeStatement, type});
  return AtLineEnd();
}

// The length of a fixed string, *n or (n): n decimal digits from 1 to 999.
bool Checker::ParseFixedStringLength(uint16_t& n) {
  const bool paren = !ExpectChar('*');
  if (paren && !ExpectChar('(')) return false;
  SkipBlanksAndComments();
  unsigned value = 0;
  size_t digits = 0;
  while (IsDigit(Cur())) {
    value = value * 10 + static_cast<unsigned>(Cur() - '0');
    if (value > kLongestFixedString) return false;
    text_ += Cur();
    ++sp_;
    ++digits;
  }
  if (digits == 0 || value == 0) return false;
  if (paren && !ExpectChar(')')) return false;
  n = static_cast<uint16_t>(value);
  return true;
}

// "-" then an element type word and its elements separated by ",": one
// declaration token per element; a string element has its length before it.
bool Checker::ParseElementLine() {
  const ElementWord* kind = nullptr;
  for (const ElementWord& w : kElementWords) {
    if (ExpectWord(w.word)) {
      kind = &w;
      break;
    }
  }
  if (kind == nullptr) return false;
  do {
    uint16_t length = 0;
    if (kind->category == 16 && !ParseFixedStringLength(length)) return false;
    const uint16_t element = ScanName(kind->category);
    if (element == 0) return false;
    if (kind->category == 16) EmitWords({kWordConstant, length});
    EmitWords({kind->token, element});
  } while (ExpectComma());
  return AtLineEnd();
}

}  // namespace zel::store
