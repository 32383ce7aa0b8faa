// The run-time of procedures and functions: calls (GOSUB, @, FN, ON x GOSUB),
// value and VAR parameters with their conversions, LOCAL declarations, the
// returns, and GOTO with its control-stack adjustment.
#include <bit>
#include <cmath>
#include <cstdint>

#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/string_heap.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

// Indexes of the store's areas. The two function areas hold 4-byte far pointers to code, reached
// by the byte offset in the token's operand. A label entry begins with its target's far pointer
// and has its loop size at byte 12.
constexpr unsigned kFunctionArea = 19;
constexpr unsigned kStringFunctionArea = 20;
constexpr unsigned kLabelArea = 21;

// --- calls ---------------------------------------------------------------------------

void CallProcedure(Engine& e) {
  const uint16_t entry = e.FetchWord();
  const uint16_t signature = e.FetchWord();
  // Both operand words are fetched before ProgramCounter() is read below, so the return address
  // lies behind them. A procedure without code has segment 0 and raises 40.
  pc::FarPtr callee = e.ProcedureEntry(entry);
  if (callee.seg == 0) RaiseError(e.Z(), 40);
  e.EnterProcedure(callee, e.ProgramCounter(), signature);
}

template <unsigned kArea>
void CallFunction(Engine& e) {
  // A function's result comes back on the operand stack, so a full stack is refused with 14 before
  // anything is fetched or entered.
  if (e.ops.Full()) RaiseError(e.Z(), 14);
  const auto [entry, signature] = e.FetchWords<2>();
  pc::FarPtr callee = pc::FarPtr::FromDword(e.ReadData<uint32_t>(e.Z().store.Area(kArea) + entry));
  if (callee.seg == 0) RaiseError(e.Z(), 123);
  e.EnterProcedure(callee, e.ProgramCounter(), signature);
}

// ON x GOSUB p1, ..., pn: the x-th procedure, or nothing outside 1..n.
void OnGosub(Engine& e) {
  const uint16_t n = e.FetchWord();
  const int32_t x = e.ops.PopLong();
  const pc::FarPtr list = e.ProgramCounter();
  // The list is skipped before the range test, so that execution goes on behind it both when x
  // selects nothing and when the chosen procedure returns.
  e.SkipWords(2u * n);
  if (x < 1 || x > int32_t(n)) return;
  // Each list item takes two words, and the second one is the procedure entry. For x = 3 the
  // offset is 4 * 2 + 2 = 10.
  const uint16_t entry = e.Z().m.Mem().Read16(list + static_cast<uint16_t>(4 * (x - 1) + 2));
  pc::FarPtr callee = e.ProcedureEntry(entry);
  if (callee.seg == 0) RaiseError(e.Z(), 40);
  e.EnterProcedure(callee, e.ProgramCounter(), 0);
}

// --- parameters ------------------------------------------------------------------------

// An argument as the caller pushed it, read as a number: values (-1 double,
// -3 integer) or references to variables (0-4).
struct Number {
  // Tells which field holds the number: d when true, n when false. raw is filled in both cases.
  bool isDouble = false;
  double d = 0;
  int32_t n = 0;
  uint64_t raw = 0;  // the value's bytes, for the boolean OR
};

// Expects the type code to be popped already and takes the one operand below it. References are
// read through their far pointer here, so later steps see only numbers. String codes and unknown
// ones raise 41.
Number PopNumber(Engine& e, int16_t code) {
  pc::Memory& mem = e.Z().m.Mem();
  Number v;
  switch (code) {
    case type_code::kDoubleValue:
      v.raw = e.ops.PopRaw();
      v.isDouble = true;
      break;
    case type_code::kLongValue:
      v.n = e.ops.PopLong();
      v.raw = static_cast<uint32_t>(v.n);
      break;
    case 0: {
      pc::FarPtr p = e.ops.PopFar();
      v.raw = uint64_t(mem.Read32(p)) | (uint64_t(mem.Read32(p + 4)) << 32);
      v.isDouble = true;
      break;
    }
    case 1:
      v.n = static_cast<int32_t>(mem.Read32(e.ops.PopFar()));
      v.raw = static_cast<uint32_t>(v.n);
      break;
    case 2:
      // A boolean variable is a byte, and any nonzero byte becomes -1.
      v.n = mem.Read8(e.ops.PopFar()) != 0 ? -1 : 0;
      v.raw = static_cast<uint32_t>(v.n);
      break;
    case 3:
      // Type 3 is sign-extended, so FFFFh reads as -1, while the byte of type 4 stays in 0..255.
      v.n = static_cast<int16_t>(mem.Read16(e.ops.PopFar()));
      v.raw = static_cast<uint16_t>(v.n);
      break;
    case 4:
      v.n = mem.Read8(e.ops.PopFar());
      v.raw = static_cast<uint32_t>(v.n);
      break;
    default:
      RaiseError(e.Z(), 41);
  }
  if (v.isDouble) v.d = std::bit_cast<double>(v.raw);
  return v;
}

