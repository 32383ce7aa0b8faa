// The argument parsers of the numeric-function keywords, one per argument
// class: which arguments follow the keyword, the order of their code, the
// token that ends the call and the conversion of its result.
#include <algorithm>

#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

struct RegisterWord {
  const char* word;
  uint16_t token;  // its assignment token
};
// The register list of INTR and CALL, in the order they are tried.
constexpr RegisterWord kRegisterList[] = {
    {"_AL", 332}, {"_BL", 333}, {"_CL", 334}, {"_DL", 335}, {"_AH", 336}, {"_BH", 337},
    {"_CH", 338}, {"_DH", 339}, {"_AX", 328}, {"_BX", 329}, {"_CX", 330}, {"_DX", 331},
    {"_SI", 344}, {"_DI", 346}, {"_BP", 348}, {"_ES", 353}, {"_DS", 352}, {"_EAX", 340},
    {"_EBX", 341}, {"_ECX", 342}, {"_EDX", 343}, {"_EBP", 349}, {"_ESI", 345}, {"_EDI", 347},
};

constexpr uint16_t kChannelRead[] = {564, 563, 562};  // byte, 16-bit, 32-bit
constexpr uint16_t kPortRead[] = {617, 619, 621};
constexpr uint16_t kRandomNumber = 148;
constexpr uint16_t kTruncate = 84;
constexpr uint16_t kFloor = 59;
constexpr uint16_t kHalfTopBits = 0x3FE0;  // 0.5
constexpr uint16_t kStartBehind = 581;
constexpr uint16_t kInstr = 478;
constexpr uint16_t kRoundWithDigits = 203;
constexpr uint16_t kFreeNow = 427;
constexpr uint16_t kFreeCompacted = 426;
constexpr uint16_t kStringLength = 438;
constexpr uint16_t kTypeSize = 648;
constexpr uint16_t kRecordSize = 649;
constexpr uint16_t kLongAtAddress = 64;
constexpr uint16_t kPlainElementAt = 640;
constexpr uint16_t kNumericElementAt = 641;
constexpr uint16_t kArgument16 = 920;
constexpr uint16_t kArgument32 = 921;
constexpr uint16_t kCallPascal = 1034;
constexpr uint16_t kTrueValue = 65535;
constexpr uint16_t kMakeLong = 155;

}  // namespace

