// The line checker: one check of a source line into normalized text and token
// code by recursive descent with backtracking, its buffers and positions, the
// recovery points (C++ exceptions), and the name and handler passes after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "interp/store/keywords.h"
#include "interp/store/line_checker.h"
#include "interp/traps.h"

namespace zel {
class Interp;
}

namespace zel::store {

inline constexpr size_t kCodeBufferWords = 391;
// Operands a check may try: alternatives nest (an address inside an address,
// a string tried before a number), so a bad line could otherwise take time
// exponential in its nesting. A valid line of 240 characters needs far fewer.
inline constexpr size_t kOperandBudget = 5000;

struct CheckerOptions {
  // A line whose command keyword has no parser yet is kept as text without
  // code (its keyword's block bits still give the kind): when the keyword is
  // written in full and the line is no assignment, or when no form accepts it.
  bool acceptUnbuiltStatements = true;
  // The new-name confirmation: returns the button chosen (2 = "Error"). When
  // empty, the alert box is shown.
  std::function<int(const std::string& text)> confirmNewName;
  // The line optimiser, run on the token code (ending in the end word) between
  // the name pass and the handler pass.
  std::function<void(std::span<uint16_t> code)> optimiseLine;
};

// ScanName requests besides the categories 0-18.
inline constexpr int kScanStringFunction = 97;      // name$ not followed by (
inline constexpr int kScanStringFunctionArgs = 98;  // name$ (
inline constexpr int kScanFunctionArgs = 99;        // name ( without $
inline constexpr int kScanPlainName = 100;          // name without suffix or (

class Checker {
 public:
  explicit Checker(Interp& z, CheckerOptions options = {});

  // Checks one source line; on success fills result (code as handler words,
  // without the end word). A syntax error throws SyntaxTrapJump; the name
  // tables and default types are then as they were.
  void CheckLine(const std::string& source, CheckResult& result);
  // The furthest position any failed alternative reached, as an index into the
  // line as it was given.
  size_t FurthestPosition() const;

  // For the IF parser: continue the check with the statement after THEN.
  [[noreturn]] void EnterThenStatement();

 private:
  struct Positions {
    size_t source = 0;
    size_t code = 0;
    std::string text;
    bool callsProcedure = false;
    std::array<uint8_t, 26> defaultTypes{};
  };
  struct Placeholder {
    uint16_t offset = 0;  // first character in the normalized text
    uint8_t length = 0;   // without suffix
  };
  // A receiving variable of an assignment: a scalar, an array element whose
  // indices have been emitted, or a record element.
  struct Target {
    enum Kind { kScalar, kElement, kRecordElement } kind = kScalar;
    int type = 0;          // 0-5 (# % ! & | $); record elements 0 plain, 1 #, 2 $
    uint16_t name = 0;     // placeholder
    uint16_t element = 0;  // record elements: the element's placeholder
    unsigned indices = 0;
  };

  // --- buffers and positions (checker.cpp) ----------------------------------
  void Reset(const std::string& source);
  Positions Save() const;
  void Restore(const Positions& p);
  char At(size_t i) const { return i < source_.size() ? source_[i] : '\0'; }
  char Cur() const { return At(sp_); }
  bool AtEnd() const { return sp_ >= source_.size(); }
  [[noreturn]] void RaiseSyntaxError();
  void RaiseFurthest();
  void EmitWord(uint16_t w);
  void EmitWords(std::initializer_list<uint16_t> words);
  void EmitDouble(uint64_t bits);
  void EmitLong(int32_t v);
  void EmitSystemFunction(uint16_t n);
  void InsertIntoSource(size_t at, char c);
  void CopySource(size_t from, size_t to);
  void DropBlankBeforeText();
  void CountOperand();

  // --- lexical primitives (checker.cpp) ---------------------------------------
  void SkipBlanksAndComments();
  char PeekAfterBlanks();
  bool ExpectChar(char c);
  bool ExpectComma() { return ExpectChar(','); }
  bool ExpectOpenParen() { return ExpectChar('('); }
  void RequireChar(char c);
  void RequireOpenParen() { RequireChar('('); }
  void RequireCloseParen() { RequireChar(')'); }
  void RequireComma() { RequireChar(','); }
  void ExpectCharOrSupply(char c);
  void ExpectListSeparator();
  bool ExpectWord(const char* w);
  void ExpectWordOrSupply(const char* w);
  void MatchWordOrSupply(const char* w);
  bool ExpectWordPrefix(const char* w);
  bool ScanNumberLiteral(uint64_t& bits);
  bool AtLineEnd();

  // --- the forms of a line (checker.cpp) -------------------------------------
  bool RunForms(const Positions& start);
  bool TryForm(bool (Checker::*form)());
  bool ProcedureCallForm();
  bool AssignmentForm();
  bool LabelForm();
  bool AssignmentItem();
  void AcceptAsText();

