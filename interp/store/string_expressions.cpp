// String expressions: the string functions, user string functions, literals,
// string variables and elements, record string elements, joined by "+"; a soft
// form that gives way to a numeric expression and a required form.
#include <utility>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// Argument shapes that ParseStringFunction switches on. Tokens in the notes are emitted after the
// code of the arguments they work on.
enum class StrArgs : uint8_t {
  kRepeatedInt,  // Int tok {, Int tok 435} )
  kInt,          // Int ) tok
  kNum,          // Num ) tok
  kStr,          // Str ) tok
  kStrSystem,    // Str ) sys(tok)
  kStringOf,     // Int , Str ) 606 | Int , Int ) 473
  kRadix,        // Int ) tok | Int , Int ) tok2
  kStrOfNumber,  // Num ) 469 | Num , Int ) 470 | Num , Int , Int ) 471
  kLeftRight,    // Str ) tok | Str , Int ) tok2
  kMid,          // Str , Int [, Int | -1] ) 485
  kCharAt,       // Addr } (no parenthesis) 486
  kPeek,         // Addr , Int ) 488
  kInput,        // Int ) 560 | Int , # Int ) 561
  kXlate,        // Str , t%() ) 595
  kNone,         // no parenthesis, tok
  kNoneSystem,   // no parenthesis, sys(tok)
  kMinMax,       // only with a string first argument: Str {opt-, Str tok} )
};

// token2 is read for the shapes kStringOf, kRadix, kLeftRight and kInput, which have a second
// form; kStrOfNumber counts up from token instead.
struct StringFunction {
  const char* word;
  StrArgs args;
  uint16_t token;
  uint16_t token2 = 0;
};

// In the order they are tried.
constexpr StringFunction kStringFunctions[] = {
    {"CHR$", StrArgs::kRepeatedInt, 406},
    {"ERR$", StrArgs::kInt, 979},
    {"MKI$", StrArgs::kRepeatedInt, 408},
    {"MKL$", StrArgs::kRepeatedInt, 410},
    {"MKDMBF$", StrArgs::kNum, 1049},
    {"MKSMBF$", StrArgs::kNum, 1048},
    {"MKD$", StrArgs::kNum, 440},
    {"MKS$", StrArgs::kNum, 439},
    {"SPACE$", StrArgs::kInt, 472},
    {"STRING$", StrArgs::kStringOf, 606, 473},
    {"HEX$", StrArgs::kRadix, 412, 414},
    {"OCT$", StrArgs::kRadix, 416, 418},
    {"BIN$", StrArgs::kRadix, 420, 422},
    {"DEC$", StrArgs::kRadix, 456, 458},
    {"STR$", StrArgs::kStrOfNumber, 469},
    {"LEFT$", StrArgs::kLeftRight, 446, 447},
    {"RIGHT$", StrArgs::kLeftRight, 448, 449},
    {"MID$", StrArgs::kMid, 485},
    {"TRIM$", StrArgs::kStr, 1003},
    {"ZTRIM$", StrArgs::kStrSystem, 14},
    {"UCASE$", StrArgs::kStr, 479},
    {"LCASE$", StrArgs::kStr, 480},
    {"UPPER$", StrArgs::kStr, 481},
    {"LOWER$", StrArgs::kStr, 482},
    {"CHAR{", StrArgs::kCharAt, 486},
    {"PEEK$", StrArgs::kPeek, 488},
    {"INPUT$", StrArgs::kInput, 560, 561},
    {"MIRROR$", StrArgs::kStr, 594},
    {"XLATE$", StrArgs::kXlate, 595},
    {"INKEY$", StrArgs::kNone, 608},
    {"DATE$", StrArgs::kNone, 808},
    {"TIME$", StrArgs::kNone, 809},
    {"TRACE$", StrArgs::kNone, 991},
    {"_Name$", StrArgs::kNoneSystem, 15},
    {"DIR$", StrArgs::kInt, 948},
    {"MIN", StrArgs::kMinMax, 1044},
    {"MAX", StrArgs::kMinMax, 1043},
};