// Notation of the classes: Num a numeric expression, Int an integer one, Str a
// required string expression, Addr an address expression, a bare "," a list
// separator (",", ";" or none), tok the keyword's value, sys(n) the system
// function n. Returns false only where a class gives the keyword back.
bool Checker::ParseArgumentClass(unsigned argClass, uint16_t t) {
  auto num = [&] { ParseNumericExpression(); };
  auto integer = [&] { ParseIntegerExpression(); };
  auto str = [&] { RequireStringExpression(); };
  auto sep = [&] { ExpectListSeparator(); };
  auto close = [&] { RequireCloseParen(); };
  auto emit = [&](uint16_t w) { EmitWord(w); };
  switch (argClass) {
    case 1:  // Num ) tok
      num(), close(), emit(t);
      break;
    case 3:  // Int ) tok 2
      integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 4: {  // Int , Int ) tok 2
      const size_t first = cp_;
      integer(), sep();
      const size_t second = cp_;
      integer(), close();
      // Token 155 takes the high half first (seg:off); MAKELONG(lo, hi) names
      // the low half first, so its two arguments change places.
      if (t == kMakeLong) std::rotate(code_.begin() + first, code_.begin() + second, code_.begin() + cp_);
      emit(t), emit(tok::kToNumber);
      break;
    }
    case 5:  // Int , Int , Int ) tok 2
      integer(), sep(), integer(), sep(), integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 6:  // four Int ) tok 2
      integer(), sep(), integer(), sep(), integer(), sep(), integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 7:  // Int must-, Int tok {opt-, Int tok} 2 )
      integer(), RequireComma(), integer(), emit(t);
      while (ExpectComma()) integer(), emit(t);
      emit(tok::kToNumber), close();
      break;
    case 8:  // Addr ) tok 2
      ParseAddressExpression(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 9:  // Int , Int ) tok
      integer(), sep(), integer(), close(), emit(t);
      break;
    case 10:  // Int {opt-, Int tok} 2 )
      integer();
      while (ExpectComma()) integer(), emit(t);
      emit(tok::kToNumber), close();
      break;
    case 11:  // Num {opt-, Num tok} )
      num();
      while (ExpectComma()) num(), emit(t);
      close();
      break;
    case 12:  // Int ) tok
      integer(), close(), emit(t);
      break;
    case 13: {  // optional ( Num ), its code dropped; tok
      if (ExpectOpenParen()) {
        size_t code = cp_;
        num(), close();
        cp_ = code;
      }
      emit(t);
      break;
    }
    case 14:  // Num ) tok 2
      num(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 15:  // Num [opt-, Int: 203] ) tok
      num();
      if (ExpectComma()) integer(), t = kRoundWithDigits;
      close(), emit(t);
      break;
    case 16:  // tok 2
      emit(t), emit(tok::kToNumber);
      break;
    case 17:  // tok
      emit(t);
      break;
    case 18:  // ( Num )
      num(), close();
      break;
    case 19:  // + and -: a primary, a ^ with a second primary, then the negation
      ParseNumericPrimary();
      {
        Positions p = Save();
        if (ExpectChar('^') && Cur() != '^') {
          ParseNumericPrimary();
          emit(tok::kPower);
        } else {
          Restore(p);
        }
      }
      if (t == tok::kNegate) emit(tok::kNegate);
      break;
    case 20:  // ! primary: logical negation
      ParseNumericPrimary(), emit(tok::kLogicalNot), emit(tok::kToNumber);
      break;
    case 21:  // ~ primary: bitwise complement
      ParseNumericPrimary(), emit(tok::kToLong), emit(tok::kComplement), emit(tok::kToNumber);
      break;
    case 22:  // NOT integer expression
      integer(), emit(tok::kComplement), emit(tok::kToNumber);
      break;
    case 23:  // & with H, X, O or hexadecimal digits
      ParseRadixLiteral(0);
      break;
    case 24:  // % base 2
      ParseRadixLiteral(2);
      break;
    case 25:  // $ hexadecimal
      ParseRadixLiteral(16);
      break;
    case 26:  // Addr } tok
    case 27:  // Addr } tok 2
      ParseAddressExpression(), ExpectCharOrSupply('}'), emit(t);
      if (argClass == 27) emit(tok::kToNumber);
      break;
    case 28:  // Num ) 148 5 84
      num(), close(), emit(kRandomNumber), emit(tok::kMultiply), emit(kTruncate);
      break;
    case 29: {  // ) 427, or Int (dropped) ) 426; then 2
      if (ExpectChar(')')) {
        emit(kFreeNow);
      } else {
        size_t code = cp_;
        integer(), close();
        cp_ = code;
        emit(kFreeCompacted);
      }
      emit(tok::kToNumber);
      break;
    }
    case 30:  // Str ) tok 2
      str(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 31:  // Str ) tok
      str(), close(), emit(t);
      break;
    case 32:
      ParseInstr(t);
      break;
    case 33:  // address of a variable or a whole array; 2
    case 34: {  // as 33, then )
      bool isString = false;
      if (!ParseVariableReference(false, &isString) && !ParseWholeArray(0, 5)) RaiseSyntaxError();
      emit(tok::kToNumber);
      if (argClass == 34) close();
      break;
    }
    case 35:  // an element or variable reference; strings give the text address; 2
    case 36: {  // as 35, then )
      bool isString = false;
      if (!ParseVariableReference(true, &isString)) RaiseSyntaxError();
      if (isString) emit(tok::kTextAddress);
      emit(tok::kToNumber);
      if (argClass == 36) close();
      break;
    }
    case 37: {  // array( ) ): 462-467 name tok 2
      bool found = false;
      for (int type = 0; type < 6 && !found; ++type) {
        if (uint16_t name = ScanName(6 + type)) {
          close(), close();
          EmitWords({static_cast<uint16_t>(tok::kWholeArray + type), name, t, tok::kToNumber});
          found = true;
        }
      }
      if (!found) RaiseSyntaxError();
      break;
    }
    case 38:  // # (supplied) Int ) tok 2
      ExpectCharOrSupply('#'), integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 39:  // TRUE and FALSE: the 32-bit constant, 2
      EmitLong(t == kTrueValue ? -1 : static_cast<int32_t>(t)), emit(tok::kToNumber);
      break;
    case 40:  // # Int ) a channel read, or ^ / PORT Int ) a port read; 2
      if (ExpectChar('#')) {
        integer(), close(), emit(kChannelRead[t]);
      } else if (ExpectChar('^') || ExpectWord("PORT")) {
        integer(), close(), emit(kPortRead[t]);
      } else {
        RaiseSyntaxError();
      }
      emit(tok::kToNumber);
      break;
    case 41: {  // { Addr } [. element] : 64, 640 or 641
      size_t n = text_.size();
      if (n >= 2 && text_[n - 2] == ' ') text_.erase(n - 2, 1);
      ParseAddressExpression(), RequireChar('}');
      if (ExpectChar('.')) {
        if (uint16_t e = ScanName(14)) {
          EmitWords({kPlainElementAt, e, tok::kToNumber});
        } else if (uint16_t e2 = ScanName(15)) {
          EmitWords({kNumericElementAt, e2});
        } else {
          RaiseSyntaxError();
        }
      } else {
        emit(kLongAtAddress), emit(tok::kToNumber);
      }
      break;
    }
    case 42:  // LEN: Str 438, r. 649, T: 648; ) 2
      if (ParseStringExpression() == 0) {
        emit(kStringLength);
      } else if (uint16_t r = ScanName(17)) {
        EmitWords({kRecordSize, r});
      } else if (uint16_t type = ScanName(13)) {
        EmitWords({kTypeSize, type});
      } else {
        RaiseSyntaxError();
      }
      close(), emit(tok::kToNumber);
      break;
    case 43:  // Str , Int , Int , Int ) tok 2
      str(), sep(), integer(), sep(), integer(), sep(), integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 44:  // INTR: Int, register list ) tok 2
      integer(), ParseRegisterList(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 45:
      ParseRectangleIntersection(t);
      break;
    case 46:  // Str , Int ) tok 2
      str(), sep(), integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 47:  // ) tok 2
    case 49:
      close(), emit(t), emit(tok::kToNumber);
      break;
    case 48:  // Int ) tok 2
      integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 50:
      ParseRoutineCall(t);
      break;
    case 51:  // Addr , Int ) tok 2
      ParseAddressExpression(), sep(), integer(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 52:
      return ParseUserFunction();
    case 53:  // Int , Str , Int , Str ) tok 2
      integer(), sep(), str(), sep(), integer(), sep(), str(), close(), emit(t), emit(tok::kToNumber);
      break;
    case 54:  // Str , Str tok 2 )
      str(), sep(), str(), emit(t), emit(tok::kToNumber), close();
      break;
    case 55:  // Int ) 112 tok 2: the high half
      integer(), close(), emit(tok::kHalvesSwapped), emit(t), emit(tok::kToNumber);
      break;
    case 56:  // Str , Int ) sys(3) 2
      str(), sep(), integer(), close(), EmitSystemFunction(3), emit(tok::kToNumber);
      break;
    case 57:  // Str ) sys(2) 2
      str(), close(), EmitSystemFunction(2), emit(tok::kToNumber);
      break;
    case 58:  // Int ) sys(tok) 2
      integer(), close(), EmitSystemFunction(t), emit(tok::kToNumber);
      break;
    case 59:  // Int , Int ) sys(6) 2
      integer(), sep(), integer(), close(), EmitSystemFunction(6), emit(tok::kToNumber);
      break;
    case 60:  // Num [opt-, Int ) sys(7)]; or ) 475 3FE0h 7 59
      num();
      if (ExpectComma()) {
        integer(), close(), EmitSystemFunction(7);
      } else {
        close(), EmitWords({tok::kTopBitsDouble, kHalfTopBits, tok::kAdd, kFloor});
      }
      break;
    case 61:  // sys(8) 2
      EmitSystemFunction(8), emit(tok::kToNumber);
      break;
    case 62:  // # (supplied) Int , Int , Int ) sys(9) 2
      ExpectCharOrSupply('#'), integer(), sep(), integer(), sep(), integer(), close();
      EmitSystemFunction(9), emit(tok::kToNumber);
      break;
    default:
      RaiseSyntaxError();
  }
  return true;
}

// After the first argument, while "," or "_" follows: register := Int, token.
void Checker::ParseRegisterList() {
  for (;;) {
    char c = PeekAfterBlanks();
    if (c != ',' && c != '_') return;
    ExpectComma();
    const RegisterWord* reg = nullptr;
    for (const RegisterWord& r : kRegisterList) {
      if (ExpectWord(r.word)) {
        reg = &r;
        break;
      }
    }
    if (!reg || !ExpectAssignSign()) RaiseSyntaxError();
    ParseIntegerExpression();
    EmitWord(reg->token);
  }
}

// C: and P: a routine at an address, called with stacked 16-bit and (L:) 32-bit
// arguments; the byte count goes behind them.
void Checker::ParseRoutineCall(uint16_t t) {
  if (uint16_t name = ScanName(7)) {
    EmitWords({89, name, 0});
  } else {
    ParseAddressExpression();
    RequireOpenParen();
  }
  uint32_t bytes = 0;
  if (!ExpectChar(')')) {
    for (;;) {
      if (ExpectWord("L:")) {
        ParseIntegerExpression();
        if (t == kCallPascal) EmitWord(tok::kHalvesSwapped);
        EmitWord(kArgument32);
        bytes += 4;
      } else {
        ParseIntegerExpression();
        EmitWord(kArgument16);
        bytes += 2;
      }
      if (!ExpectComma()) break;
    }
    RequireCloseParen();
  }
  EmitLong(static_cast<int32_t>(bytes));
  EmitWords({t, tok::kToNumber});
}

// INSTR and RINSTR: (a$, b$ [, start]) or (start, a$, b$), the start behind.
void Checker::ParseInstr(uint16_t t) {
  if (ParseStringExpression() == 0) {
    ExpectListSeparator();
    RequireStringExpression();
    if (ExpectComma()) {
      ParseIntegerExpression();
    } else {
      EmitWord(t == kInstr ? tok::kZero : tok::kMinusOne);
    }
    RequireCloseParen();
    EmitWords({t, tok::kToNumber});
    return;
  }
  ParseIntegerExpression();
  ExpectListSeparator();
  RequireStringExpression();
  ExpectListSeparator();
  RequireStringExpression();
  RequireCloseParen();
  EmitWords({kStartBehind, t, tok::kToNumber});
}

// Two rectangles of four integers, tok; then the second rectangle's four
// arguments read again (text and source, not code) as store targets.
void Checker::ParseRectangleIntersection(uint16_t t) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) ExpectListSeparator();
    ParseIntegerExpression();
  }
  ExpectListSeparator();
  const size_t secondSource = sp_;
  const std::string secondText = text_;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) ExpectListSeparator();
    ParseIntegerExpression();
  }
  EmitWord(t);
  sp_ = secondSource;
  text_ = secondText;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) ExpectListSeparator();
    ParseStoreTarget();
  }
  RequireCloseParen();
  EmitWord(tok::kToNumber);
}

// FN and @ in a numeric operand: name(arguments) or name. Before a string
// function's name the keyword is given back (false): the operand is then a
// string comparison.
bool Checker::ParseUserFunction() {
  if (uint16_t name = ScanName(kScanFunctionArgs)) {
    uint16_t count = ParseCallArguments();
    EmitWords({tok::kFunctionCall, name, count});
    callsProcedure_ = true;
    return true;
  }
  if (uint16_t name = ScanName(kScanPlainName)) {
    EmitWords({tok::kFunctionCall, name, 0});
    callsProcedure_ = true;
    return true;
  }
  if (ScanName(kScanStringFunction) || ScanName(kScanStringFunctionArgs)) return false;
  RaiseSyntaxError();
}

}  // namespace zel::store
