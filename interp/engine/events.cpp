// The EventHandlerTable statements: ON ... GOSUB for events, ON BREAK CONT,
// ON x GOSUB, TRON/TROFF/TRACE$, and the TRON procedure's return stub.
#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

template <EventEntry E>
void OnEventGosub(Engine& e) {
  e.SetEventHandler(E, e.ops.PopFar());
}

template <EventEntry E>
void OnEventClear(Engine& e) {
  e.SetEventHandler(E, {});
}

// ON BREAK CONT: offset 1 with segment 0, which no procedure can have.
void OnBreakCont(Engine& e) { e.SetEventHandler(EventEntry::kBreak, pc::FarPtr(0, 1)); }

void Troff(Engine& e) {
  e.ClearEventBits(kTracing);
  e.SetEventHandler(EventEntry::kTrace, {});
}

// TRON n: negative = the screen, 0-99 = channel n (kept as n + 1), else TROFF.
void TronChannel(Engine& e) {
  int32_t n = e.ops.PopLong();
  if (n >= 100) return Troff(e);
  auto kept = static_cast<uint16_t>(n < 0 ? static_cast<int16_t>(n < -32768 ? -1 : n) : n + 1);
  e.SetEventHandler(EventEntry::kTrace, pc::FarPtr(0, kept));
  e.SetEventBits(kTracing);
}

void TronProcedure(Engine& e) {
  pc::FarPtr target = e.ops.PopFar();
  if (target.seg == 0) return Troff(e);
  e.SetEventHandler(EventEntry::kTrace, target);
  e.SetEventBits(kTracing);
}

void TraceText(Engine& e) {
  pc::FarPtr traced = e.TracedStatement();
  std::string text = traced.seg != 0 ? e.TraceLineText(traced) : std::string();
  e.ops.PushFar(e.Z().heap.TempString(text));
}

}  // namespace

void RegisterEventHandlers(Engine& e) {
  e.RegisterToken(934, &OnEventGosub<EventEntry::kMenuMessage>);
  e.RegisterToken(935, &OnEventGosub<EventEntry::kMenuKey>);
  e.RegisterToken(936, &OnEventGosub<EventEntry::kMenuButton>);
  e.RegisterToken(937, &OnEventGosub<EventEntry::kMenu>);
  e.RegisterToken(980, &OnEventGosub<EventEntry::kBreak>);
  e.RegisterToken(981, &OnEventGosub<EventEntry::kError>);
  e.RegisterToken(975, &OnBreakCont);
  e.RegisterToken(982, &OnEventClear<EventEntry::kBreak>);
  e.RegisterToken(983, &OnEventClear<EventEntry::kError>);
  e.RegisterToken(988, &TronProcedure);
  e.RegisterToken(989, &TronChannel);
  e.RegisterToken(990, &Troff);
  e.RegisterToken(991, &TraceText);
  // The TRON procedure returned: tracing goes on, and the RETURN once more
  // runs the traced statement without its start word.
  e.RegisterHandler(kTraceReturnStub, [](Engine& en) {
    en.SetEventBits(kTracing);
    en.ForgetTracedStatement();
    en.ReturnUnwind();
  });
}

}  // namespace zel::engine