// The 32-bit value of a number: doubles truncated toward zero (error 2 outside
// the range).
int32_t ToLong(Engine& e, const Number& v) {
  if (!v.isDouble) return v.n;
  double t = std::trunc(v.d);
  // The test is written as a negated "in range" so that a NaN, which fails every comparison,
  // raises 2 as well. Because truncation comes first, 2147483647.9 still passes.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) RaiseError(e.Z(), 2);
  return static_cast<int32_t>(t);
}

// Slot operands count from the current top of the control stack. The sum wraps at 16 bits, so an
// operand of FFFAh means six bytes below the top.
pc::FarPtr SlotAt(Engine& e, uint16_t slot) { return e.control.At(static_cast<uint16_t>(e.control.Top() + slot)); }

// Value parameters: type index 0-4 (# % ! & |).
template <unsigned kType>
void ValueParameter(Engine& e) {
  // The first of the two operand words is not used here; the second is the slot.
  const pc::FarPtr slot = SlotAt(e, e.FetchWords<2>()[1]);
  pc::Memory& mem = e.Z().m.Mem();
  const int16_t code = e.ops.PopTypeCode();
  if constexpr (kType == 1) {
    // The frequent case: an integer value for an integer parameter.
    if (code == type_code::kLongValue) {
      e.WriteData<uint32_t>(slot, static_cast<uint32_t>(e.ops.PopLong()));
      // The marker goes directly above the value, here at byte 4. Everything that fills a slot
      // keeps this order, and the walk in GotoLabel relies on finding a marker in the topmost
      // word.
      e.WriteData<uint16_t>(slot + 4, static_cast<uint16_t>(marker::kSlot32));
      return;
    }
  }
  if constexpr (kType == 1) {
    // A double for an integer parameter also skips PopNumber, but goes through ToLong for the same
    // truncation and range error.
    if (code == type_code::kDoubleValue) {
      Number v;
      v.isDouble = true;
      v.d = std::bit_cast<double>(e.ops.PopRaw());
      const int32_t n = ToLong(e, v);
      e.WriteData<uint32_t>(slot, static_cast<uint32_t>(n));
      e.WriteData<uint16_t>(slot + 4, static_cast<uint16_t>(marker::kSlot32));
      return;
    }
  }
  if (code == type_code::kStringValue || code == 5) RaiseError(e.Z(), 41);
  const Number v = PopNumber(e, code);
  if constexpr (kType == 0) {
    const double d = v.isDouble ? v.d : double(v.n);
    const auto bits = std::bit_cast<uint64_t>(d);
    e.WriteData<uint64_t>(slot, bits);
    e.WriteData<uint16_t>(slot + 8, static_cast<uint16_t>(marker::kSlot64));
  } else if constexpr (kType == 1) {
    e.WriteData<uint32_t>(slot, static_cast<uint32_t>(ToLong(e, v)));
    e.WriteData<uint16_t>(slot + 4, static_cast<uint16_t>(marker::kSlot32));
  } else {
    uint16_t word = 0;
    if constexpr (kType == 2) {
      // The test looks at the stored bits and not at a truncated number, so 0.5 gives FFh.
      word = v.raw != 0 ? 0xFF : 0;
    } else {
      // Doubles wrap here instead of raising 2: the remainder modulo 2^32 is truncated and its low
      // bits are kept. For example, 300.7 becomes 300, which type 4 stores as 300 & FFh = 44, and
      // -1.5 becomes FFFFh for type 3.
      const auto n = static_cast<uint32_t>(v.isDouble ? static_cast<int32_t>(static_cast<int64_t>(std::trunc(std::fmod(v.d, 4294967296.0)))) : v.n);
      word = kType == 3 ? static_cast<uint16_t>(n) : static_cast<uint16_t>(n & 0xFF);
    }
    // Even the byte types fill a whole word, which puts the marker at byte 2 for all three.
    mem.Write16(slot, word);
    mem.Write16(slot + 2, static_cast<uint16_t>(marker::kSlot16));
  }
}

void StringParameter(Engine& e) {
  e.SkipWords(1);
  const pc::FarPtr slot = SlotAt(e, e.FetchWord());
  pc::Memory& mem = e.Z().m.Mem();
  const int16_t code = e.ops.PopTypeCode();
  if (code != type_code::kStringValue && code != 5) RaiseError(e.Z(), 41);
  const pc::FarPtr source = e.ops.PopFar();
  // The slot gets a defined descriptor, the shared empty entry, and its marker before AssignString
  // receives it as a target.
  mem.WriteFar(slot, e.Z().heap.EmptyEntry());
  mem.Write16(slot + 4, static_cast<uint16_t>(marker::kLocalString));
  e.Z().heap.AssignString(slot, source);
}

