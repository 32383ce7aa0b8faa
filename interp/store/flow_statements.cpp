// The line checker's block statements: IF and its THEN forms, ELSE, EXIT, the
// spellings of END, the loops, FOR/NEXT, SELECT/CASE, TRY and the statements
// without arguments. Jump targets are reserved words the structure pass fills.
#include <cmath>
#include <cstring>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// Turns one line of block-structured BASIC into token words plus a normalized spelling of the
// line. ParseFlowStatement picks the parser for a keyword that LookupCommandKeyword has already
// consumed; the parser reads on at sp_, extends text_ and emits its words. Conditions share
// ParseCondition, and the END spellings hand over to ParseLoopEnd and ParseNext, so a loop closes
// with the same tokens however it is written. A false result means the line does not fit this
// statement, and the caller then puts the saved positions back.
constexpr uint16_t kReserved = 0;
constexpr uint16_t kIf = 235;
constexpr uint16_t kElse = 236;
constexpr uint16_t kElseIf = 237;
constexpr uint16_t kElseWithCondition = 461;
constexpr uint16_t kExitIf = 149;
constexpr uint16_t kWhileHead = 228;
constexpr uint16_t kWhile = 229;
constexpr uint16_t kWend = 230;
constexpr uint16_t kDo = 231;
constexpr uint16_t kLoop = 232;
constexpr uint16_t kUntil = 234;
constexpr uint16_t kEndProgram = 571;
constexpr uint16_t kEndFunction = 962;
constexpr uint16_t kEndSelect = 912;
constexpr uint16_t kEndType = 625;
constexpr uint16_t kSelect = 910;
constexpr uint16_t kStringSelector = 909;
constexpr uint16_t kCase = 904;
constexpr uint16_t kCaseTo = 905;
constexpr uint16_t kCaseSeparator = 906;
constexpr uint16_t kCaseListEnd = 907;
constexpr uint16_t kDefault = 911;
constexpr uint16_t kTry = 1045;

// FOR tokens by loop-variable type index (# % ! & | $); ! and $ have none.
constexpr uint16_t kForBase[6] = {269, 245, 0, 257, 263, 0};
// ParseFor and ParseNext index kForBase with the type chosen from this list, so 2 and 5, whose
// base is 0, must stay out of it.
constexpr unsigned kLoopTypes[] = {0, 1, 3, 4};
// Case value variables: % & |.
constexpr struct {
  unsigned type;
  uint16_t token;
} kCaseVariables[] = {{1, 89}, {3, 160}, {4, 162}};

}  // namespace

// The result says whether the keyword belongs to this family; accepted says whether its statement
// parsed. RunStatementParser stops at the first family that returns true, so a rejected statement
// must still return true, with accepted left false.
bool Checker::ParseFlowStatement(const CommandKeyword& keyword, bool& accepted) {
  const uint16_t value = keyword.Value();
  switch (keyword.parser) {
    case Stmt::kIf: accepted = ParseIf(); return true;
    case Stmt::kElse: accepted = ParseElse(); return true;
    case Stmt::kExit: accepted = ParseExit(); return true;
    case Stmt::kEnd: accepted = ParseEnd(); return true;
    case Stmt::kWhile:
      // The head word goes out before the condition, so the code of the test lies inside the loop,
      // between kWhileHead and kWhile.
      EmitWord(kWhileHead);
      ParseCondition(false);
      EmitWords({kWhile, kReserved});
      accepted = true;
      return true;
    case Stmt::kWend: EmitWords({kWend, kReserved}); accepted = true; return true;
    case Stmt::kUntil:
      ParseCondition(false);
      EmitWords({kUntil, kReserved});
      accepted = true;
      return true;
    case Stmt::kLoop: accepted = ParseLoopEnd(); return true;
    case Stmt::kFor: accepted = ParseFor(); return true;
    case Stmt::kNext: accepted = ParseNext(); return true;
    case Stmt::kSelect: accepted = ParseSelect(); return true;
    case Stmt::kCase: accepted = ParseCase(); return true;
    case Stmt::kDefault: EmitWords({kDefault, kReserved}); accepted = AtLineEnd(); return true;
    case Stmt::kTry: EmitWords({kTry, kReserved, kReserved}); accepted = AtLineEnd(); return true;
    case Stmt::kNoArguments: accepted = ParseNoArguments(value); return true;
    case Stmt::kHeader: accepted = ParseHeader(value); return true;
    case Stmt::kHeaderMark: {
      // ">P name" and ">F name": the mark is dropped and the word written in full.
      DropBlankBeforeText();
      if (!text_.empty() && text_.back() == '>') text_.pop_back();
      if (ExpectWordPrefix("PROCEDURE")) {
        accepted = ParseHeader(572);
      } else if (ExpectWordPrefix("FUNCTION")) {
        accepted = ParseHeader(914);
      }
      // With neither word present, accepted keeps the false that RunStatementParser passed in, and
      // the statement is rejected.
      return true;
    }
    case Stmt::kReturn: accepted = ParseReturn(); return true;
    case Stmt::kGosub: accepted = ParseGosub(); return true;
    case Stmt::kLocal: accepted = ParseLocal(); return true;
    case Stmt::kGoto: {
      // Without a name accepted stays false, which rejects the statement without raising an error,
      // so the line can still be read in another form.
      uint16_t name = ScanName(kScanPlainName);
      if (!name) return true;
      EmitWords({value, name});
      accepted = true;
      return true;
    }
    case Stmt::kOn: accepted = ParseOnGosub(); return true;
    case Stmt::kDefFn: accepted = ParseDefFn(); return true;
    case Stmt::kTron: accepted = ParseTron(); return true;
    case Stmt::kResume: accepted = ConvertOldErrorLine(); return true;
    default:
      return false;
  }
}

