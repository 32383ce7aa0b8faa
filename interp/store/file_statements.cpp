// The checking side of the input, record and file statements: INPUT, LINE
// INPUT, FORM INPUT, FIELD, GET #/PUT #, RECORD, SEEK/RELSEEK, the block
// transfers, FLUSH, LOCK/UNLOCK, the file-name commands, DIR/FILES,
// FILESELECT, CHDRIVE, STORE and RECALL.
#include <cstring>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

constexpr uint16_t kSelectChannel = 556, kSelectScreen = 557, kPrintString = 405, kPromptMarker = 1042;
constexpr uint16_t kInputString = 550, kInputDouble = 551, kInputInteger = 552, kLineInputItem = 996;
constexpr uint16_t kFormInputComma = 997, kFormInputAs = 998;
constexpr uint16_t kFieldChannel = 916, kFieldAt = 917, kFieldAs = 918, kStringVariable = 425;
constexpr uint16_t kRandomChannel = 1002, kRecordNumber = 919, kGetRecord = 1000, kPutRecord = 1001;
constexpr uint16_t kBsave = 592, kBload = 593;
constexpr uint16_t kKillEvent = 931, kLoadProgram = 964, kLoadFont = 614, kChain = 967, kRunAlone = 1015;
constexpr uint16_t kFiles = 653, kFileselect = 652, kFileselectTitled = 1038;
constexpr uint16_t kOpen = 555, kCloseChannel = 553, kFirstCharCode = 441;
constexpr uint16_t kDirChannel = 87;
constexpr uint16_t kStore = 929, kRecall = 930;
constexpr uint16_t kSysFlush = 0;

// Whether text starts with an assignment operator: then a keyword abbreviation
// or run-on ("ch = 1") is no file-name command with an unquoted name.
bool StartsAssignment(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i])) ++i;
  if (i >= rest.size()) return false;
  const char c = rest[i];
  const char d = i + 1 < rest.size() ? rest[i + 1] : '\0';
  if (c == '=') return true;
  if (std::strchr(":+-*/^|&", c) != nullptr && d == '=') return true;
  return (c == '+' && d == '+') || (c == '-' && d == '-');
}

}  // namespace

bool Checker::ParseFileStatement(const CommandKeyword& keyword, bool& accepted) {
  const uint16_t value = keyword.Value();
  switch (keyword.parser) {
    case Stmt::kInput: accepted = ParseInput(); return true;
    case Stmt::kLine: accepted = ParseLineInput(); return true;
    case Stmt::kField: accepted = ParseField(); return true;
    case Stmt::kGet: accepted = ParseRecordTransfer(kGetRecord); return true;
    case Stmt::kPut: accepted = ParseRecordTransfer(kPutRecord); return true;
    case Stmt::kRecord: accepted = ParseRecordStatement(); return true;
    case Stmt::kSeek: accepted = ParseSeek(value); return true;
    case Stmt::kBlockTransfer: accepted = ParseBlockTransfer(value); return true;
    case Stmt::kBsave: accepted = ParseBsave(); return true;
    case Stmt::kBload: accepted = ParseBload(); return true;
    case Stmt::kFlush: accepted = ParseFlush(); return true;
    case Stmt::kLock: accepted = ParseLockStatement(value); return true;
    case Stmt::kFileName: accepted = ParseFileNameCommand(value); return true;
    case Stmt::kKill: accepted = ParseKill(value); return true;
    case Stmt::kLoad: accepted = ParseLoad(); return true;
    case Stmt::kName: accepted = ParseNameStatement(value); return true;
    case Stmt::kRun: accepted = ParseRun(); return true;
    case Stmt::kDir: accepted = ParseDir(value); return true;
    case Stmt::kChdrive: accepted = ParseChdrive(value); return true;
    case Stmt::kStore: accepted = ParseStoreArray(); return true;
    case Stmt::kRecall: accepted = ParseRecallArray(); return true;
    default: return false;
  }
}

// "#" (supplied when missing) and the channel's integer expression.
void Checker::ParseChannelNumber() {
  ExpectCharOrSupply('#');
  ParseIntegerExpression();
}

// --- INPUT, LINE INPUT, FORM INPUT -----------------------------------------------------

// A prompt literal: 557, the text, 405; then ";" gives the prompt marker, any
// other separator nothing.
void Checker::ParseInputPrompt() {
  EmitWord(kSelectScreen);
  ParseStringLiteral();
  EmitWord(kPrintString);
  if (ExpectChar(';')) {
    EmitWord(kPromptMarker);
  } else {
    ExpectListSeparator();
  }
}

bool Checker::ParseInput() {
  if (PeekAfterBlanks() == '"') {
    ParseInputPrompt();
  } else if (!ParseChannelPart()) {
    EmitWord(kPromptMarker);
  }
  do {
    ParseReceivingItem({kInputString, kInputDouble, kInputInteger});
  } while (ExpectComma());
  return AtLineEnd();
}

