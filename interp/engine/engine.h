// The engine's process-wide registers as the rest of ZELBASIC sees them: the
// private InterpreterStack, the EventFlags with the statement-start poll, the
// Ctrl-Break, timer-tick and critical-error handlers, and the run-time state the
// editor reads after a run or an error. Execution itself comes with the engine.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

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

class Engine {
 public:
  explicit Engine(Interp& z);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Start-up: the build's processor or coprocessor test (a missing one ends the
  // process with the requirement message), the 16 KB stack, then the adapter
  // detection and the graphics fonts. False when the stack could not be had.
  bool AllocInterpreterStack();
  uint16_t StackSegment() const { return stackSeg_; }
  uint16_t InitialStackPointer() const { return initialSp_; }

  // DOS break checking off; INT 1Bh, 1Ch and 24h hooked (and given back).
  void InstallInterruptHandlers();
  void RestoreInterruptHandlers();
  bool HandlersInstalled() const { return installed_; }

  // The 87 builds: the floating-point exception handler of start-up step 8.
  void RegisterFloatingPointHandler() { fpeHandlerRegistered_ = true; }
  bool FloatingPointHandlerRegistered() const { return fpeHandlerRegistered_; }
  // What the coprocessor exception leads to: error 125 ("Math Err 2").
  [[noreturn]] void FloatingPointException();

  // EventFlags and the statement-start poll. Whoever sets a bit arms the poll;
  // whoever clears the last bit disarms it.
  uint8_t EventFlags() const { return eventFlags_; }
  void SetEventBits(uint8_t bits);
  void ClearEventBits(uint8_t bits);
  bool PollArmed() const { return pollArmed_; }

  // The word a token's handler is known by in code (the TokenHandlerTable).
  uint16_t HandlerWordOfToken(uint16_t token) const { return token; }

  // Runs stored code from the given first word until the end of the code.
  void RunProgram(pc::FarPtr code);
  // CLEAR and the editor's clear before a run.
  void ClearVariables();
  // Closes every open channel of the program.
  void CloseAllChannels();
  // Empties the DATA chain.
  void ResetDataChain() { dataHead_ = {}; }

  pc::FarPtr CurrentStatement() const { return statementPointer_; }

  // State the editor and the error path read.
  int16_t err = 0;                  // ERR
  pc::FarPtr failingStatement;      // code segment and statement offset of the last error
  bool failingDuringRun = false;    // the last error came from running code
  pc::FarPtr contPoint;             // where CONT resumes; segment 0 = nothing to continue
  bool running = false;
  bool editRequest = false;         // set by EDIT; read after the run

 private:
  void HookVector(uint8_t n, pc::FarPtr handler, pc::FarPtr& saved);
  [[noreturn]] void RequirementFailed(const char* message);
  bool CoprocessorPresent();
  bool ProcessorIs386() const;

  Interp& z_;
  uint16_t stackSeg_ = 0;
  uint16_t initialSp_ = 0;
  uint8_t eventFlags_ = 0;
  bool pollArmed_ = false;
  bool fpeHandlerRegistered_ = false;
  bool installed_ = false;
  uint8_t savedBreakState_ = 0;
  // Vectors 1Bh, 1Ch, 24h: the saved ones and our handlers.
  std::array<pc::FarPtr, 3> savedVectors_{};
  std::array<pc::FarPtr, 3> handlers_{};
  pc::FarPtr statementPointer_;
  pc::FarPtr dataHead_;
};

}  // namespace zel::engine