// Ends the numeric expression with exactly one token, the truth test or its negation. A caller can
// thus reverse the sense of a test here and keep using the same jump token.
void Checker::ParseCondition(bool negated) {
  ParseNumericExpression();
  EmitWord(negated ? tok::kLogicalNot : tok::kTruth);
}

bool Checker::ParseIf() {
  // Where the IF word begins in the normalized text.
  size_t ifText = text_.size();
  if (ifText > 0 && text_[ifText - 1] == ' ') --ifText;
  // Steps back over the word itself: a text_ of "IF" and one of "IF " both give 0. The EXIT
  // rewrite below cuts the text at this place.
  ifText = ifText >= 2 ? ifText - 2 : 0;
  ParseCondition(false);
  const size_t conditionEnd = text_.size();
  // A condition without THEN, or with nothing behind THEN, opens a block, so only the IF word and
  // its jump slot follow the condition.
  if (!ExpectWordPrefix("THEN") || AtLineEnd()) {
    EmitWords({kIf, kReserved});
    return true;
  }
  Positions afterThen = Save();
  if (ExpectWord("EXIT")) {
    // "IF c THEN EXIT" is written "EXIT IF c". Anything but a comment after
    // EXIT would be lost in that form, so it is refused.
    std::string comment;
    while (IsBlank(At(sp_))) ++sp_;
    if (!AtEnd()) {
      const bool isComment = Cur() == '\'' || (Cur() == '/' && (At(sp_ + 1) == '/' || At(sp_ + 1) == '*'));
      if (!isComment) RaiseSyntaxError();
      comment = source_.substr(sp_);
      // Refuses text behind a closed block comment and also a comment that is never closed: find
      // then gives npos, npos + 2 wraps to 1, and 1 is less than the size, which is at least 2.
      if (Cur() == '/' && At(sp_ + 1) == '*' && comment.find("*/", 2) + 2 < comment.size()) RaiseSyntaxError();
    }
    std::string condition = text_.substr(ifText, conditionEnd - ifText);
    while (!condition.empty() && condition.back() == ' ') condition.pop_back();
    // For "IF a THEN EXIT" the saved part is "IF a", since conditionEnd was taken before THEN was
    // read, and the line becomes "EXIT IF a".
    text_ = text_.substr(0, ifText) + "EXIT " + condition;
    if (!comment.empty()) text_ += " " + comment;
    sp_ = source_.size();
    // Five is the length of "EXIT ", the amount by which the condition's text has moved to the
    // right.
    nameTextShift_ = 5;
    // The same value LookupCommandKeyword computes for a keyword with both kOpens and kCloses: 1 +
    // 1 + 2. The line was looked up as IF, so it has to be set here.
    lineKind_ = 4;
    EmitWords({kExitIf, kReserved});
    return true;
  }
  Restore(afterThen);
  EmitWords({kIf, kReserved});
  EnterThenStatement();
}

bool Checker::ParseElse() {
  if (AtLineEnd()) {
    EmitWords({kElse, kReserved});
    return true;
  }
  // An ELSE with a condition has two jump slots, one in front of the condition's code and one
  // behind it, while a plain ELSE has one.
  EmitWords({kElseWithCondition, kReserved});
  if (!ExpectWord("IF")) {
    DropBlankBeforeText();
    text_ += " IF ";
  }
  ParseCondition(false);
  EmitWords({kElseIf, kReserved});
  return true;
}

bool Checker::ParseExit() {
  if (!ExpectWord("IF")) {
    DropBlankBeforeText();
    text_ += " IF ";
  }
  ParseCondition(false);
  EmitWords({kExitIf, kReserved});
  return true;
}

