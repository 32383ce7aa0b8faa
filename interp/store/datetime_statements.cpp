// The checking side of the system statements that run programs and set the
// clock: SHELL, EXEC, DATE$ =, TIME$ =, SETTIME, and CLEAR without arguments.
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

constexpr uint16_t kShell = 655, kExec = 1019, kSetDate = 810, kSetTime = 811, kClearVariables = 950;

}  // namespace

bool Checker::ParseSystemStatement(const CommandKeyword& keyword, bool& accepted) {
  const uint16_t value = keyword.Value();
  switch (keyword.parser) {
    case Stmt::kShell: accepted = ParseShell(); return true;
    case Stmt::kExec: accepted = ParseExecStatement(); return true;
    case Stmt::kDateTime: accepted = ParseClockAssignment(value); return true;
    case Stmt::kSettime: accepted = ParseSettime(); return true;
    case Stmt::kClear:
      // CLEAR with an argument is the window statement CLEARW.
      if (!AtLineEnd()) {
        unbuiltParser_ = true;
        accepted = false;
        return true;
      }
      EmitWord(kClearVariables);
      accepted = true;
      return true;
    default: return false;
  }
}

// SHELL command: the argument as for the file-name commands; the result dropped.
bool Checker::ParseShell() {
  ParseCommandFileName(IsNameChar(Cur()));
  EmitWords({kShell, tok::kDrop});
  return AtLineEnd();
}

// EXEC program, tail: the EXEC function's code, its result dropped. The
// parentheses of the function may be written.
bool Checker::ParseExecStatement() {
  const bool paren = ExpectOpenParen();
  RequireStringExpression();
  ExpectListSeparator();
  RequireStringExpression();
  EmitWords({kExec, tok::kToNumber});
  if (paren) RequireCloseParen();
  EmitWord(tok::kDrop);
  return AtLineEnd();
}

// DATE$ = text and TIME$ = text (":=" or "=").
bool Checker::ParseClockAssignment(uint16_t token) {
  ExpectChar(':');
  RequireChar('=');
  ParseCommandFileName(false);
  EmitWord(token);
  return AtLineEnd();
}

// SETTIME time, date: either may be left out; alone it makes no code.
bool Checker::ParseSettime() {
  if (AtLineEnd()) return true;
  if (PeekAfterBlanks() != ',') {
    RequireStringExpression();
    EmitWord(kSetTime);
  }
  if (ExpectComma()) {
    if (AtLineEnd()) return true;
    RequireStringExpression();
    EmitWord(kSetDate);
  }
  return AtLineEnd();
}

}  // namespace zel::store
