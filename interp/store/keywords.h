// The CommandKeywordTable and FunctionKeywordTable: 27 lists each (A-Z, then
// every other first character), the command keywords' token words and parse
// handlers, the function keywords' values and argument classes, and the
// parenthesis flag of each argument class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zel::store {

// Bits of a command keyword's token word; the low 14 bits go to its parser.
inline constexpr uint16_t kOpens = 0x4000;
inline constexpr uint16_t kCloses = 0x8000;
inline constexpr uint16_t kMiddle = kOpens | kCloses;
inline constexpr uint16_t kKeywordValueMask = 0x3FFF;

inline constexpr unsigned kKeywordLists = 27;  // A-Z, then list 26 for other characters
inline constexpr unsigned kOtherList = 26;

// The parse handler of a command keyword, by statement family.
enum class Stmt : uint8_t {
  // assignments, memory writes, registers
  kOperator, kClr, kSwap, kLsetRset, kMidStatement, kPoke, kMemoryWrite, kMemoryBlock, kMemoryFill,
  kRegister, kVoid,
  // control flow
  kIf, kElse, kExit, kEnd, kWhile, kWend, kRepeat, kUntil, kDo, kLoop, kFor, kNext, kSelect, kCase,
  kDefault, kTry, kNoArguments,
  // procedures, functions, calls, jumps
  kHeader, kHeaderMark, kReturn, kDefFn, kGosub, kLocal, kOn, kGoto, kRestore, kTron, kResume,
  // declarations, records, data, comments
  kDim, kErase, kInsertDelete, kSort, kArrayFill, kType, kElement, kData, kRead, kOption,
  kIntegerArgument, kDefType, kComment,
  // input, output, files
  kPrint, kWrite, kInput, kLine, kOpen, kClose, kField, kGet, kPut, kRecord, kSeek, kBlockTransfer,
  kBsave, kBload, kFlush, kLock, kFileName, kKill, kLoad, kName, kRun, kDir, kChdrive, kStore, kRecall,
  kLocate,
  // graphics, windows, menus
  kFixedArguments, kCircle, kEllipse, kPolyline, kFill, kColor, kDeffill, kDefline, kDeftext, kText,
  kTget, kTput, kDraw, kSetdraw, kClip, kOnOff, kMouse, kRubberbox, kDragbox, kWindow, kWindowRect,
  kWindowText, kClear, kMenu, kPopup, kAlert,
  // item store, machine, system
  kEpush, kEpop, kEget, kEkill, kEavail, kEmempush, kEmempop, kEmemget, kEmsget, kEmsput, kOut, kCall,
  kShell, kExec, kQuit, kDelay, kDateTime, kSettime, kKeyGet, kBeep,
  // MAT
  kMat,
};

struct CommandKeyword {
  const char* word;
  uint16_t tokenWord;  // value in the low 14 bits, kOpens / kCloses above
  Stmt parser;

  uint16_t Value() const { return tokenWord & kKeywordValueMask; }
};

struct FunctionKeyword {
  const char* word;
  uint16_t value;  // handed to the argument parser (as a rule the token)
  uint8_t argClass;
};

// Parenthesis flag of a class: the lookup takes the opening parenthesis itself.
inline constexpr uint8_t kParenTaken = 0xFF;
inline constexpr unsigned kArgumentClasses = 63;

// The list a first character selects: its letter's list, else list 26.
constexpr unsigned KeywordListOf(char c) {
  if (c >= 'a' && c <= 'z') return unsigned(c - 'a');
  if (c >= 'A' && c <= 'Z') return unsigned(c - 'A');
  return kOtherList;
}

std::span<const CommandKeyword> CommandKeywordList(unsigned list);
// The one keyword searched after list 26, counting as its entry 36.
const CommandKeyword& ExtraCommandKeyword();
std::span<const FunctionKeyword> FunctionKeywordList(unsigned list);
uint8_t ClassParenFlag(unsigned argClass);

// The command keyword that text (a statement's start) begins with: letter
// lists take the first keyword that the source word abbreviates or that runs
// into the text; list 26 and then the extra list need the whole keyword.
// matched receives the characters taken; null when none matches.
const CommandKeyword* FindCommandKeyword(std::string_view text, size_t& matched);

// The function keyword at the start of text, written in full; null when none
// matches or when the first that matches ends in a letter and a letter follows.
const FunctionKeyword* FindFunctionKeyword(std::string_view text);

// The whole tables in their order, for walks and tests.
std::span<const CommandKeyword> AllCommandKeywords();
std::span<const FunctionKeyword> AllFunctionKeywords();

}  // namespace zel::store
