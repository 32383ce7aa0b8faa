// RaiseError's steps in a running program (TRY frames, the ON ERROR procedure,
// the ErrorTrap), TRY and CATCH, and the statements and functions of errors:
// ERROR n, ERR, ERR$, FATAL, GOTO and labels, the old RESUME forms.
#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/interp.h"

namespace zel::engine {

void Engine::Raise(int8_t n) {
  if (n == -128) contPoint = statementPointer_;
  if (n == 14) z_.heap.ReleaseTemporariesForError14();
  err = n;
  // A stop too: the editor puts the cursor on the stopped statement's line.
  failingStatement = statementPointer_;
  failingDuringRun = running;
  // An error while an error unwinds (a damaged stack) goes to the editor.
  const bool nested = errorUnwinding_;
  errorUnwinding_ = false;
  if (n != -128 && running && !nested) {
    if (tryFrame_ != try_frame::kNone) {
      const uint16_t f = tryFrame_;
      auto word = [&](uint16_t at) { return control.Word(static_cast<uint16_t>(f + at)); };
      control.SetTop(statementTop_);
      control.SetStackPointer(word(try_frame::kStackPointer));
      control.SetWord(static_cast<uint16_t>(f + try_frame::kMarker), static_cast<uint16_t>(marker::kTryStop));
      errorUnwinding_ = true;
      errorKeepTop_ = word(try_frame::kControlTop);
      ReturnUnwind();
      errorUnwinding_ = false;
      control.SetWord(static_cast<uint16_t>(f + try_frame::kMarker), static_cast<uint16_t>(marker::kTry));
      control.SetTop(word(try_frame::kControlTop));
      pc_ = pc::FarPtr(word(try_frame::kCodeSegment), word(try_frame::kCatchOffset));
      ops.SetTop(word(try_frame::kOperandTop));
      z_.heap.ReleaseTemporariesNotIn(ops.TopEntries(ops.Top()), ops.Top());
      tryFrame_ = word(try_frame::kPrevious);
      statementTop_ = control.Top();
      throw ResumeDispatch{};
    }
    pc::FarPtr onError = EventHandler(EventEntry::kError);
    if (onError.seg != 0) {
      fatal = true;
      control.ResetStackPointer();
      ops.Reset();
      SetEventHandler(EventEntry::kError, {});  // it runs once
      EnterProcedure(onError, stubs_, 0);
      throw ResumeDispatch{};
    }
  }
  ErrorToTrap();
}

void Engine::ErrorToTrap() {
  z_.mouse.RemoveSoftCursor();
  throw ErrorTrapJump{err};
}

namespace {

void TryStatement(Engine& e) {
  uint16_t catchOffset = e.FetchWord();
  auto frameOffset = static_cast<int16_t>(e.FetchWord());
  ControlStack& c = e.control;
  auto f = static_cast<uint16_t>(c.Top() + frameOffset);
  auto put = [&](uint16_t at, uint16_t v) { c.SetWord(static_cast<uint16_t>(f + at), v); };
  put(try_frame::kStackPointer, c.StackPointer());
  put(try_frame::kControlTop, c.Top());
  put(try_frame::kCatchOffset, catchOffset);
  put(try_frame::kCodeSegment, e.CodeSegment());
  put(try_frame::kOperandTop, e.ops.Top());
  // Run again (a GOTO back over it) while its frame is the active one, the
  // frame keeps the outer TRY as its previous.
  if (e.TryRegister() != f) put(try_frame::kPrevious, e.TryRegister());
  put(try_frame::kMarker, static_cast<uint16_t>(marker::kTry));
  e.SetTryRegister(f);
}

void CatchStatement(Engine& e) { e.ReturnUnwind(); }
void CatchOfFunction(Engine& e) { RaiseError(e.Z(), 124); }

void ErrorStatement(Engine& e) { RaiseError(e.Z(), e.ops.PopLong()); }
void OldFeature(Engine& e) { RaiseError(e.Z(), 79); }

void ErrFunction(Engine& e) { e.ops.PushLong(e.err); }
void FatalFunction(Engine& e) { e.ops.PushLong(e.fatal ? 1 : 0); }
void ErrTextFunction(Engine& e) {
  auto n = static_cast<int16_t>(e.ops.PopLong());
  e.ops.PushFar(e.Z().heap.TempString(ErrorText(n)));
}

void LabelWord(Engine& e) { e.SkipWords(1); }

}  // namespace

void RegisterErrorHandlers(Engine& e) {
  e.RegisterToken(1045, &TryStatement);
  e.RegisterToken(1046, &CatchStatement);
  e.RegisterToken(1047, &CatchOfFunction);
  e.RegisterToken(1012, &ErrorStatement);  // 1052-1063 share its handler word
  for (uint16_t t : {1004, 1005, 1006}) e.RegisterToken(t, &OldFeature);
  e.RegisterToken(978, &ErrFunction);
  e.RegisterToken(979, &ErrTextFunction);
  e.RegisterToken(1029, &FatalFunction);
  e.RegisterToken(984, &LabelWord);
  // The ON ERROR procedure returned: the program stops with its error.
  e.RegisterHandler(kOnErrorReturnStub, [](Engine& en) { en.ErrorToTrap(); });
}

}  // namespace zel::engine
