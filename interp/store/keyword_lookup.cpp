// LookupCommandKeyword (abbreviated and run-on keywords, first match wins, its
// own recovery point), LookupFunctionKeyword (whole keywords only), and the
// dispatch to the statement parsers.
#include <cstring>
#include <string_view>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"

namespace zel::store {

namespace {
// Matches a keyword at the current source position, writes its full spelling to the normalized
// text and runs the parser for what follows. Statements go from LookupCommandKeyword through
// RunStatementParser, functions straight to ParseArgumentClass. Both lookups save the positions
// first and restore them when the keyword does not fit, so the caller can try another reading.
constexpr uint16_t kReturnValue = 573;
constexpr uint16_t kEndValue = 238;
}  // namespace

// Returns 0 for an accepted statement, 1 when there is nothing to look up, and -1 when no keyword
// matches or its parser rejects the text.
int Checker::LookupCommandKeyword() {
  Positions start = Save();
  statementStart_ = sp_;
  lineKind_ = 1;
  apostropheIsText_ = false;
  char c = Cur();
  // Masking out bit 5 makes the NUL at the end and a blank (0x20) both zero.
  if ((static_cast<unsigned char>(c) & 0xDF) == 0) return 1;
  size_t matched = 0;
  const CommandKeyword* found = FindCommandKeyword(std::string_view(source_).substr(sp_), matched);
  const bool first = !lookupDone_;
  // Set even when nothing was found, so a failed first lookup leaves no later one to count as the
  // first.
  lookupDone_ = true;
  if (!found) return -1;
  if (first) {
    firstKeyword_ = found;
    firstKeywordEnd_ = sp_ + matched;
    const size_t length = std::strlen(found->word);
    // Must be worked out before sp_ moves. "FORi" matches all three letters of FOR but runs on
    // into a name, so it does not count as whole.
    firstKeywordWhole_ = matched == length && !(IsLetterOrDigit(found->word[length - 1]) && IsNameChar(At(sp_ + matched)));
  }

  sp_ += matched;
  text_ += found->word;
  if (!AtEnd() && !IsBlank(Cur())) text_ += ' ';
  const uint16_t w = found->tokenWord;
  const uint16_t value = found->Value();
  bool accepted = false;
  if (!(ifThen_ && (w & kMiddle) && value != kReturnValue && value != kEndValue)) {
    // From 1, an opening keyword gives 2, a closing one 3 and one that does both 4. This comes
    // before the parser runs, because ParseIf and ParseEnd may overwrite it.
    if (w & kOpens) lineKind_ = static_cast<uint8_t>(lineKind_ + 1);
    if (w & kCloses) lineKind_ = static_cast<uint8_t>(lineKind_ + 2);
    bool unbuilt = false;
    try {
      accepted = RunStatementParser(*found);
      unbuilt = !accepted && unbuiltParser_;
    } catch (const SyntaxTrapJump&) {
      RaiseFurthest();
    }
    unbuiltParser_ = false;
    if (first) firstKeywordUnbuilt_ = unbuilt;
  }
  if (accepted) return 0;
  // The firstKeyword_ fields are not cleared here, so they still describe a keyword whose
  // statement was rejected.
  Restore(start);
  lineKind_ = 1;
  return -1;
}

int Checker::LookupFunctionKeyword() {
  Positions start = Save();
  const FunctionKeyword* k = FindFunctionKeyword(std::string_view(source_).substr(sp_));
  if (!k) return -1;
  sp_ += std::strlen(k->word);
  text_ += k->word;
  // Parsers of such classes start behind the "(" and read only the closing one, so without it the
  // word is given back.
  if (ClassParenFlag(k->argClass) == kParenTaken && !ExpectOpenParen()) {
    Restore(start);
    return -1;
  }
  if (!ParseArgumentClass(k->argClass, k->value)) {
    // FN or @ before a string function's name: the operand is a string comparison.
    Restore(start);
    ParseStringComparison();
  }
  return 0;
}

// Parsers of the statement families not built yet report failure, so that the
// line's other forms are tried (a line "i = 1" stays an assignment even though
// "i" abbreviates IF).
bool Checker::RunStatementParser(const CommandKeyword& keyword) {
  const uint16_t value = keyword.Value();
  switch (keyword.parser) {
    case Stmt::kOperator:
      return ParseOperatorStatement(value);
    case Stmt::kClr:
      return ParseClr();
    case Stmt::kSwap:
      return ParseSwap();
    case Stmt::kLsetRset:
      return ParseLsetRset(value);
    case Stmt::kMidStatement:
      return ParseMidStatement(value);
    case Stmt::kPoke:
      return ParsePoke(value);
    case Stmt::kMemoryWrite:
      return ParseMemoryWrite(value, std::strcmp(keyword.word, "{") == 0);
    case Stmt::kMemoryBlock:
      return ParseMemoryBlock(value);
    case Stmt::kMemoryFill:
      return ParseMemoryFill(value);
    case Stmt::kRegister:
      return ParseRegisterAssignment(value);
    case Stmt::kVoid:
      return ParseVoid(value);
    case Stmt::kDefType:
      return ParseDefTypeLetters(value);
    case Stmt::kDo:
      return ParseDo();
    case Stmt::kPrint:
      return ParsePrint(value);
    case Stmt::kWrite:
      return ParseWrite();
    case Stmt::kOpen:
      return ParseOpen();
    case Stmt::kClose:
      return ParseClose();
    case Stmt::kQuit:
      return ParseQuit(value);
    default: {
      bool accepted = false;
      if (ParseFlowStatement(keyword, accepted)) return accepted;
      if (ParseDataStatement(keyword, accepted)) return accepted;
      if (ParseArrayStatement(keyword, accepted)) return accepted;
      if (ParseTextStatement(keyword, accepted)) return accepted;
      if (ParseFileStatement(keyword, accepted)) return accepted;
      if (ParseSystemStatement(keyword, accepted)) return accepted;
      if (ParseMachineStatement(keyword, accepted)) return accepted;
      if (ParseRecordTypeStatement(keyword, accepted)) return accepted;
      // Tells a keyword no family claimed from a statement that was parsed and rejected;
      // LookupCommandKeyword reads the flag and clears it.
      unbuiltParser_ = true;
      return false;
    }
  }
}

}  // namespace zel::store
