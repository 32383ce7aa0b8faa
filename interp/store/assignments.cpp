// Statements that store values: the implicit assignment and its record forms,
// the operator statements (LET, ADD, INC, ...), CLR, SWAP, LSET, RSET, MID$,
// the memory writes, register assignments and VOID.
#include "interp/store/char_class.h"
#include "interp/store/checker.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// The assignment operators in the order they are tried (the operator index).
constexpr const char* kAssignmentOperators[] = {":=", "=",  "+=", "-=", "*=", "/=", "|=",
                                                "&=", "^=", "++", "--", ">>=", "<<="};
constexpr int kOperatorCount = 13;
constexpr int kIncrement = 9;
constexpr int kDecrement = 10;

constexpr bool TakesValue(int op) { return op != kIncrement && op != kDecrement; }
// Column of an operator in the scalar store table (:= and = share one).
constexpr int Column(int op) { return op <= 1 ? 0 : op - 1; }

// Scalar store tokens, type by row (# % ! & | $), 0 where not allowed:
// := =, +=, -=, *=, /=, |=, &=, ^=, ++, --, >>=, <<=.
constexpr uint16_t kScalarStore[6][12] = {
    {159, 174, 175, 176, 177, 0, 0, 0, 172, 173, 0, 0},
    {36, 39, 40, 41, 42, 44, 43, 227, 37, 38, 46, 45},
    {165, 0, 0, 0, 0, 198, 199, 200, 0, 0, 0, 0},
    {161, 180, 181, 182, 183, 184, 185, 186, 178, 179, 188, 187},
    {163, 189, 190, 191, 192, 193, 194, 195, 201, 202, 197, 196},
    {424, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Compound operators on array elements (the element's reference before the
// value): +=, -=, *=, /=, |=, &=, ^=, ++, --, >>=, <<=; string elements have none.
constexpr uint16_t kElementCompound[5][11] = {
    {492, 493, 494, 495, 0, 0, 0, 490, 491, 0, 0},
    {496, 497, 498, 499, 500, 501, 502, 503, 504, 505, 506},
    {0, 0, 0, 0, 507, 508, 509, 0, 0, 0, 0},
    {510, 511, 512, 513, 514, 515, 516, 517, 518, 519, 520},
    {521, 522, 523, 524, 525, 526, 527, 528, 529, 530, 531},
};
constexpr uint16_t kElementStore1[] = {357, 361, 365, 369, 373, 429};
constexpr uint16_t kElementStoreN[] = {386, 390, 394, 398, 402, 433};
constexpr uint16_t kElementReference1[] = {376, 377, 378, 379, 380, 428};
constexpr uint16_t kElementReferenceN[] = {387, 391, 395, 399, 403, 432};
constexpr uint16_t kScalarReference[] = {204, 205, 206, 207, 208, 425};

// Record elements: the operator tokens between the element's value and its
// store, by operator index; 0 where not allowed.
constexpr uint16_t kPlainElementOp[kOperatorCount] = {0, 0, 65, 66, 67, 68, 10, 9, 88, 80, 79, 13, 12};
constexpr uint16_t kNumericElementOp[kOperatorCount] = {0, 0, 7, 8, 5, 6, 0, 0, 0, 90, 91, 0, 0};
constexpr uint16_t kPlainElementValue = 634;
constexpr uint16_t kNumericElementValue = 635;
constexpr uint16_t kPlainElementStore = 638;
constexpr uint16_t kNumericElementStore = 639;
constexpr uint16_t kStringElementStore = 623;

constexpr uint16_t kClrScalar[] = {167, 166, 170, 168, 169};
constexpr uint16_t kSwapScalars[] = {222, 223, 226, 224, 225, 436};
constexpr uint16_t kSwapReferences[] = {209, 210, 381, 211, 212, 437};
constexpr uint16_t kSwapArrays = 1020;

constexpr uint16_t kRangeCheckWord = 897;
constexpr uint16_t kRangeCheckByte = 899;
constexpr uint16_t kRecordVariable = 646;
constexpr uint16_t kRecordAtAddress = 650;
constexpr uint16_t kRecordCopy = 647;
constexpr uint16_t kRecordDeclaration = 637;
constexpr uint16_t kPokeByte = 283;
constexpr uint16_t kPokeString = 489;
constexpr uint16_t kWriteSingle = 286;
constexpr uint16_t kWriteDouble = 287;
constexpr uint16_t kWriteString = 487;
constexpr uint16_t kPlainElementAtStore = 642;
constexpr uint16_t kNumericElementAtStore = 643;
constexpr uint16_t kStringElementAtStore = 645;
constexpr uint16_t kVoidKeyword = 1;

bool ScalarAllows(int type, int op) { return kScalarStore[type][Column(op)] != 0; }
bool ElementAllows(int type, int op) {
  if (op <= 1) return true;
  return type < 5 && kElementCompound[type][op - 2] != 0;
}
bool RecordElementAllows(int kind, int op) {
  if (op <= 1) return true;
  if (kind == 0) return true;
  return kind == 1 && kNumericElementOp[op] != 0;
}

}  // namespace

bool Checker::ExpectAssignSign() { return ExpectWord(":=") || ExpectWord("="); }

// A receiving variable whose type has the operator op (any for op < 0):
// scalars, then array elements (their indices emitted), then record elements.
bool Checker::ScanTarget(int op, Target& target) {
  for (int t = 0; t < 6; ++t) {
    if (op >= 0 && !ScalarAllows(t, op)) continue;
    if (uint16_t name = ScanName(t)) {
      target = {Target::kScalar, t, name, 0, 0};
      return true;
    }
  }
  for (int t = 0; t < 6; ++t) {
    if (op >= 0 && !ElementAllows(t, op)) continue;
    if (uint16_t name = ScanName(6 + t)) {
      target = {Target::kElement, t, name, 0, 0};
      target.indices = ParseIndexList();
      return true;
    }
  }
  Positions p = Save();
  if (uint16_t record = ScanName(17)) {
    for (int k = 0; k < 3; ++k) {
      if (op >= 0 && !RecordElementAllows(k, op)) continue;
      if (uint16_t e = ScanName(14 + k)) {
        target = {Target::kRecordElement, k, record, e, 0};
        return true;
      }
    }
    Restore(p);
  }
  return false;
}

// The first operator that matches and that the target's type allows; -1 when none.
int Checker::ExpectAssignmentOperator(const Target& target) {
  for (int op = 0; op < kOperatorCount; ++op) {
    Positions p = Save();
    if (ExpectWord(kAssignmentOperators[op])) {
      bool allowed = target.kind == Target::kScalar    ? ScalarAllows(target.type, op)
                     : target.kind == Target::kElement ? ElementAllows(target.type, op)
                                                       : RecordElementAllows(target.type, op);
      if (allowed) return op;
    }
    Restore(p);
  }
  return -1;
}

// The value (when the operator takes one) and the store. rangeCheck adds the
// BOUNDW / BOUNDB check after a := value for & and | targets.
void Checker::EmitAssignment(const Target& target, int op, bool rangeCheck) {
  const int t = target.type;
  auto rangeCheckWord = [&] {
    if (rangeCheck && op == 0 && t == 3) EmitWord(kRangeCheckWord);
    if (rangeCheck && op == 0 && t == 4) EmitWord(kRangeCheckByte);
  };
  const auto count = static_cast<uint16_t>(target.indices);
  switch (target.kind) {
    case Target::kScalar:
      if (TakesValue(op)) ParseValueOfType(t);
      rangeCheckWord();
      EmitWords({kScalarStore[t][Column(op)], target.name, 0});
      return;
    case Target::kElement:
      if (op <= 1) {
        ParseValueOfType(t);
        rangeCheckWord();
        if (count == 1) {
          EmitWords({kElementStore1[t], target.name});
        } else {
          EmitWords({kElementStoreN[t], target.name, count});
        }
        return;
      }
      if (count == 1) {
        EmitWords({kElementReference1[t], target.name});
      } else {
        EmitWords({kElementReferenceN[t], target.name, count});
      }
      if (TakesValue(op)) ParseValueOfType(t);
      EmitWord(kElementCompound[t][op - 2]);
      return;
    case Target::kRecordElement:
      if (t == 2) {
        RequireStringExpression();
        EmitWords({kStringElementStore, target.name, target.element});
        return;
      }
      const bool numeric = t == 1;
      if (op > 1) {
        EmitWords({numeric ? kNumericElementValue : kPlainElementValue, target.name, target.element});
        if (TakesValue(op)) numeric ? ParseNumericExpression() : ParseIntegerExpression();
        EmitWord(numeric ? kNumericElementOp[op] : kPlainElementOp[op]);
      } else if (numeric) {
        ParseNumericExpression();
      } else {
        ParseIntegerExpression();
      }
      EmitWords({numeric ? kNumericElementStore : kPlainElementStore, target.name, target.element});
      return;
  }
}

// One item of the implicit assignment form.
bool Checker::AssignmentItem() {
  Positions start = Save();
  // "name:=" is read as "name :=", a variable with the := operator.
  SkipBlanksAndComments();
  if (IsLetter(Cur())) {
    size_t end = sp_ + 1;
    while (IsNameChar(At(end))) ++end;
    if (At(end) == ':' && At(end + 1) == '=') InsertIntoSource(end, ' ');
  }
  Restore(start);

  Target target;
  for (int t = 0; t < 6; ++t) {
    if (uint16_t name = ScanName(t)) {
      target = {Target::kScalar, t, name, 0, 0};
      int op = ExpectAssignmentOperator(target);
      if (op < 0) RaiseSyntaxError();
      EmitAssignment(target, op, true);
      return true;
    }
  }
  for (int t = 0; t < 6; ++t) {
    if (uint16_t name = ScanName(6 + t)) {
      target = {Target::kElement, t, name, 0, 0};
      target.indices = ParseIndexList();
      int op = ExpectAssignmentOperator(target);
      if (op < 0) RaiseSyntaxError();
      EmitAssignment(target, op, true);
      return true;
    }
  }
  if (uint16_t record = ScanName(17)) return RecordAssignment(record);
  Restore(start);
  if (uint16_t type = ScanName(13)) {
    if (RecordTypeAssignment(type)) return true;
  }
  Restore(start);
  return false;
}

// r. followed by an element assignment, or a whole-record copy r. = s. or r. = T:{a}.
bool Checker::RecordAssignment(uint16_t record) {
  if (ExpectAssignSign()) {
    EmitWords({kRecordVariable, record});
    if (uint16_t source = ScanName(17)) {
      EmitWords({kRecordVariable, source, kRecordCopy});
      return true;
    }
    if (uint16_t type = ScanName(13)) {
      RequireChar('{');
      ParseAddressExpression();
      RequireChar('}');
      EmitWords({kRecordAtAddress, type, kRecordCopy});
      return true;
    }
    RaiseSyntaxError();
  }
  for (int k = 0; k < 3; ++k) {
    if (uint16_t e = ScanName(14 + k)) {
      Target target{Target::kRecordElement, k, record, e, 0};
      int op = ExpectAssignmentOperator(target);
      if (op < 0) RaiseSyntaxError();
      EmitAssignment(target, op, false);
      return true;
    }
  }
  RaiseSyntaxError();
}

// T:{a} = r. or T:{a} = T2:{b} (a copy into the record at an address), or the
// declaration T: r.
bool Checker::RecordTypeAssignment(uint16_t type) {
  if (ExpectChar('{')) {
    ParseAddressExpression();
    RequireChar('}');
    if (!ExpectAssignSign()) RaiseSyntaxError();
    EmitWords({kRecordAtAddress, type});
    if (uint16_t record = ScanName(17)) {
      EmitWords({kRecordVariable, record, kRecordCopy});
      return true;
    }
    if (uint16_t type2 = ScanName(13)) {
      RequireChar('{');
      ParseAddressExpression();
      RequireChar('}');
      EmitWords({kRecordAtAddress, type2, kRecordCopy});
      return true;
    }
    RaiseSyntaxError();
  }
  if (uint16_t record = ScanName(17)) {
    EmitWords({kRecordDeclaration, type, record});
    return true;
  }
  return false;
}

// LET 0, ADD 2, SUB 3, MUL 4, DIV 5, OR 6, AND 7, XOR 8, INC 9, DEC 10, SHR 11,
// SHL 12: the code of the assignment operator with that index; LET never adds
// the range check.
bool Checker::ParseOperatorStatement(uint16_t op) {
  Target target;
  if (!ScanTarget(op, target)) return false;
  if (op == 0) {
    if (!ExpectAssignSign()) RaiseSyntaxError();
  } else if (TakesValue(op)) {
    RequireComma();
  }
  EmitAssignment(target, op, false);
  return true;
}

// CLR target {, target}: each set to its type's zero.
bool Checker::ParseClr() {
  bool any = false;
  do {
    Target target;
    if (!ScanTarget(-1, target)) {
      if (!any) return false;
      RaiseSyntaxError();
    }
    any = true;
    const int t = target.type;
    switch (target.kind) {
      case Target::kScalar:
        if (t == 5) {
          EmitWords({tok::kStringLiteral, 0, kScalarStore[5][0], target.name, 0});
        } else {
          EmitWords({kClrScalar[t], target.name, 0});
        }
        break;
      case Target::kElement:
        if (t == 0) {
          EmitWords({tok::kTopBitsDouble, 0});
        } else if (t == 5) {
          EmitWords({tok::kStringLiteral, 0});
        } else {
          EmitWord(tok::kZero);
        }
        if (target.indices == 1) {
          EmitWords({kElementStore1[t], target.name});
        } else {
          EmitWords({kElementStoreN[t], target.name, static_cast<uint16_t>(target.indices)});
        }
        break;
      case Target::kRecordElement:
        if (t == 0) {
          EmitWords({tok::kZero, kPlainElementStore, target.name, target.element});
        } else if (t == 1) {
          EmitWords({tok::kTopBitsDouble, 0, kNumericElementStore, target.name, target.element});
        } else {
          EmitWords({tok::kStringLiteral, 0, kStringElementStore, target.name, target.element});
        }
        break;
    }
  } while (ExpectComma());
  return true;
}

// SWAP a, b of one type: two scalars, whole arrays, or references of scalars
// and elements (for a scalar followed by an element, the element's first).
bool Checker::ParseSwap() {
  struct Operand {
    enum Kind { kScalar, kElement, kWhole } kind = kScalar;
    int type = 0;
    uint16_t name = 0;
  };
  auto parse = [&](Operand& o, bool second) -> bool {
    for (int t = 0; t < 6; ++t) {
      if (uint16_t name = ScanName(6 + t)) {
        o.type = t;
        o.name = name;
        if (ExpectChar(')') || (second && AtLineEnd())) {
          if (text_.back() != ')') text_ += ')';
          o.kind = Operand::kWhole;
          EmitWords({static_cast<uint16_t>(tok::kWholeArray + t), name});
          return true;
        }
        o.kind = Operand::kElement;
        unsigned n = ParseIndexList();
        if (n == 1) {
          EmitWords({kElementReference1[t], name});
        } else {
          EmitWords({kElementReferenceN[t], name, static_cast<uint16_t>(n)});
        }
        return true;
      }
    }
    for (int t = 0; t < 6; ++t) {
      if (uint16_t name = ScanName(t)) {
        o = {Operand::kScalar, t, name};
        return true;
      }
    }
    return false;
  };
  auto reference = [&](const Operand& o) { EmitWords({kScalarReference[o.type], o.name, 0}); };

  Operand a, b;
  if (!parse(a, false)) return false;
  ExpectListSeparator();
  if (!parse(b, true) || a.type != b.type) RaiseSyntaxError();
  if (a.kind == Operand::kWhole || b.kind == Operand::kWhole) {
    if (a.kind != b.kind) RaiseSyntaxError();
    EmitWord(kSwapArrays);
    return true;
  }
  if (a.kind == Operand::kScalar && b.kind == Operand::kScalar) {
    EmitWords({kSwapScalars[a.type], a.name, 0, b.name, 0});
    return true;
  }
  if (a.kind == Operand::kScalar) reference(a);
  if (b.kind == Operand::kScalar) reference(b);
  EmitWord(kSwapReferences[a.type]);
  return true;
}

// LSET / RSET target$ = string.
bool Checker::ParseLsetRset(uint16_t token) {
  if (ParseStringVariable() != 0) return false;
  if (!ExpectAssignSign()) RaiseSyntaxError();
  RequireStringExpression();
  EmitWord(token);
  return true;
}

// MID$(target$, start [, length]) = string; no blank before the "(".
bool Checker::ParseMidStatement(uint16_t token) {
  SkipBlanksAndComments();
  while (!text_.empty() && text_.back() == ' ') text_.pop_back();
  if (!ExpectOpenParen()) return false;
  if (ParseStringVariable() != 0) RaiseSyntaxError();
  ExpectListSeparator();
  ParseIntegerExpression();
  if (ExpectComma()) {
    ParseIntegerExpression();
  } else {
    EmitWord(tok::kMinusOne);
  }
  RequireCloseParen();
  if (!ExpectAssignSign()) RaiseSyntaxError();
  RequireStringExpression();
  EmitWord(token);
  return true;
}

// POKE (POKE$ with the "$" directly after it), DPOKE, LPOKE: Addr, value.
bool Checker::ParsePoke(uint16_t token) {
  bool string = false;
  if (token == kPokeString) {
    if (Cur() == '$') {
      DropBlankBeforeText();
      text_ += '$';
      ++sp_;
      string = true;
    } else {
      token = kPokeByte;
    }
  }
  ParseAddressExpression();
  ExpectListSeparator();
  if (string) {
    RequireStringExpression();
  } else {
    ParseIntegerExpression();
  }
  EmitWord(token);
  return true;
}

// BYTE{a} = v and the other typed writes, {a} = v, {a}.element = v, CHAR{a} = s$.
// The keyword is written against its address: "BYTE{a}".
bool Checker::ParseMemoryWrite(uint16_t token, bool plainBrace) {
  if (!(sp_ > 0 && CompareCharNoCase('{', At(sp_ - 1)))) {
    // The brace typed apart from an abbreviated keyword: "BYTE {a}".
    size_t i = sp_;
    while (IsBlank(At(i))) ++i;
    if (CompareCharNoCase('{', At(i))) sp_ = i + 1;
  }
  while (!text_.empty() && text_.back() == ' ') text_.pop_back();
  ParseAddressExpression();
  RequireChar('}');
  if (plainBrace && ExpectChar('.')) {
    if (uint16_t e = ScanName(14)) {
      if (!ExpectAssignSign()) RaiseSyntaxError();
      ParseIntegerExpression();
      EmitWords({kPlainElementAtStore, e});
    } else if (uint16_t e2 = ScanName(15)) {
      if (!ExpectAssignSign()) RaiseSyntaxError();
      ParseNumericExpression();
      EmitWords({kNumericElementAtStore, e2});
    } else if (uint16_t e3 = ScanName(16)) {
      if (!ExpectAssignSign()) RaiseSyntaxError();
      RequireStringExpression();
      EmitWords({kStringElementAtStore, e3});
    } else {
      RaiseSyntaxError();
    }
    return true;
  }
  if (!ExpectAssignSign()) RaiseSyntaxError();
  if (token == kWriteString) {
    RequireStringExpression();
  } else if (token == kWriteSingle || token == kWriteDouble) {
    ParseNumericExpression();
  } else {
    ParseIntegerExpression();
  }
  EmitWord(token);
  return true;
}

// BMOVE, MEMAND, MEMOR, MEMXOR Addr, Addr, count.
bool Checker::ParseMemoryBlock(uint16_t token) {
  ParseAddressExpression();
  ExpectListSeparator();
  ParseAddressExpression();
  ExpectListSeparator();
  ParseIntegerExpression();
  EmitWord(token);
  return true;
}

// MEMBFILL, MEMWFILL, MEMLFILL Addr, count, value.
bool Checker::ParseMemoryFill(uint16_t token) {
  ParseAddressExpression();
  ExpectListSeparator();
  ParseIntegerExpression();
  ExpectListSeparator();
  ParseIntegerExpression();
  EmitWord(token);
  return true;
}

// _AX = v (no blank before the sign), then further registers of the register list.
bool Checker::ParseRegisterAssignment(uint16_t token) {
  SkipBlanksAndComments();
  DropBlankBeforeText();
  if (!ExpectAssignSign()) RaiseSyntaxError();
  ParseIntegerExpression();
  EmitWord(token);
  ParseRegisterList();
  return true;
}

// VOID expression; ~expression (integer, written without a blank after "~").
bool Checker::ParseVoid(uint16_t value) {
  if (value == kVoidKeyword) {
    ParseNumericExpression();
  } else {
    SkipBlanksAndComments();
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    ParseIntegerExpression();
  }
  EmitWord(tok::kDrop);
  return true;
}

// The keyword lookup finds DO for DOUBLE{: that memory write is parsed here.
// The loop statement itself comes with the control-flow parsers.
bool Checker::ParseDo() {
  static constexpr char kRest[] = "UBLE";
  size_t i = 0;
  while (i < 4 && UpperLetter(At(sp_ + i)) == kRest[i]) ++i;
  size_t brace = sp_ + 4;
  while (i == 4 && IsBlank(At(brace))) ++brace;
  if (i == 4 && CompareCharNoCase('{', At(brace))) {
    DropBlankBeforeText();
    text_ += "UBLE{";
    sp_ = brace + 1;
    lineKind_ = 1;
    return ParseMemoryWrite(kWriteDouble, false);
  }
  return ParseDoLoop();
}

}  // namespace zel::store