bool Checker::ParseEnd() {
  if (ifThen_) {
    EmitWord(kEndProgram);
    return true;
  }
  // LookupCommandKeyword leaves sp_ right behind the letters it matched, while text_ already holds
  // the full END. A last source letter other than D therefore shows a shortened spelling, and the
  // three letters in text_ are replaced.
  if (sp_ == 0 || UpperLetter(At(sp_ - 1)) != 'D') {
    // Abbreviated: ENDIF.
    DropBlankBeforeText();
    if (text_.size() >= 3) text_.resize(text_.size() - 3);
    text_ += "ENDIF";
    EmitWord(tok::kEndIf);
    return AtLineEnd();
  }
  Positions before = Save();
  if (AtLineEnd()) {
    Restore(before);
    DropBlankBeforeText();
    // A bare END closes no block, so the line kind goes back to the starting value, undoing what
    // the keyword's flags added.
    lineKind_ = 1;
    EmitWord(kEndProgram);
    return true;
  }
  Restore(before);
  // The word after END: its letters are joined to END in the text.
  while (IsBlank(Cur())) ++sp_;
  DropBlankBeforeText();
  const char first = UpperLetter(Cur());
  const char second = UpperLetter(At(sp_ + 1));
  // Skips the whole source word whatever its remaining letters are, then writes the full spelling.
  // "END W" and "END WEND" both become "ENDWHILE".
  auto takeWord = [&](const char* full) {
    while (IsLetter(Cur())) ++sp_;
    text_ += full;
    if (!AtEnd() && !IsBlank(Cur())) text_ += ' ';
  };
  switch (first) {
    case 'D':
      takeWord("DO");
      return ParseLoopEnd();
    case 'L':
      takeWord("LOOP");
      return ParseLoopEnd();
    case 'F':
      if (second == 'O') {
        takeWord("FOR");
        return ParseNext();
      }
      takeWord("FUNC");
      EmitWord(kEndFunction);
      return true;
    case 'I':
      takeWord("IF");
      EmitWord(tok::kEndIf);
      return true;
    case 'R':
      takeWord("REPEAT");
      ParseCondition(false);
      EmitWords({kUntil, kReserved});
      return true;
    case 'S':
      takeWord(second == 'W' ? "SWITCH" : "SELECT");
      EmitWord(kEndSelect);
      return true;
    case 'T':
      takeWord("TYPE");
      lineKind_ = 1;
      EmitWord(kEndType);
      return true;
    case 'W':
      takeWord("WHILE");
      EmitWords({kWend, kReserved});
      return true;
    default:
      // No letters are consumed here, so an unknown word after END makes the line-end test fail
      // and the statement is rejected.
      text_ += "IF";
      EmitWord(tok::kEndIf);
      return AtLineEnd();
  }
}

// The loop head knows only kWhile as its test: DO UNTIL c is emitted as a WHILE with the condition
// negated.
bool Checker::ParseDoLoop() {
  EmitWord(kDo);
  if (ExpectWordPrefix("WHILE")) {
    ParseCondition(false);
    EmitWords({kWhile, kReserved});
  } else if (ExpectWordPrefix("UNTIL")) {
    ParseCondition(true);
    EmitWords({kWhile, kReserved});
  }
  return true;
}

// The mirror of ParseDoLoop: kUntil is the only test at the loop's end, so LOOP WHILE c negates
// its condition. ENDDO and ENDLOOP arrive here too and may carry the same tests.
bool Checker::ParseLoopEnd() {
  if (ExpectWordPrefix("UNTIL")) {
    ParseCondition(false);
    EmitWords({kUntil, kReserved});
  } else if (ExpectWordPrefix("WHILE")) {
    ParseCondition(true);
    EmitWords({kUntil, kReserved});
  } else {
    EmitWords({kLoop, kReserved});
  }
  return true;
}

bool Checker::ScanLoopVariable(unsigned& typeIndex, uint16_t& name) {
  for (unsigned t : kLoopTypes) {
    if ((name = ScanName(static_cast<int>(t))) != 0) {
      typeIndex = t;
      return true;
    }
  }
  return false;
}

bool Checker::ParseFor() {
  if (UpperLetter(Cur()) == 'M') return ParseFormInput();  // FORM INPUT
  unsigned type = 0;
  uint16_t name = 0;
  if (!ScanLoopVariable(type, name)) return false;
  if (!ExpectAssignSign()) ExpectCharOrSupply('=');
  const bool integer = type != 0;
  auto value = [&] {
    ParseNumericExpression();
    if (integer) EmitWord(tok::kToLong);
  };
  value();
  // Each base starts a group of four: TO, then +1 for STEP, +2 for DOWNTO and +3 for NEXT. For a %
  // variable that is 245, 246, 247 and 248.
  uint16_t token = kForBase[type];
  if (ExpectWord("DOWNTO")) {
    value();
    token = static_cast<uint16_t>(token + 2);
  } else {
    MatchWordOrSupply("TO");
    value();
    if (!AtLineEnd()) {
      MatchWordOrSupply("STEP");
      value();
      token = static_cast<uint16_t>(token + 1);
    }
  }
  EmitWords({token, name, 0, kReserved});
  return true;
}