// VAR parameters: the value is copied in now and out at every unwinding.
template <unsigned kType>
void VarParameter(Engine& e) {
  // Sizes and markers by type index. A slot is the value, the caller's far pointer, then the
  // marker: for type 0 at bytes 0, 8 and 12, for type 3 at 0, 2 and 6.
  constexpr uint16_t kValueBytes[] = {8, 4, 2, 2, 2};
  constexpr int16_t kMarkers[] = {marker::kVarDouble, marker::kVar32, marker::kVarByte, marker::kVar16,
                                  marker::kVarByte};
  e.SkipWords(1);
  const pc::FarPtr slot = SlotAt(e, e.FetchWord());
  pc::Memory& mem = e.Z().m.Mem();
  // The type must match exactly, without conversion, because the value goes back into the caller's
  // variable. A plain value has a negative code and is refused too.
  if (e.ops.PopTypeCode() != int16_t(kType)) RaiseError(e.Z(), 41);
  const pc::FarPtr var = e.ops.PopFar();
  if constexpr (kType == 0) {
    mem.Write32(slot, mem.Read32(var));
    mem.Write32(slot + 4, mem.Read32(var + 4));
  } else if constexpr (kType == 1) {
    mem.Write32(slot, mem.Read32(var));
  } else if constexpr (kType == 3) {
    mem.Write16(slot, mem.Read16(var));
  } else {
    mem.Write16(slot, mem.Read8(var));
  }
  mem.WriteFar(slot + kValueBytes[kType], var);
  mem.Write16(slot + static_cast<uint16_t>(kValueBytes[kType] + 4), static_cast<uint16_t>(kMarkers[kType]));
}

void VarStringParameter(Engine& e) {
  e.SkipWords(1);
  const pc::FarPtr slot = SlotAt(e, e.FetchWord());
  pc::Memory& mem = e.Z().m.Mem();
  if (e.ops.PopTypeCode() != 5) RaiseError(e.Z(), 41);
  const pc::FarPtr caller = e.ops.PopFar();
  mem.WriteFar(slot, e.Z().heap.EmptyEntry());
  // The caller's descriptor is kept beside the local copy, so that the unwinding knows where the
  // text goes back.
  mem.WriteFar(slot + 4, caller);
  mem.Write16(slot + 8, static_cast<uint16_t>(marker::kVarString));
  e.Z().heap.AssignString(slot, caller);
}

// --- LOCAL ---------------------------------------------------------------------------

template <unsigned kBytes, int16_t kMarker>
void LocalDeclaration(Engine& e) {
  e.SkipWords(1);
  const pc::FarPtr slot = SlotAt(e, e.FetchWord());
  pc::Memory& mem = e.Z().m.Mem();
  // Runs each time the declaration is met, so a LOCAL inside a loop starts from zero again.
  for (unsigned i = 0; i < kBytes; i += 2) mem.Write16(slot + static_cast<uint16_t>(i), 0);
  mem.Write16(slot + static_cast<uint16_t>(kBytes), static_cast<uint16_t>(kMarker));
}

void LocalString(Engine& e) {
  e.SkipWords(1);
  const pc::FarPtr slot = SlotAt(e, e.FetchWord());
  pc::Memory& mem = e.Z().m.Mem();
  const pc::FarPtr empty = e.Z().heap.EmptyEntry();
  // A LOCAL met again (in a loop) gives its old text back first.
  if (static_cast<int16_t>(mem.Read16(slot + 4)) == marker::kLocalString) {
    pc::FarPtr old = mem.ReadFar(slot);
    // The empty entry is shared by many descriptors and must not be overwritten; only an entry of
    // the local's own is cleared.
    if (!old.IsNull() && old != empty) mem.WriteFar(old, pc::FarPtr());
  }
  mem.WriteFar(slot, empty);
  mem.Write16(slot + 4, static_cast<uint16_t>(marker::kLocalString));
}

// --- returns -------------------------------------------------------------------------

void ReturnWithValue(Engine& e) { e.ReturnUnwind(); }

void ReturnString(Engine& e) {
  // A descriptor in the control stack's segment belongs to a local or a parameter, so its text has
  // to be copied before ReturnUnwind. Other descriptors are passed on unchanged.
  pc::FarPtr result = e.ops.PopFar();
  // A local's text goes with the unwinding: the result becomes a copy.
  if (result.seg == e.control.Segment()) result = e.Z().heap.TempString(e.Z().heap.Text(result));
  e.ops.PushFar(result);
  e.ReturnUnwind();
}

