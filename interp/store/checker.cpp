// The line checker's core: buffers and positions, the lexical primitives,
// CheckLine with its four forms, and the entry the editor calls.
#include "interp/store/checker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "interp/engine/number_text.h"
#include "interp/interp.h"
#include "interp/store/char_class.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// The IF parser's jump to the statement after THEN.
struct ThenReentry {};

}  // namespace

Checker::Checker(Interp& z, CheckerOptions options) : z_(z), options_(std::move(options)) {}

// --- buffers and positions ---------------------------------------------------

void Checker::Reset(const std::string& source) {
  source_ = source;
  sp_ = 0;
  text_.clear();
  cp_ = 0;
  furthest_ = 0;
  insertions_.clear();
  lineKind_ = 1;
  callsProcedure_ = false;
  blockHeader_ = false;
  nameTextShift_ = 0;
  apostropheIsText_ = false;
  ifThen_ = false;
  statementStart_ = 0;
  placeholders_.clear();
  namePositions_.clear();
  // Works on a copy of the interpreter's default types, so letters changed during the check reach
  // the interpreter only when CheckLine writes them back.
  for (unsigned i = 0; i < 26; ++i) defaultTypes_[i] = z_.names.DefaultType(static_cast<char>('A' + i));
  firstKeyword_ = nullptr;
  firstKeywordEnd_ = 0;
  firstKeywordUnbuilt_ = false;
  firstKeywordWhole_ = false;
  lookupDone_ = false;
  unbuiltParser_ = false;
  operandsTried_ = 0;
}

// The text is copied whole because later steps also alter its last character, not just append.
// Code words are not copied: rewinding the count is enough as long as nothing rewrites words below
// the saved position. Source insertions, placeholders, the furthest position and the operand count
// are not part of a snapshot.
Checker::Positions Checker::Save() const { return {sp_, cp_, text_, callsProcedure_, defaultTypes_}; }

void Checker::Restore(const Positions& p) {
  sp_ = p.source;
  cp_ = p.code;
  text_ = p.text;
  callsProcedure_ = p.callsProcedure;
  defaultTypes_ = p.defaultTypes;
}

void Checker::RaiseSyntaxError() { throw SyntaxTrapJump{}; }

// Raises the high-water mark and throws nothing, unlike RaiseSyntaxError.
void Checker::RaiseFurthest() { furthest_ = std::max(furthest_, sp_); }

size_t Checker::FurthestPosition() const {
  size_t p = furthest_;
  // Undo the characters rewrites inserted, the latest first.
  for (auto it = insertions_.rbegin(); it != insertions_.rend(); ++it) {
    // Each index refers to the source as it stood at that insertion, hence the reverse order. With
    // insertions at 4 and then 7, a furthest position of 9 becomes 8 and then 7.
    if (*it < p) --p;
  }
  return p;
}

void Checker::EmitWord(uint16_t w) {
  // The last word stays free for the end word.
  if (cp_ + 1 >= kCodeBufferWords) RaiseSyntaxError();
  code_[cp_++] = w;
}

void Checker::EmitWords(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) EmitWord(w);
}

void Checker::EmitDouble(uint64_t bits) {
  EmitWord(tok::kDouble);
  for (int i = 0; i < 4; ++i) EmitWord(static_cast<uint16_t>(bits >> (16 * i)));
}

void Checker::EmitLong(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  // Low word first: -2 is emitted as FFFEh, FFFFh after the token.
  EmitWords({tok::kLong, static_cast<uint16_t>(u), static_cast<uint16_t>(u >> 16)});
}

void Checker::EmitSystemFunction(uint16_t n) { EmitWords({tok::kLong, n, 0, tok::kSystemFunction}); }

void Checker::InsertIntoSource(size_t at, char c) {
  source_.insert(source_.begin() + static_cast<std::ptrdiff_t>(at), c);
  insertions_.push_back(at);
}

void Checker::CopySource(size_t from, size_t to) {
  for (size_t i = from; i < to && i < source_.size(); ++i) text_ += source_[i] == '\t' ? ' ' : source_[i];
}

