// Flow words beside the calls: the jump over a DEFFN definition, CONT that falls
// into the next CASE body, the procedure pointer of ON ... GOSUB and TRON, and
// the traced line written to the screen or a channel.
#include <string>

#include "interp/engine/channels.h"
#include "interp/engine/engine.h"
#include "interp/interp.h"
#include "interp/store/tokens.h"

namespace zel::engine {

namespace {

constexpr uint16_t kStatementStart = 277;
constexpr uint16_t kCaseHead = 904;
constexpr uint16_t kCaseListEnd = 907;

uint16_t TokenAt(pc::Memory& mem, pc::FarPtr p) {
  const uint16_t w = mem.Read16(p);
  return w < store::kTokensInUse ? store::kHandlerTokenTable[w] : 0;
}

pc::FarPtr SkipInstruction(pc::Memory& mem, pc::FarPtr p) {
  const int8_t n = store::kOperandCountTable[TokenAt(mem, p)];
  return p + static_cast<uint16_t>(2 + 2 * (n > 0 ? n : 0));
}

// 974: the definition is entered only through its function table entry.
void JumpOverDefinition(Engine& e) { e.JumpWithin(e.FetchWord()); }

// CONT as the last statement of a CASE body: when the next statement is a
// CASE, its body runs without its values being tested; elsewhere nothing.
void ContIntoNextCase(Engine& e) {
  pc::Memory& mem = e.Z().m.Mem();
  pc::FarPtr p = e.ProgramCounter();
  while (TokenAt(mem, p) == kStatementStart) p = p + 2;
  if (TokenAt(mem, p) != kCaseHead) return;
  p = p + 4;
  // Case values hold no counted texts, so stepping by operand counts is safe.
  for (unsigned guard = 0; TokenAt(mem, p) != kCaseListEnd && guard < 1000; ++guard) p = SkipInstruction(mem, p);
  e.Jump(p + 4);
}

// 932: the code pointer of a procedure (segment 0 when it is not defined).
void PushProcedure(Engine& e) { e.ops.PushFar(e.ProcedureEntry(e.FetchWord())); }

// The traced line to the screen (-1) or to channel n; a channel that is not
// open gets nothing. The current output channel is kept.
void WriteTraceLine(Engine& e, int16_t channel, const std::string& text) {
  Channels& ch = e.Z().channels;
  if (channel >= 0 && ch.Value(static_cast<uint32_t>(channel)) == 0) return;
  const int16_t before = ch.CurrentNumber();
  if (channel < 0) {
    ch.SelectScreen();
  } else {
    ch.SelectOutputChannel(channel);
  }
  ch.WriteChars(text);
  ch.WriteChars("\r\n");
  if (before == kScreenNumber) {
    ch.SelectScreen();
  } else if (before == kPrinterNumber) {
    ch.SelectPrinter();
  } else if (ch.Value(static_cast<uint32_t>(before)) != 0) {
    ch.SelectOutputChannel(before);
  } else {
    ch.SelectScreen();
  }
}

}  // namespace

void RegisterFlowExtraHandlers(Engine& e) {
  e.RegisterToken(974, &JumpOverDefinition);
  e.RegisterToken(1008, &ContIntoNextCase);
  e.RegisterToken(932, &PushProcedure);
  if (!e.traceOutput) {
    e.traceOutput = [&e](int16_t channel, const std::string& text) { WriteTraceLine(e, channel, text); };
  }
}

}  // namespace zel::engine