// "CHAR{" carries its opening brace in the table word, so asking for "(" as well would reject it.
constexpr bool TakesParenthesis(StrArgs a) {
  return a != StrArgs::kCharAt && a != StrArgs::kNone && a != StrArgs::kNoneSystem;
}

constexpr uint16_t kStringVariable = 425;
constexpr uint16_t kStringElement1 = 428;
constexpr uint16_t kStringElementN = 432;
constexpr uint16_t kRecordString = 636;
constexpr uint16_t kStringElementAt = 644;
constexpr uint16_t kAsc = 441;
constexpr uint16_t kChr = 406;
constexpr uint16_t kPred = 79;
constexpr uint16_t kSucc = 80;

}  // namespace

// Turns a syntax error raised deep inside an argument into a plain false as well. Both failures go
// through Restore, since the jump can leave the line half read with code already emitted.
bool Checker::TryStringExpression() {
  Positions p = Save();
  try {
    if (ParseStringExpression() == 0) return true;
  } catch (const SyntaxTrapJump&) {
  }
  Restore(p);
  return false;
}

// Soft: 1 (everything restored) when there is no string expression or when one
// is followed by a comparison character, so that the caller can read a number.
int Checker::ParseStringExpression() {
  Positions start = Save();
  if (ParseStringPrimary() != 0) {
    Restore(start);
    return 1;
  }
  // Joins left to right: a$+b$+c$ gives a, b, concatenate, c, concatenate. A "+" without a string
  // after it withdraws the whole expression, not just the last operand.
  while (ExpectChar('+')) {
    if (ParseStringPrimary() != 0) {
      Restore(start);
      return 1;
    }
    EmitWord(tok::kConcatenate);
  }
  // In a$ = b$ the string is one side of a comparison that yields a number, so its code is dropped
  // and the caller reads the text again from the start.
  char next = PeekAfterBlanks();
  if (next == '=' || next == '!' || next == '<' || next == '>') {
    Restore(start);
    return 1;
  }
  return 0;
}

// For places where nothing but a string can stand: a bad operand raises an error instead of
// returning 1, and a comparison character afterwards is left to the caller.
void Checker::RequireStringExpression() {
  if (ParseStringPrimary() != 0) RaiseSyntaxError();
  while (ExpectChar('+')) {
    if (ParseStringPrimary() != 0) RaiseSyntaxError();
    EmitWord(tok::kConcatenate);
  }
}

// Returns 0 with the operand's code emitted, or 1 with the position back at the first character
// after the blanks; the caller decides between giving way and raising.
int Checker::ParseStringPrimary() {
  CountOperand();
  SkipBlanksAndComments();
  Positions start = Save();
  if (ParseStringFunction() || ParseUserStringFunction() || ParseStringLiteral() || ParseStringVariable() == 0)
    return 0;
  if (uint16_t record = ScanName(17)) {
    if (uint16_t e = ScanName(16)) {
      EmitWords({kRecordString, record, e});
      return 0;
    }
    Restore(start);
  }
  // A string element of a record at an address.
  if (ExpectChar('{')) {
    ParseAddressExpression();
    RequireChar('}');
    if (ExpectChar('.')) {
      if (uint16_t e = ScanName(16)) {
        EmitWords({kStringElementAt, e});
        return 0;
      }
    }
    Restore(start);
  }
  // PRED and SUCC of a string: the character before or after its first one.
  for (auto [word, token] : {std::pair{"PRED", kPred}, std::pair{"SUCC", kSucc}}) {
    // SUCC("A") emits the string, then 441, 80 and 406: 65, then 66, then "B". If the argument is
    // not a string the word is given back, so a numeric reading remains possible.
    if (ExpectWord(word) && ExpectOpenParen() && ParseStringExpression() == 0) {
      RequireCloseParen();
      EmitWords({kAsc, token, kChr});
      return 0;
    }
    Restore(start);
  }
  return 1;
}

