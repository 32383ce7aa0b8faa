// The line checker's procedure statements: PROCEDURE and FUNCTION headers with
// their parameter lists, RETURN, GOSUB and @ calls, LOCAL and ON x GOSUB.
#include <vector>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

constexpr uint16_t kProcedureHeader = 572;
constexpr uint16_t kFunctionHeader = 914;
constexpr uint16_t kStringFunctionHeader = 915;
constexpr uint16_t kValueParameter = 847;      // + type
constexpr uint16_t kVarParameter = 853;        // + type
constexpr uint16_t kArrayParameter = 1011;
constexpr uint16_t kReturnValue = 970;
constexpr uint16_t kReturnString = 971;
constexpr uint16_t kOnGosub = 1016;
constexpr uint16_t kOnGosubEntry = 1017;
// LOCAL declarations by type (# % ! & | $) and the store that gives a value.
constexpr uint16_t kLocalDeclaration[6] = {815, 792, 818, 816, 817, 819};
constexpr uint16_t kScalarStore[6] = {159, 36, 165, 161, 163, 424};

}  // namespace

// PROCEDURE name [(parameters)] / FUNCTION name[$] [(parameters)].
bool Checker::ParseHeader(uint16_t value) {
  uint16_t token = value;
  uint16_t name = 0;
  bool params = false;
  if (value == kProcedureHeader) {
    if ((name = ScanName(kScanFunctionArgs)) != 0) {
      params = true;
    } else {
      name = ScanName(kScanPlainName);
    }
  } else {
    if ((name = ScanName(kScanStringFunctionArgs)) != 0) {
      params = true;
      token = kStringFunctionHeader;
    } else if ((name = ScanName(kScanStringFunction)) != 0) {
      token = kStringFunctionHeader;
    } else if ((name = ScanName(kScanFunctionArgs)) != 0) {
      params = true;
      token = kFunctionHeader;
    } else {
      name = ScanName(kScanPlainName);
      token = kFunctionHeader;
    }
  }
  if (!name) return false;
  const size_t header = cp_;
  EmitWords({token, name, 0, 0});
  uint16_t count = params ? ParseParameterList() : 0;
  code_[header + 2] = count;
  blockHeader_ = true;
  return true;
}

// After the "(": value parameters, then after VAR reference parameters, up to
// ")". The code of the last parameter comes first, since each parameter token
// meets its own argument on top of the operand stack.
uint16_t Checker::ParseParameterList() {
  std::vector<std::vector<uint16_t>> params;
  if (ExpectChar(')')) return 0;
  bool byReference = false;
  for (;;) {
    if (ExpectWord("VAR")) byReference = true;
    std::vector<uint16_t> words;
    bool found = false;
    if (byReference) {
      for (int t = 0; t < 6 && !found; ++t) {
        Positions p = Save();
        if (uint16_t name = ScanName(6 + t)) {
          if (ExpectChar(')')) {
            words = {static_cast<uint16_t>(tok::kWholeArray + t), name, kArrayParameter, 0};
            found = true;
          } else {
            Restore(p);
          }
        }
      }
    }
    for (int t = 0; t < 6 && !found; ++t) {
      if (uint16_t name = ScanName(t)) {
        words = {static_cast<uint16_t>((byReference ? kVarParameter : kValueParameter) + t), name, 0};
        found = true;
      }
    }
    if (!found) RaiseSyntaxError();
    params.push_back(std::move(words));
    if (ExpectComma()) continue;
    if (ExpectWord("VAR")) {
      // VAR directly after a value parameter.
      byReference = true;
      continue;
    }
    RequireCloseParen();
    break;
  }
  for (auto it = params.rbegin(); it != params.rend(); ++it)
    for (uint16_t w : *it) EmitWord(w);
  return static_cast<uint16_t>(params.size());
}

bool Checker::ParseReturn() {
  if (AtLineEnd()) {
    if (ifThen_) return false;
    EmitWord(573);
    return true;
  }
  lineKind_ = 1;
  if (TryStringExpression()) {
    EmitWord(kReturnString);
  } else {
    ParseNumericExpression();
    EmitWord(kReturnValue);
  }
  return true;
}

// GOSUB name[(arguments)] / GOSUB name arguments; @ the same, a blank after
// the @ removed.
bool Checker::ParseGosub() {
  if (text_.size() >= 2 && text_.back() == ' ' && text_[text_.size() - 2] == '@') text_.pop_back();
  if (!text_.empty() && text_.back() == '@') {
    while (IsBlank(Cur())) ++sp_;
  }
  uint16_t count = 0;
  uint16_t name = ScanName(kScanFunctionArgs);
  if (name) {
    count = ParseCallArguments();
  } else {
    name = ScanName(kScanPlainName);
    if (!name) return false;
    if (!AtLineEnd()) {
      for (;;) {
        ParseCallArgument();
        ++count;
        if (!ExpectComma()) break;
      }
    }
  }
  EmitWords({tok::kProcedureCall, name, count});
  callsProcedure_ = true;
  return true;
}

bool Checker::ParseLocal() {
  for (;;) {
    bool found = false;
    for (int t = 0; t < 6 && !found; ++t) {
      if (uint16_t name = ScanName(t)) {
        EmitWords({kLocalDeclaration[t], name, 0});
        if (ExpectAssignSign()) {
          ParseValueOfType(t);
          EmitWords({kScalarStore[t], name, 0});
        }
        found = true;
      }
    }
    if (!found) return false;
    if (!ExpectComma()) return true;
  }
}

// ON expression GOSUB p1, p2, ...; the event forms are not built here.
bool Checker::ParseOnGosub() {
  Positions start = Save();
  const size_t code = cp_;
  // The event forms (ON ERROR, ON BREAK, ON MENU) are other statements.
  for (const char* w : {"ERROR", "BREAK", "MENU"}) {
    if (ExpectWord(w)) {
      Restore(start);
      unbuiltParser_ = true;
      return false;
    }
  }
  try {
    ParseIntegerExpression();
  } catch (const SyntaxTrapJump&) {
    Restore(start);
    unbuiltParser_ = true;
    return false;
  }
  if (ExpectChar('@')) {
    text_.pop_back();
    DropBlankBeforeText();
    text_ += " GOSUB ";
  } else if (!ExpectWordPrefix("GOSUB")) {
    Restore(start);
    cp_ = code;
    unbuiltParser_ = true;
    return false;
  }
  std::vector<uint16_t> names;
  for (;;) {
    uint16_t name = ScanName(kScanPlainName);
    if (!name) {
      name = ScanName(kScanFunctionArgs);
      if (!name || !ExpectChar(')')) RaiseSyntaxError();
    }
    names.push_back(name);
    SkipBlanksAndComments();
    if (Cur() != ',' && Cur() != ';') break;
    ExpectListSeparator();
  }
  EmitWords({kOnGosub, static_cast<uint16_t>(names.size())});
  for (uint16_t n : names) EmitWords({kOnGosubEntry, n});
  callsProcedure_ = true;
  return true;
}

}  // namespace zel::store
