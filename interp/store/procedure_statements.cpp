// The line checker's procedure statements: PROCEDURE and FUNCTION headers with
// their parameter lists, DEFFN, RETURN, GOSUB and @ calls, LOCAL, the ON
// statements, TRON, and the comment line that replaces RESUME.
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
constexpr uint16_t kEventProcedure = 932;  // pushes a procedure's code pointer
constexpr uint16_t kOnMenuPoll = 933;
constexpr uint16_t kOnMenuMessage = 934;
constexpr uint16_t kOnMenuKey = 935;
constexpr uint16_t kOnMenuButton = 936;
constexpr uint16_t kOnMenu = 937;
constexpr uint16_t kOnBreakCont = 975;
constexpr uint16_t kOnBreak = 980;
constexpr uint16_t kOnError = 981;
constexpr uint16_t kOnBreakAsk = 982;
constexpr uint16_t kOnErrorOff = 983;
constexpr uint16_t kDefFnJump = 974;
constexpr uint16_t kDefFnHeader = 972;
constexpr uint16_t kStringDefFnHeader = 973;
constexpr uint16_t kMinusOne = 605;
constexpr uint16_t kTronProcedure = 988;
constexpr uint16_t kTronChannel = 989;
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

// The word GOSUB after ON: abbreviated, or written "@" (then written GOSUB).
bool Checker::ExpectGosubWord() {
  if (ExpectChar('@')) {
    text_.pop_back();
    DropBlankBeforeText();
    text_ += " GOSUB ";
    return true;
  }
  return ExpectWordPrefix("GOSUB");
}

// The procedure of an ON or TRON statement: a name, optionally with "()".
uint16_t Checker::ScanHandlerProcedure() {
  if (uint16_t name = ScanName(kScanPlainName)) return name;
  uint16_t name = ScanName(kScanFunctionArgs);
  if (!name || !ExpectChar(')')) RaiseSyntaxError();
  return name;
}

// ON expression GOSUB p1, p2, ...; ON MENU/BREAK/ERROR in their forms.
bool Checker::ParseOnGosub() {
  Positions start = Save();
  if (ParseOnEvent()) return true;
  Restore(start);
  ParseIntegerExpression();
  if (!ExpectGosubWord()) return false;
  std::vector<uint16_t> names;
  for (;;) {
    names.push_back(ScanHandlerProcedure());
    SkipBlanksAndComments();
    if (Cur() != ',' && Cur() != ';') break;
    ExpectListSeparator();
  }
  EmitWords({kOnGosub, static_cast<uint16_t>(names.size())});
  for (uint16_t n : names) EmitWords({kOnGosubEntry, n});
  callsProcedure_ = true;
  return true;
}

// ON MENU [MESSAGE|KEY|BUTTON] GOSUB p, ON MENU, ON BREAK [GOSUB p|CONT],
// ON ERROR [GOSUB p]. MENU followed by "(" is the MENU function instead. The
// old ON ERROR GOTO/RESUME forms become the comment line of RESUME.
bool Checker::ParseOnEvent() {
  auto gosub = [&](uint16_t token) {
    if (!ExpectGosubWord()) RaiseSyntaxError();
    EmitWords({kEventProcedure, ScanHandlerProcedure(), token});
    callsProcedure_ = true;
    return true;
  };
  if (ExpectWord("MENU")) {
    if (PeekAfterBlanks() == '(') return false;
    if (AtLineEnd()) {
      EmitWord(kOnMenuPoll);
      return true;
    }
    if (ExpectWordPrefix("MESSAGE")) return gosub(kOnMenuMessage);
    if (ExpectWordPrefix("KEY")) return gosub(kOnMenuKey);
    if (ExpectWordPrefix("BUTTON")) return gosub(kOnMenuButton);
    return gosub(kOnMenu);
  }
  if (ExpectWord("BREAK")) {
    if (AtLineEnd()) {
      EmitWord(kOnBreakAsk);
      return true;
    }
    if (ExpectWord("CONT")) {
      EmitWord(kOnBreakCont);
      return true;
    }
    return gosub(kOnBreak);
  }
  if (ExpectWord("ERROR")) {
    if (AtLineEnd()) {
      EmitWord(kOnErrorOff);
      return true;
    }
    Positions p = Save();
    if (ExpectWord("GOTO") || ExpectWord("RESUME")) return ConvertOldErrorLine();
    Restore(p);
    return gosub(kOnError);
  }
  return false;
}

// DEFFN name[(parameters)] = expression: a jump over the definition, the
// header (972, or 973 for name$), the parameters, the value and its RETURN.
bool Checker::ParseDefFn() {
  EmitWords({kDefFnJump, 0});
  uint16_t token = kDefFnHeader;
  uint16_t name = 0;
  bool params = false;
  if ((name = ScanName(kScanStringFunctionArgs)) != 0) {
    params = true;
    token = kStringDefFnHeader;
  } else if ((name = ScanName(kScanStringFunction)) != 0) {
    token = kStringDefFnHeader;
  } else if ((name = ScanName(kScanFunctionArgs)) != 0) {
    params = true;
  } else {
    name = ScanName(kScanPlainName);
  }
  if (!name) return false;
  const size_t header = cp_;
  EmitWords({token, name, 0, 0});
  code_[header + 2] = params ? ParseParameterList() : 0;
  if (!ExpectAssignSign()) return false;
  if (token == kStringDefFnHeader) {
    RequireStringExpression();
    EmitWord(kReturnString);
  } else {
    ParseNumericExpression();
    EmitWord(kReturnValue);
  }
  return true;
}

// TRON #channel, TRON (the screen: -1), TRON procedure.
bool Checker::ParseTron() {
  if (ExpectChar('#')) {
    ParseIntegerExpression();
    EmitWord(kTronChannel);
    return true;
  }
  if (AtLineEnd()) {
    EmitWords({kMinusOne, kTronChannel});
    return true;
  }
  EmitWords({kEventProcedure, ScanHandlerProcedure(), kTronProcedure});
  callsProcedure_ = true;
  return true;
}

// RESUME (and the old ON ERROR GOTO/RESUME): the whole line as typed becomes
// a comment that points to TRY/CATCH, without code; also after THEN.
bool Checker::ConvertOldErrorLine() {
  size_t first = source_.find_first_not_of(" \t");
  text_ = "// OLD: USE TRY/CATCH ";
  if (first != std::string::npos) CopySource(first, source_.size());
  sp_ = source_.size();
  cp_ = 0;
  callsProcedure_ = false;
  ifThen_ = false;
  lineKind_ = 1;
  return true;
}

}  // namespace zel::store
