// The run-time of the block statements: IF/ELSE jumps, WHILE, REPEAT and DO
// loops, EXIT IF, FOR/NEXT over % & | # variables (global and local) with
// their LoopFrames, and the SELECT/CASE scan.
#include <cstdint>
#include <cstring>
#include <limits>

#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_core.h"
#include "interp/engine/integer_types.h"
#include "interp/engine/string_heap.h"
#include "interp/interp.h"
#include "interp/store/structure_pass.h"
#include "interp/store/tokens.h"

namespace zel::engine {

namespace {

// --- jumps ---------------------------------------------------------------------

void Nothing(Engine&) {}

void JumpAlways(Engine& e) { e.JumpToStatement(e.FetchWord()); }

// Pops the condition; false jumps to the operand.
void JumpIfFalse(Engine& e) {
  uint16_t target = e.FetchWord();
  if (e.ops.PopLong() == 0) e.JumpToStatement(target);
}

void ExitIfTrue(Engine& e) {
  uint16_t target = e.FetchWord();
  if (e.ops.PopLong() != 0) e.JumpToStatement(target);
}

// EXIT IF in a FOR loop: the innermost LoopFrame goes with the jump.
void ExitForIfTrue(Engine& e) {
  uint16_t target = e.FetchWord();
  if (e.ops.PopLong() == 0) return;
  int16_t m = e.control.MarkerBelowTop();
  uint16_t bytes = FrameBytes(m);
  if (m < 0 && bytes != 0 && bytes <= e.control.Top())
    e.control.SetTop(static_cast<uint16_t>(e.control.Top() - bytes));
  e.SetStatementLevelTop(e.control.Top());
  e.JumpWithin(target);
}

// --- FOR / NEXT -------------------------------------------------------------------

// Doubles ordered by their bit patterns as signed-magnitude integers (-0.0
// below +0.0), as the loop tests compare them.
constexpr uint64_t OrderKey(uint64_t bits) {
  return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}
constexpr bool DoubleLess(uint64_t a, uint64_t b) { return OrderKey(a) < OrderKey(b); }
constexpr bool DoubleNegative(uint64_t bits) { return (bits >> 63) != 0; }

// The variable's place: a global in its ProgramArea, a local at the
// control-stack top plus its slot offset.
template <bool kLocal>
pc::FarPtr VariableAt(Engine& e, unsigned category, uint16_t areaOffset, uint16_t slot) {
  if constexpr (kLocal) {
    return e.control.At(static_cast<uint16_t>(e.control.Top() + slot));
  } else {
    return e.Z().store.Area(category) + areaOffset;
  }
}

enum Form : unsigned { kTo = 0, kStep = 1, kDownto = 2 };

// The frame a loop pushes: the same table the structure pass sizes local slots
// with, so the two can never disagree.
template <unsigned kCategory, unsigned kForm>
constexpr uint16_t LoopFrame() {
  return static_cast<uint16_t>(store::ForFrameSize(kCategory, kForm));
}

// Integer loops: % (32-bit signed), & (16-bit signed), | (byte, signed step),
// on the variable types of integer_types.h.
template <typename T>
struct IntegerLoop {
  using Value = typename T::Value;
  static constexpr unsigned kCategory = T::kArea;
  static constexpr uint16_t kBytes = sizeof(Value) < 2 ? 2 : sizeof(Value);
  template <class Where>
  static Value Load(Where& at, pc::FarPtr p) {
    return static_cast<Value>(T::Read(at, p));
  }
  template <class Where>
  static void Store(Where& at, pc::FarPtr p, Value v) {
    T::Write(at, p, static_cast<typename T::U>(v));
  }
  static void StoreField(pc::Memory& mem, pc::FarPtr p, Value v) {
    if constexpr (sizeof(Value) == 1) {
      mem.Write16(p, static_cast<uint8_t>(v));
    } else {
      Store(mem, p, v);
    }
  }

