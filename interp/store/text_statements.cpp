// The checking side of the text-screen statements (TCLIP, TBOX, TPBOX, TGET,
// TPUT, TTEXT, TCOLOR, WRAP, SCROLL), the text cursor (LOCATE, LOCAXY, LOCAYX,
// HTAB, VTAB), the one-integer statements, and PRINT's AT and USING items.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {
constexpr uint16_t kHtab = 806, kVtab = 992;
constexpr uint16_t kTclipCorners = 793, kTclipSize = 902, kTclipOff = 795, kTclip = 793;
constexpr uint16_t kTbox = 798, kTpbox = 802, kTcolor = 799, kTtext = 615, kStrOfNumber = 469;
constexpr uint16_t kTget = 800, kTput = 801;
constexpr uint16_t kOn = 602, kOff = 601;
constexpr uint16_t kUsingBegin = 956, kUsingEnd = 957, kUsingNumber = 958, kUsingString = 959;
constexpr uint16_t kPrintEnd = 255;

// One-integer statements whose handlers exist; the others wait for their layers.
constexpr uint16_t kIntegerStatements[] = {474, 938, 1012, 1031, kHtab, kVtab};
}  // namespace

bool Checker::ParseTextStatement(const CommandKeyword& keyword, bool& accepted) {
  const uint16_t value = keyword.Value();
  switch (keyword.parser) {
    case Stmt::kIntegerArgument:
      if (std::find(std::begin(kIntegerStatements), std::end(kIntegerStatements), value) ==
          std::end(kIntegerStatements))
        return false;
      accepted = ParseIntegerArguments(1, value);
      return true;
    case Stmt::kFixedArguments:
      if (value == kTbox || value == kTpbox) {
        accepted = ParseIntegerArguments(5, value);
      } else if (value == kTcolor) {
        accepted = ParseIntegerArguments(1, value);
      } else {
        return false;
      }
      return true;
    case Stmt::kClip:
      if (value != kTclip) return false;
      accepted = ParseTclip();
      return true;
    case Stmt::kText:
      if (value != kTtext) return false;
      accepted = ParseTtext();
      return true;
    case Stmt::kTget: accepted = ParseTget(); return true;
    case Stmt::kTput: accepted = ParseTput(); return true;
    case Stmt::kLocate: accepted = ParseLocate(std::strcmp(keyword.word, "LOCAYX") == 0); return true;
    case Stmt::kOnOff: accepted = ParseOnOff(value); return true;
    default: return false;
  }
}

// n integer expressions (separated by ",", ";" or nothing), then the token.
bool Checker::ParseIntegerArguments(unsigned n, uint16_t token) {
  for (unsigned i = 0; i < n; ++i) {
    if (i > 0) ExpectListSeparator();
    ParseIntegerExpression();
  }
  EmitWord(token);
  return AtLineEnd();
}

// LOCATE x,y and LOCAXY x,y: x 806, y 992; LOCAYX y,x: y 992, x 806.
bool Checker::ParseLocate(bool rowFirst) {
  ParseIntegerExpression();
  EmitWord(rowFirst ? kVtab : kHtab);
  ExpectListSeparator();
  ParseIntegerExpression();
  EmitWord(rowFirst ? kHtab : kVtab);
  return AtLineEnd();
}

// TCLIP OFF (abbreviated, nothing after it) 795; x1,y1 TO x2,y2 793;
// x,y,w,h 902.
bool Checker::ParseTclip() {
  {
    Positions p = Save();
    if (ExpectWordPrefix("OFF") && AtLineEnd()) {
      EmitWord(kTclipOff);
      return true;
    }
    Restore(p);
  }
  ParseIntegerExpression();
  ExpectListSeparator();
  ParseIntegerExpression();
  const bool corners = ExpectWord("TO");
  if (corners) {
    ParseIntegerExpression();
  } else {
    ExpectListSeparator();
    ParseIntegerExpression();
  }
  ExpectListSeparator();
  ParseIntegerExpression();
  EmitWord(corners ? kTclipCorners : kTclipSize);
  return AtLineEnd();
}

// TTEXT row, column, value: a string, or a number through STR$.
bool Checker::ParseTtext() {
  ParseIntegerExpression();
  ExpectListSeparator();
  ParseIntegerExpression();
  ExpectListSeparator();
  if (ParseStringExpression() != 0) {
    ParseNumericExpression();
    EmitWord(kStrOfNumber);
  }
  EmitWord(kTtext);
  return AtLineEnd();
}

// TGET x1,y1,x2,y2,a$: the four corners, the receiving string, 800.
bool Checker::ParseTget() {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) ExpectListSeparator();
    ParseIntegerExpression();
  }
  ExpectListSeparator();
  if (ParseStringVariable() != 0) RaiseSyntaxError();
  EmitWord(kTget);
  return AtLineEnd();
}

// TPUT x,y,a$.
bool Checker::ParseTput() {
  ParseIntegerExpression();
  ExpectListSeparator();
  ParseIntegerExpression();
  ExpectListSeparator();
  RequireStringExpression();
  EmitWord(kTput);
  return AtLineEnd();
}

// WRAP and SCROLL with ON or TRUE (602), OFF or FALSE (601).
bool Checker::ParseOnOff(uint16_t token) {
  if (ExpectWord("ON") || ExpectWord("TRUE")) {
    EmitWord(kOn);
  } else if (ExpectWord("OFF") || ExpectWord("FALSE")) {
    EmitWord(kOff);
  } else {
    return false;
  }
  EmitWord(token);
  return AtLineEnd();
}

// PRINT's AT(x,y) and ATXY(x,y): HTAB x, VTAB y; ATYX(y,x): VTAB y, HTAB x.
bool Checker::ParsePrintAt() {
  Positions p = Save();
  bool rowFirst = false;
  if (ExpectWord("ATXY") || (rowFirst = ExpectWord("ATYX")) || ExpectWord("AT")) {
    if (ExpectOpenParen()) {
      ParseIntegerExpression();
      EmitWord(rowFirst ? kVtab : kHtab);
      RequireComma();
      ParseIntegerExpression();
      EmitWord(rowFirst ? kHtab : kVtab);
      RequireCloseParen();
      return true;
    }
  }
  Restore(p);
  return false;
}

// PRINT's USING format: the format string, 956, then items each after a
// separator (a string 959, a number 958); 957 ends the list, with 255 unless
// a separator ends the line.
bool Checker::ParsePrintUsing() {
  if (!ExpectWord("USING")) return false;
  RequireStringExpression();
  EmitWord(kUsingBegin);
  for (;;) {
    if (AtLineEnd()) {
      EmitWords({kUsingEnd, kPrintEnd});
      return true;
    }
    if (!ExpectChar(';') && !ExpectChar(',')) RaiseSyntaxError();
    if (AtLineEnd()) {
      EmitWord(kUsingEnd);
      return true;
    }
    if (ParseStringExpression() == 0) {
      EmitWord(kUsingString);
    } else {
      ParseNumericExpression();
      EmitWord(kUsingNumber);
    }
  }
}

}  // namespace zel::store