  // --- keyword lookup (keyword_lookup.cpp) ------------------------------------
  int LookupCommandKeyword();
  int LookupFunctionKeyword();
  bool RunStatementParser(const CommandKeyword& keyword);

  // --- names (names_scan.cpp) --------------------------------------------------
  uint16_t ScanName(int request);
  uint8_t DefaultTypeOf(char letter) const;
  bool ParseDefTypeLetters(uint16_t type);

  // --- numeric expressions (expressions.cpp) ------------------------------------
  void ParseNumericExpression();
  void ParseIntegerExpression();
  void ParseLevel(int level);
  void ParseNumericPrimary();
  void ParseNumberLiteral();
  void ParseRadixLiteral(unsigned base);
  void ParseStringComparison();
  void ParseAddressExpression();
  unsigned ParseIndexList();
  bool ParseVariableReference(bool elements, bool* isString);
  bool ParseWholeArray(int firstType, int lastType);
  void ParseValueOfType(int type);
  void ParseStoreTarget();

  // --- argument classes (functions.cpp) -----------------------------------------
  bool ParseArgumentClass(unsigned argClass, uint16_t value);
  void ParseRegisterList();
  void ParseRoutineCall(uint16_t token);
  void ParseInstr(uint16_t token);
  void ParseRectangleIntersection(uint16_t token);
  bool ParseUserFunction();

  // --- string expressions (string_expressions.cpp) ------------------------------
  int ParseStringExpression();
  // Where a string and a number are both allowed, the string form goes first:
  // true when a string expression was read; otherwise every position is as it
  // was (a syntax error inside the string form counts as "no string").
  bool TryStringExpression();
  void RequireStringExpression();
  int ParseStringPrimary();
  int ParseStringVariable();
  bool ParseStringFunction();
  bool ParseUserStringFunction();
  bool ParseStringLiteral();

  // --- assignments and memory writes (assignments.cpp) ----------------------------
  bool ScanTarget(int op, Target& target);
  void EmitAssignment(const Target& target, int op, bool rangeCheck);
  int ExpectAssignmentOperator(const Target& target);
  bool ExpectAssignSign();
  bool ParseOperatorStatement(uint16_t op);
  bool ParseClr();
  bool ParseSwap();
  bool ParseLsetRset(uint16_t token);
  bool ParseMidStatement(uint16_t token);
  bool ParsePoke(uint16_t token);
  bool ParseMemoryWrite(uint16_t token, bool plainBrace);
  bool ParseMemoryBlock(uint16_t token);
  bool ParseMemoryFill(uint16_t token);
  bool ParseRegisterAssignment(uint16_t token);
  bool ParseVoid(uint16_t value);
  bool ParseDo();
  bool RecordAssignment(uint16_t record);
  bool RecordTypeAssignment(uint16_t type);

  // --- calls (calls.cpp) ----------------------------------------------------------
  uint16_t ParseCallArguments();
  void ParseCallArgument();

  // --- control flow (flow_statements.cpp) --------------------------------------------
  // The parsers of the block statements and jumps; false when keyword is none
  // of theirs (accepted then holds nothing).
  bool ParseFlowStatement(const CommandKeyword& keyword, bool& accepted);
  void ParseCondition(bool negated);
  bool ParseIf();
  bool ParseElse();
  bool ParseExit();
  bool ParseEnd();
  bool ParseDoLoop();
  bool ParseLoopEnd();
  bool ParseFor();
  bool ParseNext();
  bool ScanLoopVariable(unsigned& typeIndex, uint16_t& name);
  bool ParseSelect();
  bool ParseCase();
  bool ParseCaseValue();
  bool ParseNoArguments(uint16_t value);

  // --- procedures and calls (procedure_statements.cpp) -----------------------------------
  bool ParseHeader(uint16_t value);
  uint16_t ParseParameterList();
  bool ParseReturn();
  bool ParseGosub();
  bool ParseLocal();
  bool ParseOnGosub();
  bool ParseOnEvent();
  bool ExpectGosubWord();
  uint16_t ScanHandlerProcedure();
  bool ParseDefFn();
  bool ParseTron();
  bool ConvertOldErrorLine();

  // --- output and file statements (output_statements.cpp) -----------------------------
  bool ParseChannelPart();
  bool ParsePrint(uint16_t value);
  bool ParseWrite();
  void ParseFileNameArgument();
  bool ParseOpen();
  bool ParseOpenLong();
  bool ParseClose();
  bool ParseQuit(uint16_t value);

  // --- text-screen statements, PRINT AT and USING (text_statements.cpp) -------------------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseTextStatement(const CommandKeyword& keyword, bool& accepted);
  bool ParseIntegerArguments(unsigned n, uint16_t token);
  bool ParseLocate(bool rowFirst);
  bool ParseTclip();
  bool ParseTtext();
  bool ParseTget();
  bool ParseTput();
  bool ParseOnOff(uint16_t token);
  // PRINT items: true when the item was read (and its code emitted).
  bool ParsePrintAt();
  bool ParsePrintUsing();