// Returns 0 when a variable was read, 1 when not. The plain form has a zero word after the name;
// for tokens with a local twin the structure pass writes the slot there.
int Checker::ParseStringVariable() {
  if (uint16_t name = ScanName(5)) {
    EmitWords({kStringVariable, name, 0});
    return 0;
  }
  if (uint16_t name = ScanName(11)) {
    // The index list is parsed before the element token is emitted. One index has its own token;
    // a$(1,2) ends in 432, the name and the count 2.
    unsigned n = ParseIndexList();
    if (n == 1) {
      EmitWords({kStringElement1, name});
    } else {
      EmitWords({kStringElementN, name, static_cast<uint16_t>(n)});
    }
    return 0;
  }
  return 1;
}

// Tries the rows in order. Once a word and its parenthesis have matched there is no way back to
// another row, except for kMinMax.
bool Checker::ParseStringFunction() {
  for (const StringFunction& f : kStringFunctions) {
    Positions p = Save();
    if (!ExpectWord(f.word) || (TakesParenthesis(f.args) && !ExpectOpenParen())) {
      Restore(p);
      continue;
    }
    const uint16_t t = f.token;
    // ")" gives the one-argument form; ", n" (or ", #n" for a channel) the second.
    auto OptionalInteger = [&](bool channel) {
      if (ExpectChar(')')) {
        EmitWord(t);
        return;
      }
      ExpectListSeparator();
      if (channel) ExpectCharOrSupply('#');
      ParseIntegerExpression();
      RequireCloseParen();
      EmitWord(f.token2);
    };
    switch (f.args) {
      // CHR$(65,66) gives 65, 406, 66, 406, concatenate: later characters are joined to the string
      // built so far.
      case StrArgs::kRepeatedInt:
        ParseIntegerExpression();
        EmitWord(t);
        while (!ExpectChar(')')) {
          ExpectListSeparator();
          ParseIntegerExpression();
          EmitWords({t, tok::kConcatenate});
        }
        break;
      case StrArgs::kInt:
        ParseIntegerExpression();
        RequireCloseParen();
        EmitWord(t);
        break;
      case StrArgs::kNum:
        ParseNumericExpression();
        RequireCloseParen();
        EmitWord(t);
        break;
      case StrArgs::kStr:
        RequireStringExpression();
        RequireCloseParen();
        EmitWord(t);
        break;
      case StrArgs::kStrSystem:
        RequireStringExpression();
        RequireCloseParen();
        EmitSystemFunction(t);
        break;
      case StrArgs::kStringOf:
        ParseIntegerExpression();
        ExpectListSeparator();
        // The soft form is needed because the second argument may be a number: STRING$(3,"ab")
        // ends in 606, while STRING$(3,65) undoes the string attempt and ends in 473.
        if (ParseStringExpression() == 0) {
          RequireCloseParen();
          EmitWord(t);
        } else {
          ParseIntegerExpression();
          RequireCloseParen();
          EmitWord(f.token2);
        }
        break;
      case StrArgs::kRadix:
        ParseIntegerExpression();
        OptionalInteger(false);
        break;
      case StrArgs::kStrOfNumber: {
        ParseNumericExpression();
        // The token number tells the argument count: STR$(x) gives 469, STR$(x,8) 470 and
        // STR$(x,8,2) 471.
        uint16_t form = t;
        for (int extra = 0; extra < 2 && !ExpectChar(')'); ++extra) {
          ExpectListSeparator();
          ParseIntegerExpression();
          ++form;
          // After the second extra argument the loop stops on its counter without testing for ")",
          // so it has to be taken here.
          if (extra == 1) RequireCloseParen();
        }
        EmitWord(form);
        break;
      }
      case StrArgs::kLeftRight:
        RequireStringExpression();
        OptionalInteger(false);
        break;
      case StrArgs::kMid:
        RequireStringExpression();
        ExpectListSeparator();
        ParseIntegerExpression();
        if (ExpectComma()) {
          ParseIntegerExpression();
        } else {
          // Token 485 gets three arguments in either form; MID$(a$,3) has -1 as its third.
          EmitWord(tok::kMinusOne);
        }
        RequireCloseParen();
        EmitWord(t);
        break;
      case StrArgs::kCharAt:
        ParseAddressExpression();
        ExpectCharOrSupply('}');
        EmitWord(t);
        break;
      case StrArgs::kPeek:
        ParseAddressExpression();
        ExpectListSeparator();
        ParseIntegerExpression();
        RequireCloseParen();
        EmitWord(t);
        break;
      case StrArgs::kInput:
        ParseIntegerExpression();
        OptionalInteger(true);
        break;
      case StrArgs::kXlate: {
        RequireStringExpression();
        ExpectListSeparator();
        bool found = false;
        for (int type : {1, 3, 4}) {
          if (uint16_t name = ScanName(6 + type)) {
            // This ")" closes the array's own empty parentheses; the one after the loop closes
            // XLATE$.
            RequireCloseParen();
            EmitWords({static_cast<uint16_t>(tok::kWholeArray + type), name});
            found = true;
            break;
          }
        }
        if (!found) RaiseSyntaxError();
        RequireCloseParen();
        EmitWord(t);
        break;
      }
      case StrArgs::kNone:
        EmitWord(t);
        break;
      case StrArgs::kNoneSystem:
        EmitSystemFunction(t);
        break;
      case StrArgs::kMinMax:
        // When the first argument is not a string, the word is given back for a numeric MIN or
        // MAX; continue acts on the table loop, not the switch. Later arguments must be strings:
        // MIN(a$,b$,c$) gives a, b, 1044, c, 1044.
        if (ParseStringExpression() != 0) {
          Restore(p);
          continue;
        }
        while (ExpectComma()) {
          RequireStringExpression();
          EmitWord(t);
        }
        RequireCloseParen();
        break;
    }
    return true;
  }
  return false;
}