  template <unsigned kForm, bool kLocal>
  static void For(Engine& e) {
    const uint16_t area = e.FetchWord();
    const uint16_t slot = e.FetchWord();
    const uint16_t after = e.FetchWord();
    int32_t step = 1;
    if constexpr (kForm == kStep) step = e.ops.PopLong();
    const int32_t limit32 = e.ops.PopLong();
    const int32_t start32 = e.ops.PopLong();
    pc::Memory& mem = e.Z().m.Mem();
    const auto start = static_cast<Value>(start32);
    const auto limit = static_cast<Value>(limit32);
    Store(mem, VariableAt<kLocal>(e, kCategory, area, slot), start);
    // The byte loop's step is a signed byte, tested by its sign like the others.
    const int32_t stepValue = sizeof(Value) == 1 ? static_cast<int8_t>(step) : sizeof(Value) == 2 ? static_cast<int16_t>(step) : step;
    const bool down = kForm == kDownto || (kForm == kStep && stepValue < 0);
    if (down ? start < limit : start > limit) {
      e.JumpWithin(after);
      return;
    }
    const uint16_t frame = LoopFrame<kCategory, kForm>();
    e.CheckLoopRoom(frame);
    const uint16_t at = e.control.Top();
    if constexpr (kForm == kStep) StoreField(mem, e.control.At(at), static_cast<Value>(step));
    StoreField(mem, e.control.At(static_cast<uint16_t>(at + frame - 2 - kBytes)), limit);
    e.control.SetWord(static_cast<uint16_t>(at + frame - 2), static_cast<uint16_t>(-(frame - 2)));
    e.control.SetTop(static_cast<uint16_t>(at + frame));
    e.SetStatementLevelTop(e.control.Top());
  }

  template <unsigned kForm, bool kLocal>
  static void Next(Engine& e) {
    if constexpr (sizeof(Value) != 1) {
      if (NextInPlace<kForm, kLocal>(e)) return;
    }
    NextGeneral<kForm, kLocal>(e);
  }
  template <unsigned kForm, bool kLocal>
  [[gnu::noinline]] static void NextGeneral(Engine& e) {
    const auto [area, slotWord, body] = e.FetchWords<3>();
    const uint16_t slot = kLocal ? slotWord : uint16_t{0};  // read by the local forms only
    NextThrough<kForm, kLocal>(e, area, slot, body);
  }

  // NEXT when its operands, the variable and the frame are all in host
  // windows: looked at first, committed only then, so this path calls
  // nothing but the statement start it jumps to.
  template <unsigned kForm, bool kLocal>
  [[gnu::always_inline]] static bool NextInPlace(Engine& e) {
    const uint8_t* const words = e.PeekWords(3);
    if (words == nullptr) return false;
    const uint16_t area = WordAt(words);
    const uint16_t slot = WordAt(words + 2);
    const uint16_t body = WordAt(words + 4);
    {
      // The common case, the variable and the frame in plain RAM: one window
      // test each, the variable's host bytes read and written in place.
      constexpr uint16_t frame = LoopFrame<kCategory, kForm>();
      const uint16_t top = e.control.Top();
      const auto start = static_cast<uint16_t>(top - frame);
      uint8_t* const varBytes = kLocal ? e.ControlBytes(static_cast<uint16_t>(top + slot), sizeof(Value))
                                       : e.AreaBytes(kCategory, area, sizeof(Value));
      const uint8_t* const frameBytes = e.ControlBytes(start, frame);
      if (varBytes != nullptr && frameBytes != nullptr) {
        Value v;
        Value limit;
        std::memcpy(&v, varBytes, sizeof v);
        std::memcpy(&limit, frameBytes + frame - 2 - kBytes, sizeof limit);
        bool goOn;
        if constexpr (kForm == kStep) {
          Value step;
          std::memcpy(&step, frameBytes, sizeof step);
          // A 16-bit loop takes the downward path for a step of 0 too.
          const bool downward = sizeof(Value) == 2 ? step <= 0 : step < 0;
          const int64_t sum = int64_t{v} + step;
          v = static_cast<Value>(static_cast<uint64_t>(sum));
          goOn = sum == int64_t{v} && (downward ? v >= limit : v <= limit);
        } else if constexpr (kForm == kDownto) {
          goOn = v != std::numeric_limits<Value>::min() && static_cast<Value>(v - 1) >= limit;
          v = static_cast<Value>(static_cast<typename T::U>(v) - 1u);
        } else {
          goOn = v != std::numeric_limits<Value>::max() && static_cast<Value>(v + 1) <= limit;
          v = static_cast<Value>(static_cast<typename T::U>(static_cast<typename T::U>(v) + 1u));
        }
        std::memcpy(varBytes, &v, sizeof v);
        if (goOn) {
          e.JumpToStatement(body);
          return true;
        }
        e.TakeWords(3);
        e.control.SetTop(start);
        e.SetStatementLevelTop(start);
        return true;
      }
    }
    return false;
  }