  // --- input, record and file statements (file_statements.cpp) --------------------------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseFileStatement(const CommandKeyword& keyword, bool& accepted);
  void ParseChannelNumber();
  void ParseInputPrompt();
  bool ParseInput();
  bool ParseLineInput();
  bool ParseFormInput();
  bool ParseField();
  bool ParseRecordTransfer(uint16_t token);
  bool ParseRecordStatement();
  bool ParseSeek(uint16_t token);
  bool ParseBlockTransfer(uint16_t token);
  bool ParseBsave();
  bool ParseBload();
  bool ParseFlush();
  bool ParseLockStatement(uint16_t function);
  void ParseCommandFileName(bool runOn);
  bool ParseFileNameCommand(uint16_t token);
  bool ParseKill(uint16_t token);
  bool ParseLoad();
  bool ParseRun();
  bool ParseNameStatement(uint16_t token);
  bool ParseDir(uint16_t token);
  bool ParseFileselect();
  bool ParseChdrive(uint16_t token);
  bool ParseStoreArray();
  bool ParseRecallArray();

  // --- SHELL, EXEC, DATE$ =, TIME$ =, SETTIME, CLEAR (datetime_statements.cpp) ------------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseSystemStatement(const CommandKeyword& keyword, bool& accepted);
  bool ParseShell();
  bool ParseExecStatement();
  bool ParseClockAssignment(uint16_t token);
  bool ParseSettime();

  // --- CALL, KEYGET, KEYTEST, RANDOMIZE (machine_statements.cpp) --------------------------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseMachineStatement(const CommandKeyword& keyword, bool& accepted);
  bool ParseCall();

  // --- DATA, READ, RESTORE (data_statements.cpp) ----------------------------------------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseDataStatement(const CommandKeyword& keyword, bool& accepted);
  bool ParseData();
  bool ParseRead();
  // One READ or INPUT target (data_statements.cpp): the value token of the
  // target's kind, then its store.
  struct ReceivingTokens {
    uint16_t stringValue, numberValue, integerValue;
  };
  void ParseReceivingItem(const ReceivingTokens& value);
  bool ParseRestore();

  // --- DIM, ERASE, OPTION BASE, ARRAYFILL, INSERT, DELETE (array_statements.cpp) --------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseArrayStatement(const CommandKeyword& keyword, bool& accepted);
  bool ParseDimItem();
  bool ParseDim();
  bool ParseErase();
  bool ParseOption();
  bool ParseArrayFill();
  bool ParseInsertDelete(uint16_t value);

  // --- TYPE and the element lines (record_statements.cpp) ---------------------------
  // False when keyword is none of theirs (accepted then holds nothing).
  bool ParseRecordTypeStatement(const CommandKeyword& keyword, bool& accepted);
  bool ParseType();
  bool ParseFixedStringLength(uint16_t& n);
  bool ParseElementLine();

  // --- the passes (name_pass.cpp) ----------------------------------------------------
  void ResolveNames();
  size_t ResolveTokenHandlers();

  Interp& z_;
  CheckerOptions options_;

  std::string source_;
  size_t sp_ = 0;
  std::string text_;
  std::array<uint16_t, kCodeBufferWords> code_{};
  size_t cp_ = 0;
  size_t furthest_ = 0;
  std::vector<size_t> insertions_;  // source indices where a rewrite inserted a character

  // Per-line state.
  uint8_t lineKind_ = 1;
  bool callsProcedure_ = false;
  bool blockHeader_ = false;
  uint8_t nameTextShift_ = 0;
  bool apostropheIsText_ = false;
  bool ifThen_ = false;
  size_t statementStart_ = 0;
  std::vector<Placeholder> placeholders_;
  std::vector<NamePosition> namePositions_;
  // DEF... letters take effect when the line is accepted.
  std::array<uint8_t, 26> defaultTypes_{};
  bool defaultTypesChanged_ = false;
  // The first command keyword matched, for the stand-in of unbuilt parsers.
  const CommandKeyword* firstKeyword_ = nullptr;
  size_t firstKeywordEnd_ = 0;
  bool firstKeywordUnbuilt_ = false;
  bool firstKeywordWhole_ = false;  // written in full, not run into a name
  bool lookupDone_ = false;
  bool unbuiltParser_ = false;  // set by a parser that is not built yet
  size_t operandsTried_ = 0;
};

// The entry the editor's LineChecker uses: checks source, fills result and the
// furthest position; a syntax error throws SyntaxTrapJump.
void CheckSourceLine(Interp& z, const std::string& source, CheckResult& result, size_t& furthest,
                     const CheckerOptions& options = {});

}  // namespace zel::store