// LINE INPUT: the word INPUT is supplied and kept when a quotation mark, a "#"
// or a string variable follows; otherwise the line is the graphics LINE.
bool Checker::ParseLineInput() {
  const Positions start = Save();
  MatchWordOrSupply("INPUT");
  bool isInput = PeekAfterBlanks() == '"' || PeekAfterBlanks() == '#';
  if (!isInput) {
    const Positions p = Save();
    try {
      isInput = ParseStringVariable() == 0;
    } catch (const SyntaxTrapJump&) {
      isInput = false;
    }
    Restore(p);
  }
  if (!isInput) {
    Restore(start);
    unbuiltParser_ = true;  // the graphics LINE comes with the drawing statements
    return false;
  }
  ParseChannelPart();
  if (PeekAfterBlanks() == '"') ParseInputPrompt();
  for (;;) {
    if (ParseStringVariable() != 0) RaiseSyntaxError();
    EmitWord(kLineInputItem);
    if (AtLineEnd()) return true;
    ExpectListSeparator();
  }
}

// FORM INPUT n AS a$ (or n, a$): entered from the FOR parser at the "M".
bool Checker::ParseFormInput() {
  DropBlankBeforeText();
  text_ += 'M';
  ++sp_;
  if (!IsBlank(Cur())) text_ += ' ';
  if (!ExpectWord("INPUT")) return false;
  ParseIntegerExpression();
  uint16_t token = kFormInputAs;
  if (!ExpectWord("AS")) {
    RequireComma();
    token = kFormInputComma;
  }
  if (ParseStringVariable() != 0) RaiseSyntaxError();
  EmitWord(token);
  return AtLineEnd();
}

// --- record files ----------------------------------------------------------------------

bool Checker::ParseField() {
  ParseChannelNumber();
  EmitWord(kFieldChannel);
  bool any = false;
  while (!AtLineEnd() || !any) {
    ExpectListSeparator();
    ParseIntegerExpression();
    if (ExpectWord("AS")) {
      const uint16_t name = ScanName(5);
      if (!name) RaiseSyntaxError();
      EmitWords({kStringVariable, name, 0, kFieldAs});
    } else if (ExpectWord("AT") && ExpectOpenParen()) {
      ParseAddressExpression();
      RequireCloseParen();
      EmitWord(kFieldAt);
    } else {
      RaiseSyntaxError();
    }
    any = true;
  }
  return true;
}

// GET #n[,r] and PUT #n[,r]; without "#" the graphics GET and PUT.
bool Checker::ParseRecordTransfer(uint16_t token) {
  if (PeekAfterBlanks() != '#') {
    unbuiltParser_ = true;  // the graphics GET/PUT come with the drawing statements
    return false;
  }
  ParseChannelNumber();
  EmitWord(kRandomChannel);
  if (ExpectComma()) {
    ParseIntegerExpression();
    EmitWord(kRecordNumber);
  }
  EmitWord(token);
  return AtLineEnd();
}

bool Checker::ParseRecordStatement() {
  ParseChannelNumber();
  EmitWord(kRandomChannel);
  RequireComma();
  ParseIntegerExpression();
  EmitWord(kRecordNumber);
  return AtLineEnd();
}

// SEEK #n,pos and RELSEEK #n,offset ("," or ";").
bool Checker::ParseSeek(uint16_t token) {
  ParseChannelNumber();
  EmitWord(kSelectChannel);
  if (!ExpectChar(';')) RequireComma();
  ParseIntegerExpression();
  EmitWord(token);
  return AtLineEnd();
}

// --- block transfers, FLUSH, LOCK -------------------------------------------------------

bool Checker::ParseBlockTransfer(uint16_t token) {
  ParseChannelNumber();
  EmitWord(kSelectChannel);
  RequireComma();
  ParseAddressExpression();
  RequireComma();
  ParseIntegerExpression();
  EmitWord(token);
  return AtLineEnd();
}

bool Checker::ParseBsave() {
  RequireStringExpression();
  RequireComma();
  ParseAddressExpression();
  RequireComma();
  ParseIntegerExpression();
  EmitWord(kBsave);
  return AtLineEnd();
}

bool Checker::ParseBload() {
  RequireStringExpression();
  RequireComma();
  ParseAddressExpression();
  EmitWord(kBload);
  return AtLineEnd();
}

bool Checker::ParseFlush() {
  ParseChannelNumber();
  EmitSystemFunction(kSysFlush);
  return AtLineEnd();
}

// LOCK/UNLOCK #n,offset,length: system functions 12 and 13 (the keyword values).
bool Checker::ParseLockStatement(uint16_t function) {
  ParseChannelNumber();
  RequireComma();
  ParseIntegerExpression();
  RequireComma();
  ParseIntegerExpression();
  EmitSystemFunction(function);
  return AtLineEnd();
}

// --- file-name commands -----------------------------------------------------------------

// The argument of a file-name command: a string expression, or else the rest
// of the line read as a literal (a quotation mark inserted before it). A
// keyword run into a name, or followed by an assignment operator, takes no
// unquoted name, so that such a line stays an assignment.
void Checker::ParseCommandFileName(bool runOn) {
  if (TryStringExpression()) return;
  if (runOn || StartsAssignment(std::string_view(source_).substr(sp_))) RaiseSyntaxError();
  SkipBlanksAndComments();
  InsertIntoSource(sp_, '"');
  RequireStringExpression();
}