  // The general NEXT, on the operands already fetched: every form, every
  // place of the cells.
  template <unsigned kForm, bool kLocal>
  [[gnu::noinline]] static void NextThrough(Engine& e, uint16_t area, uint16_t slot, uint16_t body) {
    const uint16_t frame = LoopFrame<kCategory, kForm>();
    const uint16_t top = e.control.Top();
    const uint16_t start = static_cast<uint16_t>(top - frame);
    const pc::FarPtr var = VariableAt<kLocal>(e, kCategory, area, slot);
    const pc::FarPtr limitAt = e.control.At(static_cast<uint16_t>(top - 2 - kBytes));
    const Value limit = Load(e, limitAt);
    const Value v = Load(e, var);
    bool goOn = false;
    Value next = v;
    if constexpr (sizeof(Value) == 1) {
      // Unsigned byte, signed step: a carry out of the byte ends an upward
      // loop; a downward one ends when no carry comes (a wrap below 0).
      uint8_t add = 1;
      bool downward = kForm == kDownto;
      if constexpr (kForm == kDownto) add = 0xFF;
      if constexpr (kForm == kStep) {
        add = static_cast<uint8_t>(e.ReadData<uint16_t>(e.control.At(start)));
        downward = static_cast<int8_t>(add) <= 0;
      }
      const unsigned sum = unsigned(static_cast<uint8_t>(v)) + add;
      next = static_cast<Value>(sum);
      const bool carry = sum > 0xFF;
      if (downward) {
        goOn = carry && next >= limit;
      } else {
        goOn = !carry && next <= limit;
      }
    } else {
      using Wide = int64_t;
      Wide step = 1;
      bool downward = false;
      if constexpr (kForm == kDownto) {
        step = -1;
        downward = true;
      }
      if constexpr (kForm == kStep) {
        step = Load(e, e.control.At(start));
        // A 16-bit loop takes the downward path for a step of 0 too.
        downward = sizeof(Value) == 2 ? step <= 0 : step < 0;
      }
      const Wide sum = Wide(v) + step;
      next = static_cast<Value>(static_cast<uint64_t>(sum));
      const bool overflow = sum != Wide(next);
      if (!overflow) goOn = downward ? next >= limit : next <= limit;
    }
    Store(e, var, next);
    if (goOn) {
      e.JumpWithin(body);
      return;
    }
    e.control.SetTop(start);
    e.SetStatementLevelTop(start);
  }
};

struct DoubleLoop {
  template <unsigned kForm, bool kLocal>
  static void For(Engine& e) {
    const uint16_t area = e.FetchWord();
    const uint16_t slot = e.FetchWord();
    const uint16_t after = e.FetchWord();
    uint64_t step = 0;
    if constexpr (kForm == kStep) step = e.ops.PopRaw();
    const uint64_t limit = e.ops.PopRaw();
    const uint64_t start = e.ops.PopRaw();
    pc::Memory& mem = e.Z().m.Mem();
    pc::FarPtr var = VariableAt<kLocal>(e, 0, area, slot);
    mem.Write64(var, start);
    const bool down = kForm == kDownto || (kForm == kStep && DoubleNegative(step));
    if (down ? DoubleLess(start, limit) : DoubleLess(limit, start)) {
      e.JumpWithin(after);
      return;
    }
    const uint16_t frame = LoopFrame<0, kForm>();
    e.CheckLoopRoom(frame);
    const uint16_t at = e.control.Top();
    if constexpr (kForm == kStep) mem.Write64(e.control.At(at), step);
    mem.Write64(e.control.At(static_cast<uint16_t>(at + frame - 10)), limit);
    e.control.SetWord(static_cast<uint16_t>(at + frame - 2), static_cast<uint16_t>(-(frame - 2)));
    e.control.SetTop(static_cast<uint16_t>(at + frame));
    e.SetStatementLevelTop(e.control.Top());
  }