bool Checker::ParseNext() {
  unsigned type = 0;
  uint16_t name = 0;
  if (!ScanLoopVariable(type, name)) RaiseSyntaxError();
  EmitWords({static_cast<uint16_t>(kForBase[type] + 3), name, 0, kReserved});
  return true;
}

bool Checker::ParseSelect() {
  if (TryStringExpression()) {
    EmitWord(kStringSelector);
  } else {
    ParseIntegerExpression();
  }
  EmitWords({kSelect, kReserved});
  return true;
}

// One case value: a % & | variable, a string of up to four characters, or a
// number (decimal with an optional sign, or with a radix prefix).
bool Checker::ParseCaseValue() {
  SkipBlanksAndComments();
  for (const auto& v : kCaseVariables) {
    if (uint16_t name = ScanName(static_cast<int>(v.type))) {
      EmitWords({v.token, name, 0});
      return true;
    }
  }
  if (Cur() == '"') {
    uint32_t packed = 0;
    unsigned n = 0;
    size_t i = sp_ + 1;
    for (;;) {
      if (i >= source_.size()) RaiseSyntaxError();
      char c = source_[i];
      if (c == '"') {
        if (At(i + 1) != '"') break;
        ++i;
      }
      if (n == 4) RaiseSyntaxError();
      // The first character lands in the lowest byte: "AB" gives 0x41 + 0x42 * 256 = 16961. A
      // doubled quote counts as one character.
      packed |= uint32_t(static_cast<uint8_t>(c)) << (8 * n++);
      ++i;
    }
    CopySource(sp_, i + 1);
    sp_ = i + 1;
    EmitLong(static_cast<int32_t>(packed));
    return true;
  }
  bool negative = false;
  if (Cur() == '-') {
    negative = true;
    text_ += '-';
    ++sp_;
  }
  int64_t v = 0;
  const char c = Cur();
  if (c == '$' || c == '%' || c == '&') {
    // Read as in expressions; the conversion after the constant is dropped.
    text_ += c;
    ++sp_;
    const size_t begin = cp_;
    ParseRadixLiteral(c == '$' ? 16 : c == '%' ? 2 : 0);
    // The literal's value sits behind its token, low word first: $12345 is read back as 0x2345 and
    // 0x0001. Resetting cp_ then removes the emitted constant, so that only EmitLong below writes
    // the value.
    v = code_[begin + 1] | (uint32_t{code_[begin + 2]} << 16);
    cp_ = begin;
  } else {
    if (!IsDigit(c) && c != '.') RaiseSyntaxError();
    uint64_t bits = 0;
    if (!ScanNumberLiteral(bits)) RaiseSyntaxError();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    d = std::trunc(d);
    // The upper limit admits unsigned 32-bit values, so 4294967295 is stored as -1. Written as a
    // negated test, it also refuses a NaN.
    if (!(d >= -2147483648.0 && d <= 4294967295.0)) RaiseSyntaxError();
    v = static_cast<int64_t>(d);
  }
  uint32_t u = static_cast<uint32_t>(v);
  // Negating in unsigned arithmetic keeps -2147483648 free of signed overflow; -2.9 was cut to 2
  // above and becomes -2.
  if (negative) u = 0u - u;
  EmitLong(static_cast<int32_t>(u));
  return true;
}

bool Checker::ParseCase() {
  if (ExpectWord("ELSE")) {
    EmitWords({kDefault, kReserved});
    return AtLineEnd();
  }
  EmitWords({kCase, kReserved});
  // kCaseTo stands directly before an upper bound and behind a lower one, and either bound may be
  // missing. "1, 5 TO 9, TO 3" gives 1, separator, 5, kCaseTo, 9, separator, kCaseTo, 3.
  for (;;) {
    if (ExpectWord("TO")) {
      EmitWord(kCaseTo);
      ParseCaseValue();
    } else {
      ParseCaseValue();
      if (ExpectWord("TO")) {
        EmitWord(kCaseTo);
        const char next = PeekAfterBlanks();
        if (next != ',' && next != '\0' && next != '\'') ParseCaseValue();
      }
    }
    if (!ExpectComma()) break;
    EmitWord(kCaseSeparator);
  }
  EmitWords({kCaseListEnd, kReserved});
  return true;
}

bool Checker::ParseNoArguments(uint16_t value) {
  // Emitting before the line-end test is harmless to a rejected line, because LookupCommandKeyword
  // restores its saved positions on false.
  EmitWord(value);
  return AtLineEnd();
}

}  // namespace zel::store