void Checker::CountOperand() {
  // Restore does not rewind this count, so abandoned alternatives use up the budget too; Reset
  // clears it for the next line.
  if (++operandsTried_ > kOperandBudget) RaiseSyntaxError();
}

void Checker::DropBlankBeforeText() {
  if (!text_.empty() && text_.back() == ' ') text_.pop_back();
}

// --- lexical primitives --------------------------------------------------------

void Checker::SkipBlanksAndComments() {
  for (;;) {
    char c = Cur();
    if (IsBlank(c)) {
      text_ += ' ';
      ++sp_;
    } else if (c == '/' && At(sp_ + 1) == '/') {
      CopySource(sp_, source_.size());
      sp_ = source_.size();
      return;
    } else if (c == '/' && At(sp_ + 1) == '*') {
      // The closing pair may share the opening star: "/*/" is complete.
      size_t close = source_.find("*/", sp_ + 1);
      // An unclosed comment runs to the end of the line. After a closed one the loop goes on,
      // since more blanks or comments may follow.
      size_t end = close == std::string::npos ? source_.size() : close + 2;
      CopySource(sp_, end);
      sp_ = end;
    } else if (c == '\'' && !apostropheIsText_) {
      CopySource(sp_, source_.size());
      sp_ = source_.size();
      return;
    } else {
      return;
    }
  }
}

char Checker::PeekAfterBlanks() {
  // Skipping also copies blanks and comments into text_, so a mere look ahead has to put
  // everything back.
  Positions p = Save();
  SkipBlanksAndComments();
  char c = Cur();
  Restore(p);
  return c;
}

bool Checker::ExpectChar(char c) {
  SkipBlanksAndComments();
  // On failure the blanks stay consumed in both source and text, so trying another character next
  // does not copy them twice. The end test keeps the '\0' that Cur gives past the end from
  // counting as a character.
  if (AtEnd() || Cur() != c) return false;
  text_ += c;
  ++sp_;
  return true;
}

void Checker::RequireChar(char c) {
  if (!ExpectChar(c)) RaiseSyntaxError();
}

void Checker::ExpectCharOrSupply(char c) {
  if (ExpectChar(c)) return;
  DropBlankBeforeText();
  char before = text_.empty() ? '\0' : text_.back();
  // A supplied character gets a blank before it, except '=' and ',' or directly after a separator:
  // "x" becomes "x (" but "x=".
  if (c != '=' && c != ',' && before != ',' && before != ';') text_ += ' ';
  text_ += c;
}

void Checker::ExpectListSeparator() {
  SkipBlanksAndComments();
  // A comma, a semicolon or nothing at all ends up as one comma, which replaces a blank already
  // copied: "1 ;2" and "1 2" both give "1,2".
  if (Cur() == ',' || Cur() == ';') ++sp_;
  if (!text_.empty() && text_.back() == ' ') {
    text_.back() = ',';
  } else {
    text_ += ',';
  }
}

bool Checker::ExpectWord(const char* w) {
  SkipBlanksAndComments();
  size_t n = std::strlen(w);
  for (size_t i = 0; i < n; ++i) {
    if (UpperLetter(At(sp_ + i)) != UpperLetter(w[i])) return false;
  }
  // A word ending in a letter or digit must not run into another one, so "TO" is refused at the
  // start of "TOTAL". The text then receives the spelling of w, whatever case was typed.
  if (IsLetterOrDigit(w[n - 1]) && IsLetterOrDigit(At(sp_ + n))) return false;
  text_ += w;
  sp_ += n;
  return true;
}

void Checker::ExpectWordOrSupply(const char* w) {
  if (ExpectWord(w)) return;
  text_ += w;
  text_ += ' ';
}

void Checker::MatchWordOrSupply(const char* w) {
  SkipBlanksAndComments();
  size_t n = std::strlen(w);
  bool match = true;
  // Unlike ExpectWord, this accepts a word that runs into what follows and separates it with
  // blanks: "1TO5" becomes "1 TO 5" for the word "TO".
  for (size_t i = 0; i < n && match; ++i) match = UpperLetter(At(sp_ + i)) == UpperLetter(w[i]);
  if (!match) {
    ExpectWordOrSupply(w);
    return;
  }
  if (!text_.empty() && text_.back() != ' ') text_ += ' ';
  text_ += w;
  sp_ += n;
  if (!AtEnd() && !IsBlank(Cur())) text_ += ' ';
}

