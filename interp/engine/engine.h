// The threaded-code engine: the private InterpreterStack with the ControlStack
// and the modelled machine stack, the OperandStack, the handler table and the
// dispatch loop, the EventFlags with the statement-start poll, the
// EventHandlerTable, the Ctrl-Break, timer-tick and critical-error handlers, and
// the run-time state the editor reads after a run or an error.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "interp/engine/control_stack.h"
#include "interp/engine/operand_stack.h"

namespace zel {
class Interp;
}

namespace zel::engine {

inline constexpr uint16_t kEndOfCodeToken = 0;
inline constexpr uint16_t kStatementStartToken = 277;
inline constexpr uint16_t kInterpreterStackParagraphs = 0x400;  // 16 KB

// EventFlags bits.
inline constexpr uint8_t kBreakRequested = 0x80;
inline constexpr uint8_t kTracing = 0x40;

// Handler words: the dense handler numbers of the TokenHandlerTable, then the
// engine's own stubs, which never stand in stored code.
inline constexpr uint16_t kHandlerWordsOfTokens = 1052;
inline constexpr uint16_t kOnErrorReturnStub = kHandlerWordsOfTokens;
inline constexpr uint16_t kTraceReturnStub = kHandlerWordsOfTokens + 1;
inline constexpr uint16_t kHandlerWords = kHandlerWordsOfTokens + 2;

// EventHandlerTable entries.
enum class EventEntry : uint8_t {
  kMenuMessage = 0,
  kMenuKey = 1,
  kMenu = 2,
  kMenuButton = 3,
  kBreak = 4,
  kError = 5,
  kTrace = 6,
};

class Engine;
// A handler: entered with the program counter on its first operand.
using Handler = void (*)(Engine&);

// A code word at host bytes (of the code window, after PeekWords or
// CodeAhead), for handlers that look at the words ahead.
[[gnu::always_inline]] inline uint16_t WordAt(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

class Engine {
 public:
  explicit Engine(Interp& z);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Interp& Z() { return z_; }

  // Start-up: the build's processor or coprocessor test (a missing one ends the
  // process with the requirement message), the 16 KB stack, then the adapter
  // detection and the graphics fonts. False when the stack could not be had.
  bool AllocInterpreterStack();
  uint16_t StackSegment() const { return stackSeg_; }
  uint16_t StackParagraphs() const { return stackParagraphs_; }
  uint16_t InitialStackPointer() const { return initialSp_; }

  // DOS break checking off; INT 1Bh, 1Ch and 24h hooked (and given back).
  void InstallInterruptHandlers();
  void RestoreInterruptHandlers();
  bool HandlersInstalled() const { return installed_; }
  // The negative error number for a DOS error code AX; error 53h (a failed
  // critical error) becomes the number for the device fault the critical-error
  // handler saw last.
  int8_t DosErrorNumber(uint16_t ax);

  // The 87 builds: the floating-point exception handler of start-up step 8.
  void RegisterFloatingPointHandler() { fpeHandlerRegistered_ = true; }
  bool FloatingPointHandlerRegistered() const { return fpeHandlerRegistered_; }
  // What the coprocessor exception leads to: error 125 ("Math Err 2").
  [[noreturn]] void FloatingPointException();

  // EventFlags and the statement-start poll. Whoever sets a bit arms the poll
  // (at the next statement start); whoever clears the last bit disarms it.
  uint8_t EventFlags() const { return eventFlags_; }
  void SetEventBits(uint8_t bits);
  void ClearEventBits(uint8_t bits);

  // --- the handler table ------------------------------------------------------------
  // The word a token's handler is known by in code (the TokenHandlerTable).
  uint16_t HandlerWordOfToken(uint16_t token) const;
  // One line per handler: the handler for a handler word (words of tokens in
  // use, or the engine's stubs). Words without a handler run one that skips
  // the token's inline operands.
  void RegisterHandler(uint16_t word, Handler h) {
    if (word < kHandlerWords) {
      handlers_[word] = h;
      dispatchDeltas_[word] = DispatchDelta(h);
    }
  }
  void RegisterToken(uint16_t token, Handler h) { RegisterHandler(HandlerWordOfToken(token), h); }
  Handler HandlerOf(uint16_t word) const { return word < kHandlerWords ? handlers_[word] : nullptr; }
  // Whole-word table for the dispatch loop: every word beyond the handlers
  // runs the damaged-code handler, so the loop needs no range test.
  static constexpr size_t kDispatchTableSize = size_t{1} << 16;

  // --- entries ------------------------------------------------------------------------
  // Runs stored code from the given first word until the end of the code: a
  // fresh run (no TryFrame, empty stacks, no ContPoint).
  void RunProgram(pc::FarPtr code);
  // The same, keeping the operand and control stacks of the last statement
  // boundary (CONT, direct-mode lines while a program is stopped).
  void ContinueProgram(pc::FarPtr code);
  // CLEAR and the editor's clear before a run: empties the EventHandlerTable
  // and the traced statement.
  void ClearVariables();
  // Closes every open channel of the program.
  void CloseAllChannels();

  // --- what handlers use ---------------------------------------------------------------
  pc::FarPtr ProgramCounter() const { return pc_; }
  void Jump(pc::FarPtr to) { pc_ = to; }
  void JumpWithin(uint16_t offset) { pc_.off = offset; }
  // A jump within the segment to where a statement starts: its start word,
  // when it stands there, is done at once, as the dispatch loop would do next.
  // (The counter is stored once.)
  [[gnu::always_inline]] void JumpToStatement(uint16_t offset) {
    if (StartWordAt(offset)) {
      pc_.off = offset + 2u;
      StatementStart();
      return;
    }
    pc_.off = offset;
  }
  // Whether the statement-start word, with its own handler, stands at offset
  // in the code window.
  [[gnu::always_inline]] bool StartWordAt(uint32_t offset) const {
    return offset < pc_.limit && WordAt(pc_.code + offset) == inlineStartWord_;
  }
  // The one way handlers read their operands: straight from the code window
  // of the running segment when the word lies in it, else through memory.
  // (A word in the window lies below offset FFFEh, so the step needs no wrap.)
  [[gnu::always_inline]] uint16_t FetchWord() { return static_cast<uint16_t>(FetchWordWide()); }
  // The same word zero-extended, the slow path's widened on that path (the
  // dispatch loop indexes its table with it).
  [[gnu::always_inline]] size_t FetchWordWide() {
    const uint32_t off = pc_.off;
    if (off < pc_.limit) [[likely]] {
      uint16_t w;
      std::memcpy(&w, pc_.code + off, 2);
      pc_.off = off + 2;
      return w;
    }
    return FetchWordSlow();
  }
  // N operand words at once: one window test for all of them.
  template <unsigned N>
  [[gnu::always_inline]] std::array<uint16_t, N> FetchWords() {
    std::array<uint16_t, N> w;
    const uint32_t off = pc_.off;
    if (off + 2 * (N - 1) < pc_.limit) [[likely]] {
      std::memcpy(w.data(), pc_.code + off, 2 * N);
      pc_.off = off + 2 * N;
    } else {
      for (unsigned i = 0; i < N; ++i) w[i] = FetchWordSlow();
    }
    return w;
  }
  // Steps over the next word when it is w, so that a handler can do the
  // following word's work with its own (a pair that always goes together);
  // a word outside the window is left to the dispatch loop.
  [[gnu::always_inline]] bool TakeWordIf(uint16_t w) {
    const uint32_t off = pc_.off;
    if (off < pc_.limit) {
      uint16_t next;
      std::memcpy(&next, pc_.code + off, 2);
      if (next == w) {
        pc_.off = off + 2;
        return true;
      }
    }
    return false;
  }
  // The next word without taking it; 0xFFFF (no handler's word) outside
  // the window.
  [[gnu::always_inline]] uint16_t PeekWord() const {
    const uint32_t off = pc_.off;
    uint16_t next = 0xFFFF;
    if (off < pc_.limit) std::memcpy(&next, pc_.code + off, 2);
    return next;
  }
  void SkipWords(unsigned n) { pc_.off = (pc_.off + 2 * n) & 0xFFFFu; }
  // The host bytes of the next n words when they all lie in the window, not
  // taken (a handler's fast path looks before it commits; TakeWords steps).
  [[gnu::always_inline]] const uint8_t* PeekWords(unsigned n) const {
    const uint32_t off = pc_.off;
    if (off + 2 * (n - 1) >= pc_.limit) return nullptr;
    if (pc_.code == nullptr) __builtin_unreachable();  // a window has its bytes
    return pc_.code + off;
  }
  // The host bytes from the next word to the end of the code window, not
  // taken, for a handler that looks ahead over a run of words (0 bytes
  // outside the window).
  [[gnu::always_inline]] const uint8_t* CodeAhead(uint32_t& bytes) const {
    const uint32_t off = pc_.off;
    if (off >= pc_.limit) {
      bytes = 0;
      return nullptr;
    }
    bytes = pc_.limit + 1 - off;
    return pc_.code + off;
  }
  // Steps over n words known to lie in the window (after PeekWords).
  [[gnu::always_inline]] void TakeWords(unsigned n) { pc_.off += 2 * n; }
  uint16_t CodeSegment() const { return static_cast<uint16_t>(pc_.seg); }
  // Values of variables and frames: straight from the host bytes of
  // conventional RAM or the plain upper memory (taken with the code window)
  // when the value lies there and does not wrap in its segment, else through
  // pc::Memory.
  bool InRamWindow(uint32_t lin, uint32_t n) const {
    return lin + n <= ramBytes_ || (lin >= upperStart_ && lin + n <= upperEnd_);
  }
  template <typename T>
  [[gnu::always_inline]] T ReadData(pc::FarPtr p) const {
    const uint32_t lin = p.Linear();
    if (InRamWindow(lin, sizeof(T)) && p.off <= 0x10000u - sizeof(T)) {
      T v;
      std::memcpy(&v, ram_ + lin, sizeof(T));
      return v;
    }
    return ReadDataSlow<T>(p);
  }
  // The host bytes of n bytes at p when they lie in the RAM window and do not
  // wrap in their segment, else null; not to be kept past the statement.
  uint8_t* DataSpan(pc::FarPtr p, uint32_t n) const {
    const uint32_t lin = p.Linear();
    return InRamWindow(lin, n) && p.off + n <= 0x10000u ? ram_ + lin : nullptr;
  }
  // Host bytes of n bytes at offset off of a variable area, when the whole
  // area lies in the RAM window; else null (then through ReadData/WriteData).
  // (A window with bytes has host bytes: telling the compiler so spares the
  // callers' null tests.)
  [[gnu::always_inline]] uint8_t* AreaBytes(unsigned category, uint32_t off, uint32_t n) const {
    const AreaWindow& a = areaWindows_[category];
    if (off + n > a.bytes) return nullptr;
    if (a.host == nullptr) __builtin_unreachable();
    return a.host + off;
  }
  // Host bytes of n bytes at an offset of the InterpreterStack block (the
  // control stack's frames and local slots), or null.
  [[gnu::always_inline]] uint8_t* ControlBytes(uint32_t off, uint32_t n) const {
    if (off + n > controlBytes_) return nullptr;
    if (controlHost_ == nullptr) __builtin_unreachable();
    return controlHost_ + off;
  }
  // A word of the InterpreterStack block by the control-stack window, or
  // through memory where the window does not reach.
  [[gnu::always_inline]] uint16_t ControlWord(uint16_t off) const {
    if (const uint8_t* h = ControlBytes(off, 2)) {
      uint16_t w;
      std::memcpy(&w, h, 2);
      return w;
    }
    return ReadData<uint16_t>(control.At(off));
  }
  // The program store moved its variable areas: their host bytes are taken
  // again.
  void AreasMoved();
  // The rare ways through pc::Memory, kept out of the handlers' own code.
  template <typename T>
  [[gnu::noinline, gnu::cold]] T ReadDataSlow(pc::FarPtr p) const {
    if constexpr (sizeof(T) == 1) return static_cast<T>(mem_.Read8(p));
    if constexpr (sizeof(T) == 2) return static_cast<T>(mem_.Read16(p));
    if constexpr (sizeof(T) == 4) return static_cast<T>(mem_.Read32(p));
    if constexpr (sizeof(T) == 8) return static_cast<T>(mem_.Read64(p));
  }
  template <typename T>
  [[gnu::noinline, gnu::cold]] void WriteDataSlow(pc::FarPtr p, T v) {
    if constexpr (sizeof(T) == 1) mem_.Write8(p, static_cast<uint8_t>(v));
    if constexpr (sizeof(T) == 2) mem_.Write16(p, static_cast<uint16_t>(v));
    if constexpr (sizeof(T) == 4) mem_.Write32(p, static_cast<uint32_t>(v));
    if constexpr (sizeof(T) == 8) mem_.Write64(p, static_cast<uint64_t>(v));
  }
  template <typename T>
  [[gnu::always_inline]] void WriteData(pc::FarPtr p, T v) {
    const uint32_t lin = p.Linear();
    if (InRamWindow(lin, sizeof(T)) && p.off <= 0x10000u - sizeof(T)) {
      std::memcpy(ram_ + lin, &v, sizeof(T));
      return;
    }
    WriteDataSlow<T>(p, v);
  }

  // Ends the run like the end-of-code word: the dispatch loop is left at once
  // (an exception only the loop catches, so the loop itself tests nothing).
  [[noreturn]] void EndRun();

  // ReturnUnwind: pops frames from the top until a ReturnFrame resumes its
  // caller (or, during an error unwinding, the stop marker is met). A RETURN
  // with no ReturnFrame below raises 56.
  void ReturnUnwind();
  // The common procedure entry: ReturnFrame with returnTo, signature test, room
  // test, the local area filled with empty slots, then the callee runs.
  void EnterProcedure(pc::FarPtr callee, pc::FarPtr returnTo, uint16_t callerSignature);
  // Calls an event procedure (segment 0: nothing happens) returning to returnTo.
  void CallEventProcedure(pc::FarPtr callee, pc::FarPtr returnTo);
  // Raises 99 unless a LoopFrame of frameBytes fits below the machine stack.
  void CheckLoopRoom(uint16_t frameBytes);
  // The far pointer in a procedure-table entry (ProgramArea 12) at offset.
  pc::FarPtr ProcedureEntry(uint16_t offset) const;

  pc::FarPtr EventHandler(EventEntry e) const { return eventHandlers_[static_cast<size_t>(e)]; }
  void SetEventHandler(EventEntry e, pc::FarPtr p) { eventHandlers_[static_cast<size_t>(e)] = p; }
  pc::FarPtr TracedStatement() const { return tracedStatement_; }
  void ForgetTracedStatement() { tracedStatement_ = {}; }
  // The text of the line that holds a code position (empty if none does).
  std::string TraceLineText(pc::FarPtr code);

  // STACKSIZE n: a new InterpreterStack of n bytes (8000..65535).
  void ResizeInterpreterStack(int32_t n);

  // RaiseError's engine part, and its last step: the ErrorTrap with ERR.
  [[noreturn]] void Raise(int8_t number);
  [[noreturn]] void ErrorToTrap();

  // Hooks for parts that come with later layers: the "Stop ?" answer (default:
  // the editor's alert) and output of a traced line to a channel (-1 = screen,
  // else a channel number; default: nothing).
  std::function<int()> askStop;
  std::function<void(int16_t channel, const std::string& text)> traceOutput;

  OperandStack ops;
  ControlStack control;

  pc::FarPtr CurrentStatement() const { return statementPointer_; }
  uint16_t StatementLevelTop() const { return statementTop_; }
  void SetStatementLevelTop(uint16_t top) { statementTop_ = top; }
  uint16_t TryRegister() const { return tryFrame_; }
  void SetTryRegister(uint16_t r) { tryFrame_ = r; }

  // State the editor and the error path read.
  int16_t err = 0;                  // ERR
  bool fatal = false;               // FATAL: an error went to the ON ERROR procedure
  pc::FarPtr failingStatement;      // code segment and statement offset of the last error
  bool failingDuringRun = false;    // the last error came from running code
  pc::FarPtr contPoint;             // where CONT resumes; segment 0 = nothing to continue
  bool running = false;
  bool editRequest = false;         // set by EDIT; read after the run

  // For the handlers that end a statement (the stores): the next
  // statement's start word, when it follows, is done at once.
  [[gnu::always_inline]] void EndOfStatement() {
    if (StartWordAt(pc_.off)) {
      pc_.off += 2;
      StatementStart();
    }
  }
  // The statement-start word's work (token 277).
  [[gnu::always_inline]] void StatementStart() {
    statementPointer_ = pc_;
    statementTop_ = control.Top();
    statementOps_ = ops.Top();
    if (--pollCountdown_ < 0) [[unlikely]] Poll();
  }
  // The statement-start poll: every kPollInterval statement starts, and at
  // the next one when armed. Takes what the machine holds (ticks, keys,
  // Ctrl-Break: a front end's thread only marks it pending, read here), then
  // the event bits; reports the statements to the machine as work.
  void Poll();
  static constexpr int32_t kPollInterval = 1024;
  // The statements reported to the machine at once as quiet work (1 us each).
  static constexpr uint32_t kQuietBatch = 65536;

 private:
  // Disarms the poll (back to the interval) unless the machine holds
  // something to deliver.
  void DisarmPoll();
  // Arms it: the next statement start polls.
  void ArmPoll();
  friend struct EngineAccess;
  void Start(pc::FarPtr code, bool fresh);
  void Dispatch();
  void HookVector(uint8_t n, pc::FarPtr handler, pc::FarPtr& saved);
  [[noreturn]] void RequirementFailed(const char* message);
  bool CoprocessorPresent();
  bool ProcessorIs386() const;
  void RegisterOwnHandlers();
  void PopFrame(int16_t m, uint16_t start);
  void WriteBackFrame(int16_t m, uint16_t start);

  Interp& z_;
  pc::Memory& mem_;
  std::array<Handler, kHandlerWords + 1> handlers_{};  // the last: damaged code
  // The dispatch loop's table, kept with handlers_: for every word the
  // distance of its handler from the damaged-code one. Zero is that handler,
  // so the kDispatchTableSize entries come zeroed from calloc and only the
  // pages of the handler words are ever touched (each new page costs a
  // process its own fault).
  struct FreeBlock {
    void operator()(int32_t* p) const { std::free(p); }
  };
  std::unique_ptr<int32_t[], FreeBlock> dispatchDeltas_;
  uintptr_t dispatchBase_ = 0;  // the damaged-code handler
  int32_t DispatchDelta(Handler h) const {
    const auto d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(h) - dispatchBase_);
    if (d != static_cast<int32_t>(d)) std::abort();  // handlers lie within one program image
    return static_cast<int32_t>(d);
  }
  // The program counter with its halves in whole words of their own (every
  // store writes a full word, so the next fetch never waits on a partial
  // one), and the code window: host bytes of segment seg from offset 0,
  // valid for a word at offsets below limit. A new segment closes the window
  // (limit 0); the next fetch takes it again from pc::Memory::Span. Dispatch
  // closes it on every entry. It covers conventional or upper RAM only, whose
  // mapping never changes while a program runs.
  struct CodePointer {
    uint32_t off = 0;
    uint32_t seg = 0;
    uint32_t limit = 0;
    const uint8_t* code = nullptr;
    CodePointer& operator=(pc::FarPtr p) {
      off = p.off;
      if (p.seg != seg) {
        seg = p.seg;
        limit = 0;
      }
      return *this;
    }
    operator pc::FarPtr() const { return pc::FarPtr(static_cast<uint16_t>(seg), static_cast<uint16_t>(off)); }
  };
  // A fetch outside the window: the word through pc::Memory, the offset
  // stepped with its wrap inside the segment.
  uint16_t FetchWordSlow();
  void TakeCodeWindow(uint16_t seg);
  void TakeRamWindow();
  // Host bytes of linear 0 on: conventional RAM below ramBytes_ (0: none),
  // and the plain upper memory from upperStart_ to upperEnd_ (empty: none).
  uint8_t* ram_ = nullptr;
  uint32_t ramBytes_ = 0;
  // The variable areas and the InterpreterStack block as host bytes (taken
  // with the RAM window, and again when either moves): null/0 when not there.
  static constexpr unsigned kAreaCount = 22;
  struct AreaWindow {
    uint8_t* host = nullptr;
    uint32_t bytes = 0;
  };
  std::array<AreaWindow, kAreaCount> areaWindows_{};
  uint8_t* controlHost_ = nullptr;
  uint32_t controlBytes_ = 0;
  void TakeControlWindow();
  uint32_t upperStart_ = 0;
  uint32_t upperEnd_ = 0;
  CodePointer pc_;
  // The statement-start word while its own handler is the registered one
  // (set by Dispatch), else a value no word has.
  uint32_t inlineStartWord_ = 0x10000u;
  bool errorUnwinding_ = false;
  // During an error unwinding: the control-stack top when the catching TRY
  // ran. The frames below it are the parameters and LOCALs of the procedure
  // that holds the TRY; they stay for its CATCH part and its RETURN.
  uint16_t errorKeepTop_ = 0;
  uint16_t stackSeg_ = 0;
  uint16_t stackParagraphs_ = 0;
  uint16_t initialSp_ = 0;
  pc::FarPtr stubs_;  // the one-instruction return stubs
  // (tryFrame_ stands between the statement-level tops: side by side, the
  // compiler packs their two stores at every statement start with vector
  // shuffles, which take more instructions than the plain stores)
  uint16_t statementTop_ = 0;
  uint16_t tryFrame_ = try_frame::kNone;
  uint16_t statementOps_ = 0;
  uint16_t savedControlTop_ = 0;
  uint16_t savedOperandTop_ = 0;
  uint8_t eventFlags_ = 0;
  // Statement starts left until the poll: 0 arms it (the event bits, and the
  // machine on its own thread when a tick or input waits).
  int32_t pollCountdown_ = 0;
  int32_t pollFrom_ = 0;         // where the countdown started
  uint32_t quietStatements_ = 0;  // statements counted toward the next report
  bool fpeHandlerRegistered_ = false;
  bool installed_ = false;
  uint8_t savedBreakState_ = 0;
  int16_t lastCriticalCode_ = -1;
  // Vectors 1Bh, 1Ch, 24h: the saved ones and our handlers.
  std::array<pc::FarPtr, 3> savedVectors_{};
  std::array<pc::FarPtr, 3> handlers86_{};
  std::array<pc::FarPtr, 7> eventHandlers_{};
  pc::FarPtr tracedStatement_;
  pc::FarPtr statementPointer_;
};

}  // namespace zel::engine