bool Checker::ParseFileNameCommand(uint16_t token) {
  ParseCommandFileName(IsNameChar(Cur()));
  EmitWord(token);
  return AtLineEnd();
}

// KILL name, or KILL EVENT / KILLEVENT / KILL _EVENT.
bool Checker::ParseKill(uint16_t token) {
  const Positions p = Save();
  if ((ExpectWord("EVENT") || ExpectWord("_EVENT")) && AtLineEnd()) {
    EmitWord(kKillEvent);
    return true;
  }
  Restore(p);
  return ParseFileNameCommand(token);
}

// LOAD name, or LOADFONT name (LOAD directly followed by F or a longer prefix
// of FONT).
bool Checker::ParseLoad() {
  if (UpperLetter(Cur()) == 'F') {
    size_t n = 0;
    while (n < 4 && UpperLetter(At(sp_ + n)) == "FONT"[n]) ++n;
    if (IsNameChar(At(sp_ + n))) return false;
    DropBlankBeforeText();
    text_ += "FONT";
    sp_ += n;
    if (!AtEnd() && !IsBlank(Cur())) text_ += ' ';
    ParseCommandFileName(false);
    EmitWord(kLoadFont);
    return AtLineEnd();
  }
  return ParseFileNameCommand(kLoadProgram);
}

// RUN alone, or RUN name (the CHAIN of that program).
bool Checker::ParseRun() {
  const bool runOn = IsNameChar(Cur());
  if (AtLineEnd()) {
    EmitWord(kRunAlone);
    return true;
  }
  ParseCommandFileName(runOn);
  EmitWord(kChain);
  return AtLineEnd();
}

// NAME old AS new (and RENAME).
bool Checker::ParseNameStatement(uint16_t token) {
  RequireStringExpression();
  if (!ExpectWord("AS")) RaiseSyntaxError();
  RequireStringExpression();
  EmitWord(token);
  return AtLineEnd();
}

// DIR [mask] [TO name] and FILES [mask] [TO name]; FILESELECT starts as FILES.
bool Checker::ParseDir(uint16_t token) {
  if (token == kFiles && UpperLetter(Cur()) == 'E') return ParseFileselect();
  const Positions p = Save();
  if (AtLineEnd() || ExpectWord("TO")) {
    Restore(p);
    EmitWords({tok::kStringLiteral, 0});
  } else {
    ParseFileNameArgument();
  }
  if (AtLineEnd()) {
    EmitWords({kSelectScreen, token});
    return true;
  }
  // TO: the listing goes to the name, opened as channel 87 for output.
  ExpectWordOrSupply("TO");
  EmitWords({tok::kWord, 'O', tok::kWord, kDirChannel});
  ParseFileNameArgument();
  EmitWords({tok::kZero, kOpen, token, tok::kWord, kDirChannel, kCloseChannel});
  return AtLineEnd();
}

// FILESELECT [#title,] path, default, result$.
bool Checker::ParseFileselect() {
  size_t n = 1;
  while (n < 6 && UpperLetter(At(sp_ + n)) == "ELECT"[n]) ++n;
  if (IsNameChar(At(sp_ + n))) return false;
  DropBlankBeforeText();
  text_ += "ELECT";
  sp_ += n;
  if (!AtEnd() && !IsBlank(Cur())) text_ += ' ';
  uint16_t token = kFileselect;
  if (ExpectChar('#')) {
    RequireStringExpression();
    RequireComma();
    token = kFileselectTitled;
  }
  RequireStringExpression();
  RequireComma();
  RequireStringExpression();
  RequireComma();
  if (ParseStringVariable() != 0) RaiseSyntaxError();
  EmitWord(token);
  return AtLineEnd();
}

// CHDRIVE: a drive letter as a string (its first character's code) or a number.
bool Checker::ParseChdrive(uint16_t token) {
  if (TryStringExpression()) {
    EmitWord(kFirstCharCode);
  } else {
    ParseIntegerExpression();
  }
  EmitWord(token);
  return AtLineEnd();
}

// --- STORE and RECALL -------------------------------------------------------------------

bool Checker::ParseStoreArray() {
  ParseChannelNumber();
  EmitWord(kSelectChannel);
  RequireComma();
  if (!ParseWholeArray(5, 5)) RaiseSyntaxError();
  if (ExpectComma()) {
    ParseIntegerExpression();
  } else {
    EmitWord(tok::kMinusOne);
  }
  EmitWord(kStore);
  return AtLineEnd();
}

bool Checker::ParseRecallArray() {
  ParseChannelNumber();
  EmitWord(kSelectChannel);
  RequireComma();
  if (!ParseWholeArray(5, 5)) RaiseSyntaxError();
  RequireComma();
  if (ExpectComma()) text_.pop_back();  // a doubled comma is dropped
  ParseIntegerExpression();
  EmitWord(kRecall);
  RequireComma();
  ParseStoreTarget();
  return AtLineEnd();
}

}  // namespace zel::store