bool Checker::ExpectWordPrefix(const char* w) {
  SkipBlanksAndComments();
  // One matching letter is enough, and the text gets the full word: "TH x" with "THEN" gives "THEN
  // x". Only the source side is folded, so w must be in upper case.
  if (AtEnd() || UpperLetter(Cur()) != w[0]) return false;
  ++sp_;
  for (size_t i = 1; w[i] != '\0' && !AtEnd() && UpperLetter(Cur()) == w[i]; ++i) ++sp_;
  text_ += w;
  if (!AtEnd() && !IsBlank(Cur())) text_ += ' ';
  return true;
}

bool Checker::ScanNumberLiteral(uint64_t& bits) {
  SkipBlanksAndComments();
  engine::DecimalNumber n = engine::ParseDecimalNumber(std::string_view(source_).substr(sp_));
  if (n.length == 0) return false;
  // The number keeps its typed spelling in the text; only the bits come from the parser.
  CopySource(sp_, sp_ + n.length);
  sp_ += n.length;
  bits = n.bits;
  return true;
}

bool Checker::AtLineEnd() {
  SkipBlanksAndComments();
  return AtEnd();
}

// --- CheckLine and its forms ------------------------------------------------------

void Checker::EnterThenStatement() { throw ThenReentry{}; }

bool Checker::TryForm(bool (Checker::*form)()) {
  Positions p = Save();
  try {
    if ((this->*form)()) return true;
  } catch (const SyntaxTrapJump&) {
    // Must come before Restore, which moves sp_ back. A form that merely returns false does not
    // raise the mark.
    RaiseFurthest();
  }
  Restore(p);
  return false;
}

bool Checker::RunForms(const Positions& start) {
  if (LookupCommandKeyword() >= 0) return true;
  Restore(start);
  // A keyword written in full whose parser is not built yet is taken as that
  // statement unless the line is an assignment ("end = 5").
  if (options_.acceptUnbuiltStatements && firstKeywordUnbuilt_ && firstKeywordWhole_)
    return TryForm(&Checker::AssignmentForm);
  if (TryForm(&Checker::ProcedureCallForm)) return true;
  if (TryForm(&Checker::AssignmentForm)) return true;
  if (TryForm(&Checker::LabelForm)) return true;
  if (ifThen_) {
    // The statement after THEN failed: the whole line fails.
    ifThen_ = false;
    // With the position back at 0, CheckLine finds the line unread and raises the error, unless it
    // may keep the line as text.
    sp_ = 0;
    text_.clear();
    cp_ = 0;
  }
  return false;
}

