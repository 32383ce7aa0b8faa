// The dispatch loop, RunProgram/ContinueProgram and the end of a run, the
// statement-start word, ReturnUnwind over every FrameMarker, the common
// procedure entry and STACKSIZE.
#include <algorithm>
#include <cstring>

#include "interp/engine/arrays.h"
#include "interp/engine/datetime.h"
#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/line_editor.h"
#include "interp/engine/optimised_forms.h"
#include "interp/engine/maths.h"
#include "interp/engine/random_files.h"
#include "interp/engine/records.h"
#include "interp/engine/sequential_files.h"
#include "interp/engine/string_functions.h"
#include "interp/engine/system_calls.h"
#include "interp/engine/variables.h"
#include "interp/engine/text_output.h"
#include "interp/interp.h"
#include "interp/screen/dialogs.h"
#include "interp/store/names.h"
#include "interp/store/tokens.h"

namespace zel::engine {

namespace {

// A word without a handler of its own: its inline operands are stepped over.
void SkipOperands(Engine& e) {
  pc::FarPtr at = e.ProgramCounter();
  at.off = static_cast<uint16_t>(at.off - 2);
  pc::Memory& mem = e.Z().m.Mem();
  uint16_t w = mem.Read16(at);
  uint16_t token = w < store::kTokensInUse ? store::kHandlerTokenTable[w] : 0;
  int8_t count = store::kOperandCountTable[token];
  if (count == store::kCountedText) {
    e.SkipWords(static_cast<unsigned>(store::CountedTextWords(e.FetchWord()) - 1));
  } else if (count == store::kWordsThenText) {
    e.SkipWords(2);
    e.SkipWords(static_cast<unsigned>(store::CountedTextWords(e.FetchWord()) - 1));
  } else if (count > 0) {
    e.SkipWords(static_cast<unsigned>(count));
  }
}

// A word beyond every handler: the code is damaged ("Load Error").
void BadWord(Engine& e) { RaiseError(e.Z(), 126); }

void EndOfCode(Engine& e) { e.EndRun(); }

void StatementStartHandler(Engine& e) { e.StatementStart(); }

// PROCEDURE and FUNCTION headers met in the flow, and EDIT.
void CloseAndEnd(Engine& e) {
  e.CloseAllChannels();
  e.EndRun();
}
void EditStatement(Engine& e) {
  e.editRequest = true;
  CloseAndEnd(e);
}

void StopStatement(Engine& e) {
  int answer = e.askStop ? e.askStop() : e.Z().editor.AskStop();
  if (answer == 1) e.EndRun();
}

void ReturnStatement(Engine& e) { e.ReturnUnwind(); }

void StackSizeStatement(Engine& e) { e.ResizeInterpreterStack(e.ops.PopLong()); }

}  // namespace

void RegisterFlowHandlers(Engine& e) {
  for (uint16_t w = 0; w < kHandlerWords; ++w) e.RegisterHandler(w, &SkipOperands);
  e.RegisterToken(kEndOfCodeToken, &EndOfCode);
  e.RegisterToken(kStatementStartToken, &StatementStartHandler);
  for (uint16_t t : {571, 572, 914, 915}) e.RegisterToken(t, &CloseAndEnd);
  e.RegisterToken(942, &EditStatement);
  e.RegisterToken(1013, &StopStatement);
  e.RegisterToken(573, &ReturnStatement);
  e.RegisterToken(938, &StackSizeStatement);
}

void Engine::RegisterOwnHandlers() {
  dispatchBase_ = reinterpret_cast<uintptr_t>(&BadWord);  // every word of the zeroed table runs it
  handlers_[kHandlerWords] = &BadWord;
  RegisterFlowHandlers(*this);
  RegisterOptimisedFormHandlers(*this);
  RegisterEventHandlers(*this);
  RegisterErrorHandlers(*this);
  RegisterLoopHandlers(*this);
  RegisterProcedureHandlers(*this);
  RegisterVariableHandlers(*this);
  RegisterExpressionHandlers(*this);
  RegisterOutputHandlers(*this);
  RegisterTextStatementHandlers(*this);
  RegisterStringFunctionHandlers(*this);
  RegisterDataHandlers(*this);
  RegisterFileStatementHandlers(*this);
  RegisterSequentialFileHandlers(*this);
  RegisterRandomFileHandlers(*this);
  RegisterArrayHandlers(*this);
  RegisterMathsHandlers(*this);
  RegisterRecordHandlers(*this);
  RegisterKeyboardInputHandlers(*this);
  RegisterDateTimeHandlers(*this);
  RegisterSystemCallHandlers(*this);
}

// --- running ---------------------------------------------------------------------------

void Engine::RunProgram(pc::FarPtr code) { Start(code, true); }

void Engine::ContinueProgram(pc::FarPtr code) { Start(code, false); }

void Engine::Start(pc::FarPtr code, bool fresh) {
  editRequest = false;
  statementPointer_ = code;
  if (fresh) {
    savedControlTop_ = 0;
    savedOperandTop_ = 0;
    tryFrame_ = try_frame::kNone;
    contPoint = {};
    ResetDataPointer(*this);
    Randomize(z_, 0);
  }
  control.ResetStackPointer();
  control.SetTop(savedControlTop_);
  ops.SetTop(savedOperandTop_);
  statementTop_ = savedControlTop_;
  statementOps_ = savedOperandTop_;
  eventFlags_ = 0;
  DisarmPoll();
  pc_ = code;
  // Whatever ends the run (its end, an error, QUIT), the tops of the last
  // statement boundary stay for ContinueProgram.
  struct Leave {
    Engine& e;
    bool wasRunning;
    ~Leave() {
      e.savedControlTop_ = e.statementTop_;
      e.savedOperandTop_ = e.statementOps_;
      e.errorUnwinding_ = false;
      e.running = wasRunning;
    }
  } leave{*this, running};
  running = true;
  Dispatch();
}

uint16_t Engine::FetchWordSlow() {
  const auto seg = static_cast<uint16_t>(pc_.seg);
  const auto off = static_cast<uint16_t>(pc_.off);
  pc_.off = (off + 2u) & 0xFFFFu;
  if (pc_.limit == 0) {
    TakeCodeWindow(seg);
    if (off < pc_.limit) {
      uint16_t w;
      std::memcpy(&w, pc_.code + off, 2);
      return w;
    }
  }
  return mem_.Read16(pc::FarPtr(seg, off));
}

namespace {
// Thrown by EndRun; caught by the dispatch loop only.
struct StopDispatch {};
}  // namespace

void Engine::EndRun() { throw StopDispatch{}; }

void Engine::TakeCodeWindow(uint16_t seg) {
  pc_.code = nullptr;
  pc_.limit = 0;
  // The window ends below the video windows, or below the EMS page frame for
  // a segment in upper memory (those pages are remapped at run time), and
  // never wraps inside the segment.
  const uint32_t base = uint32_t{seg} << 4;
  const uint32_t end = base < 0xA0000u ? 0xA0000u : base < 0xE0000u ? 0xE0000u : base;
  const uint32_t bytes = std::min<uint32_t>(end - base, 0x10000u);
  if (bytes < 2) return;
  if (const uint8_t* p = mem_.Span(pc::FarPtr(seg, 0), bytes)) {
    pc_.code = p;
    pc_.limit = bytes - 1;
  }
}

void Engine::TakeRamWindow() {
  // Conventional memory below the video windows, and the upper memory blocks
  // below the EMS page frame: their pages stay plain RAM while a program runs.
  ram_ = mem_.LinearSpan(0, 0xA0000u);
  ramBytes_ = ram_ ? 0xA0000u : 0;
  upperStart_ = upperEnd_ = 0;
  if (!ram_) return;
  // The run of pages from C800:0 on that the same host bytes map one to one.
  constexpr uint32_t kUpperFirst = 0xC8000u;
  constexpr uint32_t kUpperEnd = 0xE0000u;
  uint32_t end = kUpperFirst;
  while (end < kUpperEnd && mem_.LinearSpan(end, pc::Memory::kPageSize) == ram_ + end) end += pc::Memory::kPageSize;
  if (end > kUpperFirst) {
    upperStart_ = kUpperFirst;
    upperEnd_ = end;
  }
}

void Engine::AreasMoved() {
  static_assert(kAreaCount == store::kNameCategories);
  for (unsigned c = 0; c < kAreaCount; ++c) {
    areaWindows_[c] = {};
    const pc::FarPtr a = z_.store.Area(c);
    const uint32_t bytes = uint32_t{z_.store.AreaNameCount(c)} * store::kAreaElementSize[c];
    if (a.IsNull() || bytes == 0 || a.off + bytes > 0x10000u) continue;
    if (uint8_t* host = DataSpan(a, bytes)) areaWindows_[c] = {host, bytes};
  }
}

void Engine::TakeControlWindow() {
  controlHost_ = nullptr;
  controlBytes_ = 0;
  const uint32_t bytes = std::min<uint32_t>(uint32_t{stackParagraphs_} * 16u, 0x10000u);
  if (stackSeg_ == 0 || bytes == 0) return;
  if (uint8_t* host = DataSpan(pc::FarPtr(stackSeg_, 0), bytes)) {
    controlHost_ = host;
    controlBytes_ = bytes;
  }
}

void Engine::Dispatch() {
  const int32_t* const table = dispatchDeltas_.get();
  const uintptr_t base = dispatchBase_;
  for (;;) {
    pc_.limit = 0;  // the code window is taken again at the first fetch
    TakeRamWindow();
    AreasMoved();
    TakeControlWindow();
    const uint16_t startWord = HandlerWordOfToken(kStatementStartToken);
    inlineStartWord_ = handlers_[startWord] == &StatementStartHandler ? startWord : 0x10000u;
    try {
      // The loop ends only by an exception: EndRun's, an error's or a
      // program exit.
      for (;;) reinterpret_cast<Handler>(base + static_cast<uintptr_t>(intptr_t{table[FetchWordWide()]}))(*this);
    } catch (const StopDispatch&) {
      return;
    } catch (const ResumeDispatch&) {
      // An error went to a CATCH part or to the ON ERROR procedure: go on there.
    }
  }
}

void Engine::Poll() {
  // The statements since the last poll count toward the machine's time; in
  // a headless session a loop without service calls thus still sees ticks
  // (and --max-ticks ends it). The countdown stays at 0 (armed) until the
  // poll is done, so a poll that ends in an error is taken again.
  ArmPoll();
  if (quietStatements_ >= kQuietBatch) {
    quietStatements_ -= kQuietBatch;
    z_.m.QuietWork(kQuietBatch);
  }
  // Ticks and input the machine holds are delivered first, so that a
  // Ctrl-Break typed during a loop without service calls is seen here.
  if (z_.m.EventPending()) z_.m.Poll();
  if (eventFlags_ == 0) {
    DisarmPoll();
    return;
  }
  if (eventFlags_ & kBreakRequested) {
    ClearEventBits(kBreakRequested);
    pc::FarPtr onBreak = EventHandler(EventEntry::kBreak);
    if (onBreak.seg != 0) {
      CallEventProcedure(onBreak, pc_);
      return;
    }
    if (onBreak.off == 1) return;  // ON BREAK CONT
    int answer = askStop ? askStop() : z_.editor.AskStop();
    ClearEventBits(kBreakRequested);
    if (answer == 1) RaiseError(z_, -128);
    return;
  }
  if (eventFlags_ & kTracing) {
    pc::FarPtr target = EventHandler(EventEntry::kTrace);
    if (target.seg != 0) {
      // The first RETURN of the stub resumes the statement behind its start word.
      if (!control.HasRoom(6, kProcedureMargin)) RaiseError(z_, 99);
      control.PushFar(pc_);
      control.PushWord(static_cast<uint16_t>(marker::kReturn));
      tracedStatement_ = pc_;
      ClearEventBits(kTracing);
      CallEventProcedure(target, stubs_ + 2);
      return;
    }
    auto channel = static_cast<int16_t>(target.off);
    if (channel == 0) return;
    int16_t out = channel < 0 ? int16_t(-1) : static_cast<int16_t>(channel - 1);
    if (traceOutput) traceOutput(out, TraceLineText(pc_));
  }
}

// --- frames ----------------------------------------------------------------------------

void Engine::ReturnUnwind() {
  for (;;) {
    uint16_t top = control.Top();
    int16_t m = top >= 2 ? static_cast<int16_t>(ControlWord(static_cast<uint16_t>(top - 2))) : int16_t(1);
    uint16_t size = FrameBytes(m);
    // No frame (a RETURN of the main program, or a damaged stack): the stack
    // is left as it is and "Not in proc or for" raised.
    if (size == 0 || size > top) RaiseError(z_, 56);
    auto start = static_cast<uint16_t>(top - size);
    if (m == marker::kTryStop) return;
    if (m == marker::kReturn) {
      pc::FarPtr back(ControlWord(static_cast<uint16_t>(start + 2)), ControlWord(start));
      control.SetTop(start);
      statementTop_ = start;
      if (errorUnwinding_) continue;  // procedures called inside TRY: dropped
      pc_ = back;
      return;
    }
    // Loop frames and plain local slots are only dropped.
    const bool plain = (m < 0 && m != marker::kTry) || m == marker::kEmptySlot || m == marker::kSlot16 ||
                       m == marker::kSlot32 || m == marker::kSlot64;
    if (!plain) {
      if (errorUnwinding_ && start < errorKeepTop_) {
        WriteBackFrame(m, start);
      } else {
        PopFrame(m, start);
      }
    }
    control.SetTop(start);
  }
}

// A frame of the TRY holder's own during an error unwinding, which stays in
// use: VAR parameters give the caller their current values (a string as a
// copy, the slot keeping its own text); local strings and array parameters
// are left as they are until the RETURN.
void Engine::WriteBackFrame(int16_t m, uint16_t start) {
  if (m == marker::kVarString) {
    const pc::FarPtr f = control.At(start);
    z_.heap.AssignString(mem_.ReadFar(f + 4), f);
    return;
  }
  if (m == marker::kVar32 || m == marker::kVarDouble || m == marker::kVar16 || m == marker::kVarByte)
    PopFrame(m, start);
}

void Engine::PopFrame(int16_t m, uint16_t start) {
  pc::FarPtr f = control.At(start);
  const pc::FarPtr empty = z_.heap.EmptyEntry();
  switch (m) {
    case marker::kTry:
      tryFrame_ = control.Word(static_cast<uint16_t>(start + try_frame::kPrevious));
      return;
    case marker::kLocalString: {
      pc::FarPtr entry = mem_.ReadFar(f);
      if (!entry.IsNull() && entry != empty) mem_.WriteFar(entry, pc::FarPtr());
      return;
    }
    case marker::kVar32:
      mem_.Write32(mem_.ReadFar(f + 4), mem_.Read32(f));
      return;
    case marker::kVarDouble: {
      pc::FarPtr to = mem_.ReadFar(f + 8);
      mem_.Write32(to, mem_.Read32(f));
      mem_.Write32(to + 4, mem_.Read32(f + 4));
      return;
    }
    case marker::kVar16:
      mem_.Write16(mem_.ReadFar(f + 2), mem_.Read16(f));
      return;
    case marker::kVarByte:
      mem_.Write8(mem_.ReadFar(f + 2), mem_.Read8(f));
      return;
    case marker::kVarString: {
      pc::FarPtr entry = mem_.ReadFar(f);
      pc::FarPtr callerDescriptor = mem_.ReadFar(f + 4);
      pc::FarPtr old = mem_.ReadFar(callerDescriptor);
      if (!old.IsNull() && old != empty && old != entry) mem_.WriteFar(old, pc::FarPtr());
      mem_.WriteFar(callerDescriptor, entry);
      if (!entry.IsNull() && entry != empty) mem_.WriteFar(entry, callerDescriptor);
      return;
    }
    case marker::kArrayParameter: {
      pc::FarPtr formal = mem_.ReadFar(f);
      pc::FarPtr caller = mem_.ReadFar(f + 20);
      uint8_t current[16];
      uint8_t saved[16];
      mem_.ReadBlock(formal, current, 16);
      mem_.ReadBlock(f + 4, saved, 16);
      mem_.WriteBlock(caller, current, 16);
      mem_.WriteBlock(formal, saved, 16);
      return;
    }
    default:  // loop frames and plain local slots are only dropped
      return;
  }
}

void Engine::EnterProcedure(pc::FarPtr callee, pc::FarPtr returnTo, uint16_t callerSignature) {
  auto signature = static_cast<int16_t>(ReadData<uint16_t>(pc::FarPtr(callee.seg, static_cast<uint16_t>(callee.off - 4))));
  auto local = static_cast<uint16_t>(-static_cast<int16_t>(ReadData<uint16_t>(pc::FarPtr(callee.seg, static_cast<uint16_t>(callee.off - 2)))));
  // The room for the ReturnFrame and the whole local area is tested before
  // anything is written.
  if (!control.HasRoom(6u + local, kProcedureMargin)) RaiseError(z_, 99);
  uint16_t top = control.Top();
  if (uint8_t* f = ControlBytes(top, 6u + local)) {
    // The frame and the local area in plain RAM: written in place.
    const uint16_t frame[3] = {returnTo.off, returnTo.seg, static_cast<uint16_t>(marker::kReturn)};
    std::memcpy(f, frame, 6);
    control.SetTop(static_cast<uint16_t>(top + 6));
    pc_ = callee;
    if (signature != static_cast<int16_t>(callerSignature))
      RaiseError(z_, signature <= static_cast<int16_t>(callerSignature) ? 42 : 43);
    const uint16_t empty = static_cast<uint16_t>(marker::kEmptySlot);
    for (uint16_t i = 0; i < local / 2; ++i) std::memcpy(f + 6 + 2 * i, &empty, 2);
    top = static_cast<uint16_t>(top + 6 + local / 2 * 2);
    control.SetTop(top);
    statementPointer_ = callee;
    statementTop_ = top;
    return;
  }
  WriteData<uint16_t>(control.At(top), returnTo.off);
  WriteData<uint16_t>(control.At(static_cast<uint16_t>(top + 2)), returnTo.seg);
  WriteData<uint16_t>(control.At(static_cast<uint16_t>(top + 4)), static_cast<uint16_t>(marker::kReturn));
  top = static_cast<uint16_t>(top + 6);
  control.SetTop(top);
  pc_ = callee;
  if (signature != static_cast<int16_t>(callerSignature))
    RaiseError(z_, signature <= static_cast<int16_t>(callerSignature) ? 42 : 43);
  for (uint16_t i = 0; i < local / 2; ++i) {
    WriteData<uint16_t>(control.At(top), static_cast<uint16_t>(marker::kEmptySlot));
    top = static_cast<uint16_t>(top + 2);
  }
  control.SetTop(top);
  statementPointer_ = callee;
  statementTop_ = top;
}

void Engine::CallEventProcedure(pc::FarPtr callee, pc::FarPtr returnTo) {
  if (callee.seg == 0) return;
  EnterProcedure(callee, returnTo, 0);
}

void Engine::CheckLoopRoom(uint16_t frameBytes) {
  if (!control.HasRoom(frameBytes, kLoopMargin)) RaiseError(z_, 99);
}

pc::FarPtr Engine::ProcedureEntry(uint16_t offset) const { return mem_.ReadFar(z_.store.Area(12) + offset); }

void Engine::ClearVariables() {
  ClearVariableAreas(z_);
  eventHandlers_ = {};
  tracedStatement_ = {};
}

void Engine::CloseAllChannels() { z_.channels.CloseAll(); }

std::string Engine::TraceLineText(pc::FarPtr code) {
  int32_t line = screen::FindBlockLine(z_, code);
  if (line < 0) return {};
  z_.store.LocateLine(static_cast<uint16_t>(line));
  return z_.store.ExpandLineText();
}

// --- STACKSIZE ---------------------------------------------------------------------------

void Engine::ResizeInterpreterStack(int32_t n) {
  if (control.Top() != 0) RaiseError(z_, 56);
  uint32_t bytes = static_cast<uint32_t>(std::clamp<int32_t>(n, 8000, 65535));
  pc::Machine& m = z_.m;
  const uint16_t oldParagraphs = stackParagraphs_;
  FarFree(m, pc::FarPtr(stackSeg_, 0));
  bool failed = false;
  uint16_t paragraphs = ParagraphsFor(bytes);
  pc::FarPtr block = FarAlloc(m, bytes);
  if (block.IsNull()) {
    failed = true;
    paragraphs = ParagraphsFor(8000);
    block = FarAlloc(m, 8000);
  }
  if (block.IsNull()) {
    // The old block was just given back, so its size can always be had again:
    // the engine never stays without a stack.
    paragraphs = oldParagraphs;
    block = FarAlloc(m, uint32_t(oldParagraphs) * 16u);
  }
  stackSeg_ = block.seg;
  stackParagraphs_ = paragraphs;
  initialSp_ = static_cast<uint16_t>(uint32_t(paragraphs) * 16u - 2u);
  control.Attach(stackSeg_, initialSp_);
  TakeControlWindow();
  statementTop_ = 0;
  if (failed) RaiseError(z_, -8);
}

}  // namespace zel::engine