void ExitProcedure(Engine& e) { e.ReturnUnwind(); }

void EndFunctionReached(Engine& e) { RaiseError(e.Z(), 124); }

// --- GOTO --------------------------------------------------------------------------------

// GOTO label: the LoopFrames on top of the control stack are cut back to the
// ones open at the label (its recorded loop size), so that every local keeps
// its place. A jump into a loop that is not open, or out of the current
// procedure or main program (a label in another block), raises 89 ("GOTO error").
void GotoLabel(Engine& e) {
  pc::Memory& mem = e.Z().m.Mem();
  const pc::FarPtr entry = e.Z().store.Area(kLabelArea) + e.FetchWord();
  const pc::FarPtr target = mem.ReadFar(entry);
  if (target.seg == 0 || target.seg != e.CodeSegment()) RaiseError(e.Z(), 89);
  // The loop size is stored negated: an entry of -20 means 20 bytes of open loop frames at the
  // label.
  const auto needed = static_cast<uint16_t>(-static_cast<int16_t>(mem.Read16(entry + 12)));
  // The loop frames from the top down, as far as they go.
  uint16_t frames[64];
  unsigned count = 0;
  uint16_t bytes = 0;
  for (uint16_t top = e.control.Top(); top >= 2 && count < 64;) {
    const auto m = static_cast<int16_t>(e.control.Word(static_cast<uint16_t>(top - 2)));
    // Markers from -2 to -18 are loop frames. Any other word, such as a local's marker, ends the
    // walk, so locals are not cut away.
    if (m > -2 || m < -18) break;
    const uint16_t size = FrameBytes(m);
    // A size of 0 would keep the walk in place, and one larger than top would wrap below zero.
    if (size == 0 || size > top) break;
    frames[count++] = size;
    bytes = static_cast<uint16_t>(bytes + size);
    top = static_cast<uint16_t>(top - size);
  }
  // Frames are dropped from the innermost outward. With sizes 10 and 14 from the top and 14
  // needed, 24 falls to 14 after one; with 12 needed it falls to 0 and the test below fails.
  unsigned pop = 0;
  while (bytes > needed && pop < count) bytes = static_cast<uint16_t>(bytes - frames[pop++]);
  // Raised before the control stack is touched, so a refused GOTO leaves it as it was.
  if (bytes != needed) RaiseError(e.Z(), 89);
  uint16_t top = e.control.Top();
  for (unsigned i = 0; i < pop; ++i) top = static_cast<uint16_t>(top - frames[i]);
  e.control.SetTop(top);
  // The statement-level top must follow the cut, or it would still point above the frames just
  // dropped.
  e.SetStatementLevelTop(top);
  e.Jump(target);
}

}  // namespace

void RegisterFlowExtraHandlers(Engine& e);  // flow_extras.cpp

void RegisterProcedureHandlers(Engine& e) {
  RegisterFlowExtraHandlers(e);
  e.RegisterToken(570, &CallProcedure);
  e.RegisterToken(968, &CallFunction<kFunctionArea>);
  e.RegisterToken(969, &CallFunction<kStringFunctionArea>);
  e.RegisterToken(1016, &OnGosub);
  // The type index is the token minus 847 here, and minus 853 for the VAR parameters below.
  e.RegisterToken(847, &ValueParameter<0>);
  e.RegisterToken(848, &ValueParameter<1>);
  e.RegisterToken(849, &ValueParameter<2>);
  e.RegisterToken(850, &ValueParameter<3>);
  e.RegisterToken(851, &ValueParameter<4>);
  e.RegisterToken(852, &StringParameter);
  e.RegisterToken(853, &VarParameter<0>);
  e.RegisterToken(854, &VarParameter<1>);
  e.RegisterToken(855, &VarParameter<2>);
  e.RegisterToken(856, &VarParameter<3>);
  e.RegisterToken(857, &VarParameter<4>);
  e.RegisterToken(858, &VarStringParameter);
  e.RegisterToken(815, &LocalDeclaration<8, marker::kSlot64>);
  e.RegisterToken(792, &LocalDeclaration<4, marker::kSlot32>);
  // The three remaining numeric types share one handler, since each takes a cleared word and the
  // same marker.
  for (uint16_t t : {816, 817, 818}) e.RegisterToken(t, &LocalDeclaration<2, marker::kSlot16>);
  e.RegisterToken(819, &LocalString);
  e.RegisterToken(970, &ReturnWithValue);
  e.RegisterToken(971, &ReturnString);
  e.RegisterToken(963, &ExitProcedure);
  e.RegisterToken(962, &EndFunctionReached);
  e.RegisterToken(999, &GotoLabel);
}

}  // namespace zel::engine