// @name$ or FN name$, with arguments or without: 969, the function, the count.
bool Checker::ParseUserStringFunction() {
  Positions p = Save();
  if (!ExpectChar('@') && !ExpectWord("FN")) {
    Restore(p);
    return false;
  }
  if (uint16_t name = ScanName(kScanStringFunctionArgs)) {
    uint16_t count = ParseCallArguments();
    EmitWords({tok::kStringFunctionCall, name, count});
    callsProcedure_ = true;
    return true;
  }
  if (uint16_t name = ScanName(kScanStringFunction)) {
    EmitWords({tok::kStringFunctionCall, name, 0});
    callsProcedure_ = true;
    return true;
  }
  // Gives back the "@" or FN too, so that another kind of function can be read from the same
  // place.
  Restore(p);
  return false;
}

// "text": 404, the byte count, the bytes padded to a word; "" stands for one
// quote; a missing closing quote is supplied in the normalized text.
bool Checker::ParseStringLiteral() {
  SkipBlanksAndComments();
  if (Cur() != '"') return false;
  text_ += '"';
  ++sp_;
  // The two differ at a doubled quote: text_ keeps both characters, bytes gets one.
  std::string bytes;
  for (;;) {
    if (AtEnd()) {
      text_ += '"';
      break;
    }
    char c = Cur();
    ++sp_;
    if (c == '"') {
      if (Cur() != '"') {
        text_ += '"';
        break;
      }
      ++sp_;
      text_ += "\"\"";
      bytes += '"';
      continue;
    }
    text_ += c;
    bytes += c;
  }
  // The count is the length before padding: "abc" becomes 404, 3, 0x6261, 0x0063. An empty literal
  // has the count 0 and no words after it.
  EmitWords({tok::kStringLiteral, static_cast<uint16_t>(bytes.size())});
  for (size_t i = 0; i < bytes.size(); i += 2) {
    auto lo = static_cast<uint8_t>(bytes[i]);
    auto hi = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : uint8_t{0};
    EmitWord(static_cast<uint16_t>(lo | (hi << 8)));
  }
  return true;
}

}  // namespace zel::store