void Checker::CheckLine(const std::string& source, CheckResult& result) {
  Reset(source);
  while (sp_ < source_.size() && IsBlank(source_[sp_])) ++sp_;
  // Leading blanks are stepped over rather than erased, which keeps positions valid as indices
  // into the given line. A line of blanks shrinks to nothing, so sp_ is clamped afterwards.
  size_t last = source_.find_last_not_of(" \t");
  source_.resize(last == std::string::npos ? 0 : last + 1);
  sp_ = std::min(sp_, source_.size());
  SkipBlanksAndComments();

  Positions start = Save();
  bool accepted = false;
  for (;;) {
    try {
      accepted = RunForms(start);
      break;
    } catch (const ThenReentry&) {
      // Checked again from just after THEN, in IF-THEN mode.
      ifThen_ = true;
      // The new start lies after THEN, so later rewinds keep the code and text of the IF part.
      start = Save();
    }
  }

  if (!accepted && options_.acceptUnbuiltStatements && firstKeywordUnbuilt_) {
    AcceptAsText();
  } else {
    SkipBlanksAndComments();
    // Unread text decides here, not accepted: an empty or comment-only line matches no form yet
    // passes, while an accepted form with something left behind it fails.
    if (!AtEnd()) {
      RaiseFurthest();
      RaiseSyntaxError();
    }
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    if (ifThen_) {
      // The statement after THEN closes its own IF, so the line counts as plain and opens no
      // block.
      EmitWord(tok::kEndIf);
      lineKind_ = 1;
    }
  }
  code_[cp_] = tok::kEnd;

  ResolveNames();
  if (options_.optimiseLine) options_.optimiseLine(std::span<uint16_t>(code_.data(), cp_ + 1));
  size_t end = ResolveTokenHandlers();
  // Written back only after the passes, so an error thrown by any of them leaves the interpreter's
  // default types unchanged. The result is likewise filled last.
  for (unsigned i = 0; i < 26; ++i) z_.names.SetDefaultType(static_cast<char>('A' + i), defaultTypes_[i]);

  result = CheckResult{};
  result.text = text_;
  result.code.assign(code_.begin(), code_.begin() + static_cast<std::ptrdiff_t>(end - 1));
  result.names = namePositions_;
  result.kind = lineKind_;
  result.blockHeader = blockHeader_;
  result.callsProcedure = callsProcedure_;
}

void Checker::AcceptAsText() {
  text_ = firstKeyword_->word;
  if (firstKeywordEnd_ < source_.size() && !IsBlank(source_[firstKeywordEnd_])) text_ += ' ';
  CopySource(firstKeywordEnd_, source_.size());
  // Discards the code and placeholders left by the failed attempts, so the passes see just the end
  // word.
  cp_ = 0;
  placeholders_.clear();
  callsProcedure_ = false;
  blockHeader_ = false;
  ifThen_ = false;
  uint16_t w = firstKeyword_->tokenWord;
  // Gives 1 for a plain line, 2 for one that opens a block, 3 for one that closes a block and 4
  // for both.
  lineKind_ = static_cast<uint8_t>(1 + ((w & kOpens) ? 1 : 0) + ((w & kCloses) ? 2 : 0));
}

bool Checker::ProcedureCallForm() {
  // A statement keyword written in full whose parser refused the line does
  // not name a procedure: "NEXT" alone and "PRINT (" stay syntax errors.
  size_t matched = 0;
  if (const CommandKeyword* k = FindCommandKeyword(std::string_view(source_).substr(sp_), matched)) {
    const size_t length = std::strlen(k->word);
    if (matched == length && IsLetter(k->word[0]) && !IsNameChar(At(sp_ + matched))) return false;
  }
  uint16_t count = 0;
  uint16_t name = ScanName(kScanFunctionArgs);
  if (name) {
    count = ParseCallArguments();
  } else if (!(name = ScanName(kScanPlainName))) {
    return false;
  }
  // Without this test "a = 5" would be taken as a call of a; returning false lets TryForm rewind
  // and the assignment form have its turn.
  if (!AtLineEnd()) return false;
  // The arguments' code is already emitted, so the call token, name and count follow it.
  EmitWords({tok::kProcedureCall, name, count});
  callsProcedure_ = true;
  return true;
}

bool Checker::AssignmentForm() {
  for (;;) {
    if (!AssignmentItem()) return false;
    // A comma commits to another item: "a=1, b=2" is read in two rounds, and a trailing comma
    // makes the form fail.
    if (!ExpectComma()) return true;
  }
}

bool Checker::LabelForm() {
  uint16_t name = ScanName(13);
  if (!name) return false;
  // Text after the label is not checked here; CheckLine rejects whatever remains.
  EmitWords({tok::kLabel, name});
  return true;
}

void CheckSourceLine(Interp& z, const std::string& source, CheckResult& result, size_t& furthest,
                     const CheckerOptions& options) {
  Checker checker(z, options);
  try {
    checker.CheckLine(source, result);
  } catch (const SyntaxTrapJump&) {
    // Copied out before rethrowing, because the checker and its position are gone once the
    // exception leaves this function.
    furthest = checker.FurthestPosition();
    throw;
  }
  furthest = checker.FurthestPosition();
}

}  // namespace zel::store