  template <unsigned kForm, bool kLocal>
  static void Next(Engine& e) {
    const uint16_t area = e.FetchWord();
    const uint16_t slot = e.FetchWord();
    const uint16_t body = e.FetchWord();
    pc::Memory& mem = e.Z().m.Mem();
    const uint16_t frame = LoopFrame<0, kForm>();
    const uint16_t top = e.control.Top();
    const uint16_t start = static_cast<uint16_t>(top - frame);
    constexpr uint64_t kOne = 0x3FF0000000000000ull;
    constexpr uint64_t kMinusOne = 0xBFF0000000000000ull;
    uint64_t step = kOne;
    if constexpr (kForm == kDownto) step = kMinusOne;
    if constexpr (kForm == kStep) step = mem.Read64(e.control.At(start));
    const uint64_t limit = mem.Read64(e.control.At(static_cast<uint16_t>(top - 10)));
    pc::FarPtr var = VariableAt<kLocal>(e, 0, area, slot);
    const uint64_t v = DoubleAdd(e.Z(), mem.Read64(var), step);
    mem.Write64(var, v);
    const bool down = kForm == kDownto || (kForm == kStep && DoubleNegative(step));
    if (down ? !DoubleLess(v, limit) : !DoubleLess(limit, v)) {
      e.JumpWithin(body);
      return;
    }
    e.control.SetTop(start);
    e.SetStatementLevelTop(start);
  }
};

template <typename Loop>
void RegisterLoopGroup(Engine& e, uint16_t global, uint16_t local) {
  e.RegisterToken(global + 0, &Loop::template For<kTo, false>);
  e.RegisterToken(global + 1, &Loop::template For<kStep, false>);
  e.RegisterToken(global + 2, &Loop::template For<kDownto, false>);
  e.RegisterToken(global + 3, &Loop::template Next<kTo, false>);
  e.RegisterToken(global + 4, &Loop::template Next<kStep, false>);
  e.RegisterToken(global + 5, &Loop::template Next<kDownto, false>);
  e.RegisterToken(local + 0, &Loop::template For<kTo, true>);
  e.RegisterToken(local + 1, &Loop::template For<kStep, true>);
  e.RegisterToken(local + 2, &Loop::template For<kDownto, true>);
  e.RegisterToken(local + 3, &Loop::template Next<kTo, true>);
  e.RegisterToken(local + 4, &Loop::template Next<kStep, true>);
  e.RegisterToken(local + 5, &Loop::template Next<kDownto, true>);
}

// --- SELECT -------------------------------------------------------------------------

constexpr uint16_t kCaseTo = 905;
constexpr uint16_t kCaseSeparator = 906;
constexpr uint16_t kCaseListEnd = 907;
constexpr uint16_t kDefault = 911;
constexpr uint16_t kEndSelect = 912;

uint16_t TokenAt(pc::Memory& mem, pc::FarPtr p) {
  uint16_t w = mem.Read16(p);
  return w < store::kTokensInUse ? store::kHandlerTokenTable[w] : 0;
}

// The value of a short constant token (-4 to -1: 883, 882, 881, 605; 0 to 3:
// 601-604; 4 to 8: 876-880).
constexpr int32_t SmallConstant(uint16_t t) {
  if (t >= 601 && t <= 604) return static_cast<int32_t>(t) - 601;
  if (t >= 876 && t <= 880) return static_cast<int32_t>(t) - 872;
  if (t == 605) return -1;
  return 879 - static_cast<int32_t>(t);  // 881 -2, 882 -3, 883 -4
}

// Reads the case value at p (a constant or a % & | variable, global or
// local); false when p holds no value instruction. p moves behind it.
bool ReadCaseValue(Engine& e, pc::FarPtr& p, int32_t& value) {
  pc::Memory& mem = e.Z().m.Mem();
  const uint16_t t = TokenAt(mem, p);
  auto op = [&](unsigned k) { return mem.Read16(p + static_cast<uint16_t>(2 + 2 * k)); };
  auto local = [&](uint16_t slot) { return e.control.At(static_cast<uint16_t>(e.control.Top() + slot)); };
  switch (t) {
    case 4:  // 32-bit constant
      value = static_cast<int32_t>(uint32_t(op(0)) | (uint32_t(op(1)) << 16));
      break;
    case 16:  // 16-bit constant, widened with its sign
      value = static_cast<int16_t>(op(0));
      p = p + 4;
      return true;
    // The short constants -4 to 8 (no operands), as the optimiser writes them.
    case 883: case 882: case 881: case 605:
    case 601: case 602: case 603: case 604:
    case 876: case 877: case 878: case 879: case 880:
      value = SmallConstant(t);
      p = p + 2;
      return true;
    case 89: value = static_cast<int32_t>(mem.Read32(e.Z().store.Area(1) + op(0))); break;
    case 699: value = static_cast<int32_t>(mem.Read32(local(op(1)))); break;
    case 160: value = static_cast<int16_t>(mem.Read16(e.Z().store.Area(3) + op(0))); break;
    case 162: value = mem.Read8(e.Z().store.Area(4) + op(0)); break;
    default: {
      // The local twins of the & and | values.
      const int16_t twin = store::LocalTwin(t);
      if (twin == -160) {
        value = static_cast<int16_t>(mem.Read16(local(op(1))));
      } else if (twin == -162) {
        value = mem.Read8(local(op(1)));
      } else {
        return false;
      }
      break;
    }
  }
  p = p + 6;
  return true;
}

// Skips the instruction at p by its operand count.
pc::FarPtr SkipInstruction(Engine& e, pc::FarPtr p) {
  pc::Memory& mem = e.Z().m.Mem();
  const uint16_t t = TokenAt(mem, p);
  int8_t n = store::kOperandCountTable[t];
  return p + static_cast<uint16_t>(2 + 2 * (n > 0 ? n : 0));
}

// Scans the value lists from the one at p; a match runs its body, no match
// continues behind the SELECT's end.
void ScanCases(Engine& e, pc::FarPtr p) {
  pc::Memory& mem = e.Z().m.Mem();
  const int32_t selector = e.ops.PopLong();
  for (;;) {
    uint16_t t = TokenAt(mem, p);
    if (t == kDefault) {
      e.Jump(p + 4);
      return;
    }
    if (t == kEndSelect) {
      e.Jump(p + 2);
      return;
    }
    // p stands on a CASE word (904 and its operand) or on its first value.
    if (t == 904) p = p + 4;
    bool match = false;
    for (;;) {
      t = TokenAt(mem, p);
      if (t == kCaseListEnd) break;
      if (t == kCaseSeparator) {
        p = p + 2;
        continue;
      }
      int32_t lower = 0;
      if (t == kCaseTo) {
        p = p + 2;
        int32_t upper = 0;
        if (!ReadCaseValue(e, p, upper)) RaiseError(e.Z(), 126);
        match = selector <= upper;
      } else {
        if (!ReadCaseValue(e, p, lower)) RaiseError(e.Z(), 126);
        if (TokenAt(mem, p) == kCaseTo) {
          p = p + 2;
          int32_t upper = 0;
          pc::FarPtr q = p;
          if (ReadCaseValue(e, q, upper)) {
            p = q;
            match = lower <= selector && selector <= upper;
          } else {
            match = selector >= lower;
          }
        } else {
          match = lower == selector;
        }
      }
      if (match) break;
    }
    if (match) {
      while (TokenAt(mem, p) != kCaseListEnd) p = SkipInstruction(e, p);
      e.Jump(p + 4);
      return;
    }
    // The end of this list names the next CASE.
    p = pc::FarPtr(p.seg, mem.Read16(p + 2));
  }
}

void SelectStatement(Engine& e) {
  uint16_t first = e.FetchWord();
  ScanCases(e, pc::FarPtr(e.CodeSegment(), first));
}

// A string selector: its first four characters, little-endian, zero-padded.
void StringSelector(Engine& e) {
  pc::FarPtr descriptor = e.ops.PopFar();
  StringHeap& heap = e.Z().heap;
  pc::Memory& mem = e.Z().m.Mem();
  uint32_t length = heap.Length(descriptor);
  pc::FarPtr chars = heap.Chars(descriptor);
  uint32_t v = 0;
  for (uint32_t i = 0; i < length && i < 4; ++i) v |= uint32_t(mem.Read8(chars + static_cast<uint16_t>(i))) << (8 * i);
  heap.FreeTempString(descriptor);
  e.ops.PushLong(static_cast<int32_t>(v));
}

}  // namespace

void RegisterLoopHandlers(Engine& e) {
  for (uint16_t t : {228, 231, 233, 238, 912}) e.RegisterToken(t, &Nothing);
  for (uint16_t t : {230, 232, 236, 461, 904, 911}) e.RegisterToken(t, &JumpAlways);
  for (uint16_t t : kJumpIfFalseTokens) e.RegisterToken(t, &JumpIfFalse);
  e.RegisterToken(149, &ExitIfTrue);
  e.RegisterToken(607, &ExitForIfTrue);
  RegisterLoopGroup<IntegerLoop<LongType>>(e, 245, 755);
  RegisterLoopGroup<IntegerLoop<WordType>>(e, 257, 761);
  RegisterLoopGroup<IntegerLoop<ByteType>>(e, 263, 767);
  RegisterLoopGroup<DoubleLoop>(e, 269, 773);
  e.RegisterToken(910, &SelectStatement);
  e.RegisterToken(909, &StringSelector);
}

}  // namespace zel::engine
