// Scalar variables in their ProgramAreas and LocalSlots, typed references,
// CLEAR and ClearVariables, and the memory-access statements on virtual memory.
#include "interp/engine/variables.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "interp/engine/arrays.h"
#include "interp/engine/dispatch.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/float_core.h"
#include "interp/engine/integer_types.h"
#include "interp/interp.h"
#include "interp/store/structure_pass.h"
#include "interp/store/tokens.h"

namespace zel::engine {

// --- shared pieces ----------------------------------------------------------------------

void PushReference(OperandStack& ops, Reference r) { ops.PushRaw(ReferenceEntry(r)); }
Reference PopReference(OperandStack& ops) { return ReferenceOfEntry(ops.PopRaw()); }

pc::FarPtr VariableAddress(Interp& z, unsigned category, uint16_t offset) { return z.store.Area(category) + offset; }

int32_t DivideLong(Interp& z, int32_t a, int32_t b) {
  if (b == 0) RaiseError(z, 1);
  const uint32_t ma = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const uint32_t mb = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  uint32_t q = ma / mb;
  if ((a < 0) != (b < 0)) q = 0u - q;
  return static_cast<int32_t>(q);
}

int32_t RemainderLong(Interp& z, int32_t a, int32_t b) {
  if (b == 0) RaiseError(z, 1);
  const uint32_t ma = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const uint32_t mb = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
  uint32_t r = ma % mb;
  if (a < 0) r = 0u - r;
  return static_cast<int32_t>(r);
}

uint64_t SingleToDouble(uint32_t s) {
  const uint64_t sign = uint64_t{s >> 31} << 63;
  const uint32_t exponent = (s >> 23) & 0xFF;
  const uint32_t mantissa = s & 0x7FFFFF;
  if (exponent == 0 && (mantissa >> 16) == 0) return sign;
  return sign | (uint64_t{exponent + 1023 - 127} << 52) | (uint64_t{mantissa} << 29);
}

uint32_t DoubleToSingle(Interp& z, uint64_t x) {
  const uint32_t sign = static_cast<uint32_t>(x >> 63) << 31;
  int32_t exponent = static_cast<int32_t>((x >> 52) & 0x7FF);
  if (exponent == 0) return 0;
  // The 24-bit mantissa with its top bit, rounded up on the first dropped bit.
  uint64_t m = ((x & 0xFFFFFFFFFFFFF) | (uint64_t{1} << 52)) >> 28;  // 25 bits
  m = (m + 1) >> 1;
  if (m >> 24) {
    m >>= 1;
    ++exponent;
  }
  exponent -= 1023 - 127;
  if (exponent <= 0) return 0;
  if (exponent >= 0xFF) RaiseError(z, 5);
  return sign | (static_cast<uint32_t>(exponent) << 23) | (static_cast<uint32_t>(m) & 0x7FFFFF);
}

void MoveBytes(pc::Memory& mem, pc::FarPtr src, pc::FarPtr dst, uint32_t n) {
  const uint32_t s = src.Linear();
  const uint32_t d = dst.Linear();
  if (s < d) {
    for (uint32_t i = n; i-- > 0;) mem.Write8(d + i, mem.Read8(s + i));
  } else {
    for (uint32_t i = 0; i < n; ++i) mem.Write8(d + i, mem.Read8(s + i));
  }
}

void ClearVariableAreas(Interp& z) {
  pc::Memory& mem = z.m.Mem();
  VariableState& v = z.vars;
  // 1. RECORD base and BOUNDARY.
  v.recordBase = 0;
  v.boundary = 0;
  v.currentType = 0xFFFF;
  // 2. The value areas and the record areas.
  for (unsigned c : {0u, 1u, 3u, 4u, 2u, 13u, 14u, 15u, 16u}) {
    pc::FarPtr a = z.store.Area(c);
    if (!a.IsNull()) mem.Fill(a, 0, size_t(z.store.AreaNameCount(c)) * store::kAreaElementSize[c]);
  }
  // 3. Record variables: the entry zeroed, the DOS block of its fourth word freed.
  if (pc::FarPtr a = z.store.Area(17); !a.IsNull()) {
    for (uint32_t k = 0; k < z.store.AreaNameCount(17); ++k) {
      pc::FarPtr entry = a + 8u * k;
      uint16_t block = mem.Read16(entry + 6);
      mem.Fill(entry, 0, 8);
      if (block != 0) FarFree(z.m, pc::FarPtr(block, 0));
    }
  }
  // 4. OPTION BASE.
  v.optionBase = 0;
  // 5. Every array is erased (string elements give their heap entries back).
  EraseAllArrays(z);
  // 6. String variables point at the shared empty string (their entries freed).
  if (pc::FarPtr a = z.store.Area(5); !a.IsNull()) {
    for (uint32_t k = 0; k < z.store.AreaNameCount(5); ++k) {
      pc::FarPtr d = a + 4u * k;
      if (mem.Read32(d) == 0) {
        mem.WriteFar(d, z.heap.EmptyEntry());
      } else {
        z.heap.AssignStringSpace(d, 0);
      }
    }
  }
  // 10 (done first, as nothing reads them in between): the temporaries.
  z.heap.ReleaseTemporariesSince(0);
  for (unsigned i = 0; i < 100; ++i) mem.Write32(z.heap.TemporarySlot(i), 0);
  // 7. The heap restarts in its first block.
  z.heap.RestartStringHeap();
  // 8. Channels.
  z.engine.CloseAllChannels();
  // 11. OPTION BASE again, the matrix base; windows and graphics come with their layers.
  v.optionBase = 0;
  v.matrixBase = 1;
}

namespace {

pc::Memory& Mem(Engine& e) { return e.Z().m.Mem(); }

// The variable named by the next two operand words (area offset, slot
// offset). The global forms ignore the slot word. The local twins address the
// value part of the LocalSlot at control-stack top + slot offset; a slot
// offset of 0 marks a global (one of the two variables of a copy or SWAP twin).
template <bool kLocal = false>
[[gnu::always_inline]] inline pc::FarPtr Operand(Engine& e, unsigned category) {
  const auto [off, slot] = e.FetchWords<2>();
  if constexpr (kLocal) {
    if (slot != 0) return e.control.At(static_cast<uint16_t>(e.control.Top() + slot));
  }
  return VariableAddress(e.Z(), category, off);
}

// The same operand words as a cell: the value's host bytes when its area (or,
// for a local, the InterpreterStack block) lies in the RAM window, else the
// offset to find its address by the general way.
struct Cell {
  uint8_t* host;
  uint16_t offset;  // area offset, or the control-stack offset of a local
  bool local;
  pc::FarPtr Address(Engine& e, unsigned category) const {
    return local ? e.control.At(offset) : VariableAddress(e.Z(), category, offset);
  }
  template <typename U>
  U Load(Engine& e, unsigned category) const {
    if (host != nullptr) [[likely]] {
      U v;
      std::memcpy(&v, host, sizeof v);
      return v;
    }
    return e.ReadData<U>(Address(e, category));
  }
  template <typename U>
  void Store(Engine& e, unsigned category, U v) const {
    if (host != nullptr) [[likely]] {
      std::memcpy(host, &v, sizeof v);
      return;
    }
    e.WriteData<U>(Address(e, category), v);
  }
};
template <unsigned kBytes, bool kLocal = false>
[[gnu::always_inline]] inline Cell OperandCell(Engine& e, unsigned category) {
  const auto [off, slot] = e.FetchWords<2>();
  if constexpr (kLocal) {
    if (slot != 0) {
      const auto at = static_cast<uint16_t>(e.control.Top() + slot);
      return {e.ControlBytes(at, kBytes), at, true};
    }
  }
  return {e.AreaBytes(category, off, kBytes), off, false};
}

// --- the integer types (LongType, WordType, ByteType: integer_types.h) ---------------

enum class Op { kInc, kDec, kAdd, kSub, kMul, kDiv, kAnd, kOr, kXor, kShl, kShr };

constexpr bool TakesValue(Op op) { return op != Op::kInc && op != Op::kDec; }

template <class T>
typename T::U Apply(Interp& z, typename T::U v, Op op, int32_t x) {
  using U = typename T::U;
  constexpr unsigned kBits = sizeof(U) * 8;
  const auto ux = static_cast<uint32_t>(x);
  switch (op) {
    case Op::kInc: return static_cast<U>(v + 1u);
    case Op::kDec: return static_cast<U>(v - 1u);
    case Op::kAdd: return static_cast<U>(v + ux);
    case Op::kSub: return static_cast<U>(v - ux);
    case Op::kMul: return static_cast<U>(uint32_t{v} * ux);
    case Op::kAnd: return static_cast<U>(v & ux);
    case Op::kOr: return static_cast<U>(v | ux);
    case Op::kXor: return static_cast<U>(v ^ ux);
    case Op::kShl:
    case Op::kShr: {
      uint32_t count = ux & 0xFF;
      if constexpr (kBits == 32) count &= 31;
      if (count >= kBits) return 0;
      return op == Op::kShl ? static_cast<U>(uint32_t{v} << count) : static_cast<U>(uint32_t{v} >> count);
    }
    case Op::kDiv:
      if constexpr (kBits == 32) {
        return static_cast<U>(DivideLong(z, static_cast<int32_t>(v), x));
      } else if constexpr (kBits == 16) {
        // Signed 16-bit; -32768 / -1 wraps to -32768.
        const auto d = static_cast<int16_t>(ux);
        if (d == 0) RaiseError(z, 1);
        return static_cast<U>(static_cast<int32_t>(static_cast<int16_t>(v)) / d);
      } else {
        const auto d = static_cast<uint8_t>(ux);
        if (d == 0) RaiseError(z, 1);
        return static_cast<U>(v / d);
      }
  }
  return v;
}

// The word of the long-to-double conversion, which follows most integer
// pushes in expressions (their type is the double): done with the push.
constexpr uint16_t kToDoubleWord = store::kTokenHandlerTable[2];

// The double operators that most often take such a pushed value as their
// right operand: done with the push when the stack holds their left one.
constexpr uint16_t kDoubleAddWord = store::kTokenHandlerTable[7];
constexpr uint16_t kDoubleSubtractWord = store::kTokenHandlerTable[8];
constexpr uint16_t kDoubleMultiplyWord = store::kTokenHandlerTable[5];

// Pushes a double, or, when the next word is one of those operators and the
// push could not overflow, applies it to the top entry at once (the same
// result and the same errors as the two words one after the other).
[[gnu::always_inline]] inline void PushDoubleOperand(Engine& e, uint64_t d) {
  uint64_t* s = e.ops.TopEntries(1);
  if (s != nullptr && !e.ops.Full()) {
    const uint16_t next = e.PeekWord();
    uint64_t r;
    // Where the call-free form does not apply (an error, an 87 build), the
    // value is pushed and the operator's own word runs next as usual.
    if ((next == kDoubleAddWord && hot::Add(s[0], d, r)) || (next == kDoubleSubtractWord && hot::Subtract(s[0], d, r)) ||
        (next == kDoubleMultiplyWord && hot::Multiply(s[0], d, r))) {
      s[0] = r;
      e.SkipWords(1);
      return;
    }
  }
  e.ops.PushRaw(d);
}

// --- whole-number chains -------------------------------------------------------------
// An expression of longs taken as doubles, such as s% + j% - i% + 2, is a run
// of words that each apply one operator to the value on top: a long pushed as
// a double and its operator, or a constant operator. While every value of the
// run is a whole number below 2^53 in magnitude (and the factors of a product
// below 2^36, so that the truncating product omits only zero partial
// products), each double step is exact, and the run gives the whole number of
// the same steps done in 64 bits. Such a run is done at once, after being
// looked at in full: it ends with a conversion to a long (and its store),
// or with the value pushed as a double where it is not zero (the sign of a
// double zero depends on the steps). Anything else, or a value beyond those
// bounds, leaves the words to run one by one.
namespace chain {

constexpr uint16_t kToLongWord = store::kTokenHandlerTable[1];
constexpr uint16_t kModuloWord = store::kTokenHandlerTable[82];
constexpr uint16_t kChrWord = store::kTokenHandlerTable[406];

constexpr int64_t kExact = int64_t{1} << 53;   // every whole number below is a double
constexpr int64_t kFactor = int64_t{1} << 36;  // factors whose low 16-bit digits are zero

// What a word is to a run, by a table over all words, so that the scan
// takes one look per step.
enum Step : uint8_t {
  kNone, kPushGlobal, kPushLocal, kAddConstant, kSubtractConstant, kMultiplyConstant, kShortDouble,
  kAddOne, kSubtractOne, kDoubleTwice,  // the steps without operands, in this order
  // not steps: what PairRunOrPush and LongIndexRunOrPush look for after a long's push
  kIndexUse,
  kUpdateAdd, kUpdateSub, kUpdateLocalAdd, kUpdateLocalSub,
  kIntAdd, kIntSub, kCompare0,  // kCompare0 + the place in kCompareTokens
  kJumpIfFalse = kCompare0 + 6, kPopLong, kPopLocalLong,
  kTwice,  // the optimiser's x% * 2
  kConstCompare0  // kConstCompare0 + the place in index_run::kCompareTokens
};
using index_run::Holds;
// The long comparisons = <> > >= < <=.
constexpr uint16_t kCompareTokens[6] = {132, 133, 134, 135, 136, 137};
constexpr std::array<uint8_t, 0x10000> BuildSteps() {
  std::array<uint8_t, 0x10000> t{};
  const auto word = [](unsigned token) { return store::kTokenHandlerTable[token]; };
  t[word(89)] = kPushGlobal;
  t[word(static_cast<uint16_t>(store::LocalTwin(89)))] = kPushLocal;
  t[word(17)] = kAddConstant;
  t[word(18)] = kSubtractConstant;
  t[word(19)] = kMultiplyConstant;
  t[word(90)] = kAddOne;
  t[word(91)] = kSubtractOne;
  t[word(475)] = kShortDouble;
  t[word(102)] = kDoubleTwice;
  for (unsigned w = 0; w < kHandlerWords; ++w) {
    if (LongIndexUse(static_cast<uint16_t>(w))) t[w] = kIndexUse;
  }
  const auto twin = [&](unsigned token) { return word(static_cast<uint16_t>(store::LocalTwin(static_cast<uint16_t>(token)))); };
  t[word(39)] = kUpdateAdd;
  t[word(40)] = kUpdateSub;
  t[twin(39)] = kUpdateLocalAdd;
  t[twin(40)] = kUpdateLocalSub;
  t[word(65)] = kIntAdd;
  t[word(66)] = kIntSub;
  for (unsigned i = 0; i < 6; ++i) t[word(kCompareTokens[i])] = static_cast<uint8_t>(kCompare0 + i);
  for (uint16_t j : kJumpIfFalseTokens) t[word(j)] = kJumpIfFalse;
  t[word(36)] = kPopLong;
  t[twin(36)] = kPopLocalLong;
  t[word(100)] = kTwice;
  for (unsigned i = 0; i < 6; ++i) t[word(index_run::kCompareTokens[i])] = static_cast<uint8_t>(kConstCompare0 + i);
  return t;
}
// (read-only data: only the page of the handler words is ever read)
constexpr std::array<uint8_t, 0x10000> kSteps = BuildSteps();
[[gnu::always_inline]] inline uint8_t StepOf(uint16_t w) { return kSteps[w]; }

// A double constant that is a whole number below kFactor in magnitude.
[[gnu::always_inline]] inline bool WholeConstant(uint64_t bits, int64_t& n) {
  const double d = std::bit_cast<double>(bits);
  if (!(d > -static_cast<double>(kFactor) && d < static_cast<double>(kFactor))) return false;
  n = static_cast<int64_t>(d);
  return static_cast<double>(n) == d;
}
// (Factors below 2^36 give a product below 2^72: its overflow of 64 bits
// counts as beyond the bound.)
[[gnu::always_inline]] inline bool Product(int64_t& acc, int64_t x) {
  if (acc <= -kFactor || acc >= kFactor || x <= -kFactor || x >= kFactor) return false;
  return !__builtin_mul_overflow(acc, x, &acc);
}
[[gnu::always_inline]] inline bool InLongRange(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
// Exact below 2^53 in magnitude, as LongToDouble is for a long.
[[gnu::always_inline]] inline uint64_t LongToDouble64(int64_t v) { return std::bit_cast<uint64_t>(static_cast<double>(v)); }
// A long cell of a push or a store: local when the word is the local twin
// and names a slot, else in the long area.
[[gnu::always_inline]] inline uint8_t* LongCell(Engine& e, bool local, const uint8_t* operands) {
  const uint16_t slot = WordAt(operands + 2);
  return local && slot != 0 ? e.ControlBytes(static_cast<uint16_t>(e.control.Top() + slot), 4)
                            : e.AreaBytes(area::kLong, WordAt(operands), 4);
}

// The run after a first value acc (its push and conversion already taken):
// true when it was done.
[[gnu::always_inline]] inline bool Run(Engine& e, int64_t acc) {
  if (entry_detail::g_uses87) return false;
  uint32_t bytes;
  const uint8_t* const start = e.CodeAhead(bytes);
  const uint8_t* const end = start + bytes;
  const uint8_t* p = start;
  for (;; ) {
    if (end - p < 2) return false;
    switch (StepOf(WordAt(p))) {
      case kPushGlobal:
      case kPushLocal: {
        // the push, its conversion and the operator: 5 words
        if (end - p < 10 || WordAt(p + 6) != kToDoubleWord) return false;
        const uint8_t* cell = LongCell(e, StepOf(WordAt(p)) == kPushLocal, p + 2);
        if (cell == nullptr) return false;
        int32_t x;
        std::memcpy(&x, cell, 4);
        const uint16_t op = WordAt(p + 8);
        if (op == kDoubleAddWord) {
          acc += x;
        } else if (op == kDoubleSubtractWord) {
          acc -= x;
        } else if (op == kDoubleMultiplyWord) {
          if (!Product(acc, x)) return false;
        } else {
          goto done;
        }
        p += 10;
        break;
      }
      case kAddConstant:
      case kSubtractConstant:
      case kMultiplyConstant: {
        if (end - p < 10) return false;
        const uint8_t step = StepOf(WordAt(p));
        uint64_t bits;
        std::memcpy(&bits, p + 2, 8);
        int64_t c;
        if (!WholeConstant(bits, c)) return false;
        if (step == kAddConstant) {
          acc += c;
        } else if (step == kSubtractConstant) {
          acc -= c;
        } else if (!Product(acc, c)) {
          return false;
        }
        p += 10;
        break;
      }
      case kAddOne:
        ++acc;
        p += 2;
        break;
      case kSubtractOne:
        --acc;
        p += 2;
        break;
      case kDoubleTwice:  // exact: below 2^54 before the bound's test
        acc *= 2;
        p += 2;
        break;
      case kShortDouble: {
        // a constant's MOD: nonzero whole numbers of the long range give the
        // integer remainder with the sign of the dividend
        if (end - p < 6 || WordAt(p + 4) != kModuloWord) goto done;
        int64_t c;
        if (!WholeConstant(uint64_t{WordAt(p + 2)} << 48, c) || c == 0 || !InLongRange(c) || acc == 0 || !InLongRange(acc))
          return false;
        // (in 32 bits, the cheaper division; x MOD -1 is 0)
        acc = c == -1 ? 0 : static_cast<int32_t>(acc) % static_cast<int32_t>(c);
        p += 6;
        break;
      }
      default:
        goto done;
    }
    if (acc <= -kExact || acc >= kExact) return false;
  }
done:
  if (p == start) return false;
  if (end - p >= 2 && WordAt(p) == kToLongWord) {
    // (-2^31 itself goes the general way, as the conversion's own test does)
    if (acc <= INT32_MIN || acc > INT32_MAX) return false;
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(acc));
    if (end - p >= 8) {
      const uint16_t store = WordAt(p + 2);
      if (store == kPopLongWord || store == kPopLocalLongWord) {
        uint8_t* cell = LongCell(e, store == kPopLocalLongWord, p + 4);
        if (cell == nullptr) return false;
        std::memcpy(cell, &v, 4);
        e.TakeWords(static_cast<unsigned>(p - start) / 2 + 4);
        e.EndOfStatement();
        return true;
      }
    }
    // v$ = v$ + CHR$(run): the character goes straight into the append
    if (end - p >= 4 && WordAt(p + 2) == kChrWord) {
      const auto c = static_cast<uint8_t>(v & 0xFF);
      if (AppendToStoredString(e, static_cast<unsigned>(p - start) / 2 + 2, &c, 1, 1)) return true;
    }
    if (e.ops.Full()) return false;
    e.ops.PushLong(static_cast<int32_t>(v));
    e.TakeWords(static_cast<unsigned>(p - start) / 2 + 1);
    return true;
  }
  if (acc == 0 || e.ops.Full()) return false;
  e.ops.PushRaw(LongToDouble64(acc));
  e.TakeWords(static_cast<unsigned>(p - start) / 2);
  return true;
}

// The run, or else the push of acc as a double as the words would do it.
[[gnu::noinline]] void RunOrPush(Engine& e, int64_t acc) {
  if (!Run(e, acc)) PushDoubleOperand(e, LongToDouble64(acc));
}

// Whether a run may start at the word after a long's push and conversion
// (looked at inline, so that other pushes make no call).
[[gnu::always_inline]] inline bool MayStart(uint16_t w) { return StepOf(w) != kNone && StepOf(w) < kIndexUse; }
[[gnu::always_inline]] inline bool IndexUse(uint16_t w) { return StepOf(w) == kIndexUse; }

// After a long's push, its double (the word after the push) as a long, or
// as a double when the conversion follows, perhaps going on in a run.
[[gnu::noinline]] void TwiceOrPush(Engine& e, int32_t v) {
  const auto twice = static_cast<int32_t>(static_cast<uint32_t>(v) << 1);
  e.TakeWords(1);
  if (!e.TakeWordIf(kToDoubleWord)) {
    e.ops.PushLong(twice);
    return;
  }
  if (MayStart(e.PeekWord()) && Run(e, twice)) return;
  PushDoubleOperand(e, LongToDouble(twice));
}

// After a long's push and conversion, a step without operands (+1, -1, or
// the doubling of an x% * 2 whose value stays a double), exact for every
// long; the run goes on where another step follows.
[[gnu::always_inline]] inline bool BareStep(uint16_t w) { return StepOf(w) >= kAddOne && StepOf(w) <= kDoubleTwice; }
[[gnu::noinline]] void BareStepOrRun(Engine& e, int32_t v) {
  const uint8_t step = StepOf(e.PeekWord());
  const int64_t acc = step == kAddOne ? int64_t{v} + 1 : step == kSubtractOne ? int64_t{v} - 1 : int64_t{v} * 2;
  e.TakeWords(1);
  if (MayStart(e.PeekWord())) return RunOrPush(e, acc);
  PushDoubleOperand(e, LongToDouble64(acc));
}

// After a long's push: a second long's push and the comparison with its
// conditional jump (WHILE k% <= n%), or the sum or difference and its store
// (k% = i% + p%); a long variable updated by the value (k% = k% + p%); or a
// comparison with a constant and its jump (IF n% < 2).
// Done at once when all is at hand, else the value is pushed.
[[gnu::always_inline]] inline bool PairUse(uint16_t w) {
  const uint8_t k = StepOf(w);
  return k == kPushGlobal || k == kPushLocal || (k >= kUpdateAdd && k <= kUpdateLocalSub) ||
         (k >= kConstCompare0 && k < kConstCompare0 + 6);
}
[[gnu::noinline]] void PairRunOrPush(Engine& e, int32_t v) {
  uint32_t bytes;
  const uint8_t* p = e.CodeAhead(bytes);
  if (bytes >= 6) {
    const uint8_t kind = StepOf(WordAt(p));
    if (kind >= kConstCompare0 && kind < kConstCompare0 + 6) {
      // IF n% < 2: the comparison with its constant and the conditional jump
      if (bytes >= 10 && StepOf(WordAt(p + 6)) == kJumpIfFalse) {
        int32_t k;
        std::memcpy(&k, p + 2, 4);
        const uint16_t target = WordAt(p + 8);
        e.TakeWords(5);
        if (!Holds(kind - kConstCompare0, v, k)) e.JumpToStatement(target);
        return;
      }
    } else if (kind >= kUpdateAdd && kind <= kUpdateLocalSub) {
      if (uint8_t* cell = LongCell(e, kind >= kUpdateLocalAdd, p + 2)) {
        uint32_t x;
        std::memcpy(&x, cell, 4);
        x = kind == kUpdateAdd || kind == kUpdateLocalAdd ? x + static_cast<uint32_t>(v) : x - static_cast<uint32_t>(v);
        std::memcpy(cell, &x, 4);
        e.TakeWords(3);
        e.EndOfStatement();
        return;
      }
    } else if (bytes >= 10) {
      const uint8_t* cell = LongCell(e, kind == kPushLocal, p + 2);
      const uint8_t op = StepOf(WordAt(p + 6));
      if (cell != nullptr && op >= kCompare0 && op < kJumpIfFalse && bytes >= 12 && StepOf(WordAt(p + 8)) == kJumpIfFalse) {
        int32_t y;
        std::memcpy(&y, cell, 4);
        const uint16_t target = WordAt(p + 10);
        e.TakeWords(6);
        if (!Holds(op - kCompare0, v, y)) e.JumpToStatement(target);
        return;
      }
      if (cell != nullptr && (op == kIntAdd || op == kIntSub) && bytes >= 14) {
        const uint8_t store = StepOf(WordAt(p + 8));
        uint8_t* to = store == kPopLong || store == kPopLocalLong ? LongCell(e, store == kPopLocalLong, p + 10) : nullptr;
        if (to != nullptr) {
          uint32_t y;
          std::memcpy(&y, cell, 4);
          const uint32_t r = op == kIntAdd ? static_cast<uint32_t>(v) + y : static_cast<uint32_t>(v) - y;
          std::memcpy(to, &r, 4);
          e.TakeWords(7);
          e.EndOfStatement();
          return;
        }
      }
    }
  }
  e.ops.PushLong(v);
}

}  // namespace chain

template <class T, bool kLocal = false>
[[gnu::noinline]] void PushValueThrough(Engine& e) {
  using U = typename T::U;
  const int32_t v = T::Widen(OperandCell<sizeof(U), kLocal>(e, T::kArea).template Load<U>(e, T::kArea));
  if (e.TakeWordIf(kToDoubleWord)) {
    PushDoubleOperand(e, LongToDouble(v));
  } else {
    e.ops.PushLong(v);
  }
}

// A long pushed as it is: looked at first, done only when the
// operands, the variable and the stack room are all at hand, so that this
// path calls nothing; everything else goes the general way.
template <class T, bool kLocal = false>
void PushValue(Engine& e) {
  if constexpr (sizeof(typename T::U) == 4) {
    if (const uint8_t* w = e.PeekWords(3)) {
      const uint16_t off = WordAt(w);
      const uint16_t slot = WordAt(w + 2);
      const uint16_t next = WordAt(w + 4);
      const uint8_t* cell = kLocal && slot != 0 ? e.ControlBytes(static_cast<uint16_t>(e.control.Top() + slot), 4)
                                                : e.AreaBytes(T::kArea, off, 4);
      if (cell != nullptr && !e.ops.Full()) {
        int32_t v;
        std::memcpy(&v, cell, 4);
        // (the runs are tail calls, which keeps this path free of a frame)
        if (next != kToDoubleWord) {
          e.TakeWords(2);
          if (chain::IndexUse(next)) return LongIndexRunOrPush(e, v);
          if (chain::PairUse(next)) return chain::PairRunOrPush(e, v);
          if (chain::StepOf(next) == chain::kTwice) return chain::TwiceOrPush(e, v);
          e.ops.PushLong(v);
          return;
        }
        e.TakeWords(3);
        const uint16_t after = e.PeekWord();
        if (chain::MayStart(after)) return chain::BareStep(after) ? chain::BareStepOrRun(e, v) : chain::RunOrPush(e, v);
        PushDoubleOperand(e, LongToDouble(v));
        return;
      }
    }
  }
  PushValueThrough<T, kLocal>(e);
}
template <class T, bool kLocal = false>
[[gnu::noinline]] void PopValueThrough(Engine& e) {
  using U = typename T::U;
  auto v = static_cast<U>(static_cast<uint32_t>(e.ops.PopLong()));
  OperandCell<sizeof(U), kLocal>(e, T::kArea).Store(e, T::kArea, v);
}
// A global long stored the same way: the fast path calls nothing.
template <class T, bool kLocal = false>
void PopValue(Engine& e) {
  if constexpr (!kLocal && sizeof(typename T::U) == 4) {
    if (const uint8_t* w = e.PeekWords(2)) {
      const uint16_t off = WordAt(w);
      uint8_t* cell = e.AreaBytes(T::kArea, off, 4);
      if (cell != nullptr && e.ops.Top() != 0) {
        const auto v = static_cast<uint32_t>(e.ops.PopLong());
        std::memcpy(cell, &v, 4);
        e.TakeWords(2);
        e.EndOfStatement();
        return;
      }
    }
  }
  PopValueThrough<T, kLocal>(e);
}

template <class T, bool kLocal = false>
void Zero(Engine& e) {
  T::Write(Mem(e), Operand<kLocal>(e, T::kArea), 0);
}
template <class T, Op op, bool kLocal = false>
[[gnu::noinline]] void UpdateThrough(Engine& e) {
  using U = typename T::U;
  int32_t x = TakesValue(op) ? e.ops.PopLong() : 0;
  const Cell c = OperandCell<sizeof(U), kLocal>(e, T::kArea);
  c.Store(e, T::kArea, Apply<T>(e.Z(), c.template Load<U>(e, T::kArea), op, x));
}
// A global long updated in place the same way (the division, which may
// raise, always goes the general way).
template <class T, Op op, bool kLocal = false>
void Update(Engine& e) {
  if constexpr (!kLocal && sizeof(typename T::U) == 4 && op != Op::kDiv) {
    if (const uint8_t* w = e.PeekWords(2)) {
      const uint16_t off = WordAt(w);
      uint8_t* cell = e.AreaBytes(T::kArea, off, 4);
      if (cell != nullptr && (!TakesValue(op) || e.ops.Top() != 0)) {
        const int32_t x = TakesValue(op) ? e.ops.PopLong() : 0;
        uint32_t v;
        std::memcpy(&v, cell, 4);
        v = Apply<T>(e.Z(), v, op, x);
        std::memcpy(cell, &v, 4);
        e.TakeWords(2);
        e.EndOfStatement();
        return;
      }
    }
  }
  UpdateThrough<T, op, kLocal>(e);
}
template <class T, Op op>
void UpdateByReference(Engine& e) {
  int32_t x = TakesValue(op) ? e.ops.PopLong() : 0;
  pc::FarPtr p = PopReference(e.ops).at;
  T::Write(Mem(e), p, Apply<T>(e.Z(), T::Read(Mem(e), p), op, x));
}

// --- doubles ------------------------------------------------------------------------

[[gnu::always_inline]] inline uint64_t ApplyDouble(Interp& z, uint64_t v, Op op, uint64_t x) {
  switch (op) {
    case Op::kInc: return DoubleAdd(z, v, kDoubleOne);
    case Op::kDec: return DoubleAdd(z, v, kDoubleOne | kDoubleSignBit);
    case Op::kAdd: return DoubleAdd(z, v, x);
    case Op::kSub:
      if ((x & ~kDoubleSignBit) == 0) return v;
      return DoubleAdd(z, v, x ^ kDoubleSignBit);
    case Op::kMul: return DoubleMultiply(z, v, x);
    case Op::kDiv: return DoubleDivide(z, v, x);
    default: return v;
  }
}

template <Op op, bool kLocal = false>
[[gnu::noinline]] void UpdateDoubleThrough(Engine& e) {
  uint64_t x = TakesValue(op) ? e.ops.PopRaw() : 0;
  const Cell c = OperandCell<8, kLocal>(e, area::kDouble);
  c.Store(e, area::kDouble, ApplyDouble(e.Z(), c.template Load<uint64_t>(e, area::kDouble), op, x));
  e.EndOfStatement();
}
// The call-free form of ApplyDouble: false where an error is to be raised (or
// in an 87 build), and for the division, which goes the general way.
template <Op op>
[[gnu::always_inline]] inline bool HotApplyDouble(uint64_t v, uint64_t x, uint64_t& r) {
  switch (op) {
    case Op::kInc: return hot::Add(v, kDoubleOne, r);
    case Op::kDec: return hot::Add(v, kDoubleOne | kDoubleSignBit, r);
    case Op::kAdd: return hot::Add(v, x, r);
    case Op::kSub:
      if ((x & ~kDoubleSignBit) == 0) {
        r = v;
        return true;
      }
      return hot::Add(v, x ^ kDoubleSignBit, r);
    case Op::kMul: return hot::Multiply(v, x, r);
    default: return false;
  }
}
// A global double updated in place: looked at first, so that the fast path
// calls nothing.
template <Op op, bool kLocal = false>
void UpdateDouble(Engine& e) {
  if constexpr (!kLocal) {
    const uint8_t* w = e.PeekWords(2);
    const uint64_t* s = TakesValue(op) ? e.ops.TopEntries(1) : nullptr;
    if (w != nullptr && (s != nullptr || !TakesValue(op))) {
      const uint16_t off = WordAt(w);
      if (uint8_t* cell = e.AreaBytes(area::kDouble, off, 8)) {
        uint64_t v;
        std::memcpy(&v, cell, 8);
        uint64_t r;
        if (HotApplyDouble<op>(v, s != nullptr ? s[0] : 0, r)) {
          std::memcpy(cell, &r, 8);
          if (TakesValue(op)) e.ops.Drop(1);
          e.TakeWords(2);
          e.EndOfStatement();
          return;
        }
      }
    }
  }
  UpdateDoubleThrough<op, kLocal>(e);
}
template <Op op>
void UpdateDoubleByReference(Engine& e) {
  uint64_t x = TakesValue(op) ? e.ops.PopRaw() : 0;
  pc::FarPtr p = PopReference(e.ops).at;
  Mem(e).Write64(p, ApplyDouble(e.Z(), Mem(e).Read64(p), op, x));
}

template <bool kLocal = false>
[[gnu::noinline]] void PushDoubleVarThrough(Engine& e) {
  e.ops.PushRaw(OperandCell<8, kLocal>(e, area::kDouble).template Load<uint64_t>(e, area::kDouble));
}
template <bool kLocal = false>
[[gnu::noinline]] void PopDoubleVarThrough(Engine& e) {
  uint64_t v = e.ops.PopRaw();
  OperandCell<8, kLocal>(e, area::kDouble).Store(e, area::kDouble, v);
  e.EndOfStatement();
}
// Global doubles pushed and stored the same way.
template <bool kLocal = false>
void PushDoubleVar(Engine& e) {
  if constexpr (!kLocal) {
    if (const uint8_t* w = e.PeekWords(2)) {
      const uint16_t off = WordAt(w);
      const uint8_t* cell = e.AreaBytes(area::kDouble, off, 8);
      if (cell != nullptr && !e.ops.Full()) {
        uint64_t v;
        std::memcpy(&v, cell, 8);
        e.TakeWords(2);
        e.ops.PushRaw(v);
        return;
      }
    }
  }
  PushDoubleVarThrough<kLocal>(e);
}
template <bool kLocal = false>
void PopDoubleVar(Engine& e) {
  if constexpr (!kLocal) {
    const uint8_t* w = e.PeekWords(2);
    const uint64_t* s = e.ops.TopEntries(1);
    if (w != nullptr && s != nullptr) {
      const uint16_t off = WordAt(w);
      if (uint8_t* cell = e.AreaBytes(area::kDouble, off, 8)) {
        std::memcpy(cell, s, 8);
        e.ops.Drop(1);
        e.TakeWords(2);
        e.EndOfStatement();
        return;
      }
    }
  }
  PopDoubleVarThrough<kLocal>(e);
}
template <bool kLocal = false>
void ZeroDouble(Engine& e) { Mem(e).Write64(Operand<kLocal>(e, area::kDouble), 0); }

// --- booleans -------------------------------------------------------------------------

template <bool kLocal = false>
void PushBoolVar(Engine& e) { e.ops.PushBool(Mem(e).Read8(Operand<kLocal>(e, area::kBool)) != 0); }
template <bool kLocal = false>
void PopBoolVar(Engine& e) {
  bool b = e.ops.PopLong() != 0;
  Mem(e).Write8(Operand<kLocal>(e, area::kBool), b ? 0xFF : 0);
}
template <bool kLocal = false>
void ZeroBool(Engine& e) { Mem(e).Write8(Operand<kLocal>(e, area::kBool), 0); }
template <bool kLocal = false>
void SetBool(Engine& e) { Mem(e).Write8(Operand<kLocal>(e, area::kBool), 0xFF); }

template <Op op, bool kLocal = false>
void UpdateBool(Engine& e) {
  bool x = e.ops.PopLong() != 0;
  pc::FarPtr p = Operand<kLocal>(e, area::kBool);
  bool v = Mem(e).Read8(p) != 0;
  bool r = op == Op::kOr ? (v || x) : op == Op::kAnd ? (v && x) : (v != x);
  Mem(e).Write8(p, r ? 0xFF : 0);
}
// One bit through a reference: OR sets on nonzero, AND clears on zero, XOR toggles on nonzero.
template <Op op>
void UpdateBoolBit(Engine& e) {
  bool x = e.ops.PopLong() != 0;
  Reference r = PopReference(e.ops);
  const auto mask = static_cast<uint8_t>(1u << r.bit);
  uint8_t b = Mem(e).Read8(r.at);
  if (op == Op::kOr && x) b = static_cast<uint8_t>(b | mask);
  if (op == Op::kAnd && !x) b = static_cast<uint8_t>(b & ~mask);
  if (op == Op::kXor && x) b = static_cast<uint8_t>(b ^ mask);
  Mem(e).Write8(r.at, b);
}

// --- references, copies, constants, SWAP --------------------------------------------------

template <unsigned kArea, bool kLocal = false>
void PushVariableReference(Engine& e) {
  pc::FarPtr p = Operand<kLocal>(e, kArea);
  if constexpr (kArea == area::kBool) Mem(e).Write8(p, Mem(e).Read8(p) != 0 ? 1 : 0);
  PushReference(e.ops, {p, 0});
}

template <unsigned kArea, unsigned kBytes, bool kLocal = false>
void CopyVariable(Engine& e) {
  pc::FarPtr from = Operand<kLocal>(e, kArea);
  pc::FarPtr to = Operand<kLocal>(e, kArea);
  for (unsigned i = 0; i < kBytes; ++i) Mem(e).Write8(to + i, Mem(e).Read8(from + i));
}

template <unsigned kBytes>
void SwapBytes(pc::Memory& mem, pc::FarPtr a, pc::FarPtr b) {
  for (unsigned i = 0; i < kBytes; ++i) {
    uint8_t x = mem.Read8(a + i);
    mem.Write8(a + i, mem.Read8(b + i));
    mem.Write8(b + i, x);
  }
}
template <unsigned kArea, unsigned kBytes, bool kLocal = false>
void SwapVariables(Engine& e) {
  pc::FarPtr a = Operand<kLocal>(e, kArea);
  pc::FarPtr b = Operand<kLocal>(e, kArea);
  SwapBytes<kBytes>(Mem(e), a, b);
}
template <unsigned kBytes>
void SwapByReference(Engine& e) {
  pc::FarPtr b = PopReference(e.ops).at;
  pc::FarPtr a = PopReference(e.ops).at;
  SwapBytes<kBytes>(Mem(e), a, b);
}

// 218-221: the constant comes first, then the variable's operand pair.
template <bool kLocal = false>
void SetDoubleConstant(Engine& e) {
  uint64_t v = 0;
  for (unsigned i = 0; i < 4; ++i) v |= uint64_t{e.FetchWord()} << (16 * i);
  Mem(e).Write64(Operand<kLocal>(e, area::kDouble), v);
}
template <bool kLocal = false>
void SetLongConstant(Engine& e) {
  uint32_t lo = e.FetchWord();
  uint32_t v = lo | (uint32_t{e.FetchWord()} << 16);
  Mem(e).Write32(Operand<kLocal>(e, area::kLong), v);
}
template <bool kLocal = false>
void SetWordConstant(Engine& e) {
  uint16_t v = e.FetchWord();
  Mem(e).Write16(Operand<kLocal>(e, area::kWord), v);
}
template <bool kLocal = false>
void SetByteConstant(Engine& e) {
  auto v = static_cast<uint8_t>(e.FetchWord());
  Mem(e).Write8(Operand<kLocal>(e, area::kByte), v);
}

// A string variable of token 781: global by area offset, or a local slot.
pc::FarPtr StringOperand(Engine& e) {
  uint16_t off = e.FetchWord();
  uint16_t local = e.FetchWord();
  if (local == 0) return VariableAddress(e.Z(), area::kString, off);
  return e.control.At(static_cast<uint16_t>(e.control.Top() + local));
}
void SwapStringVariables(Engine& e) {
  pc::FarPtr a = StringOperand(e);
  pc::FarPtr b = StringOperand(e);
  e.Z().heap.SwapStrings(a, b);
}

// --- memory access ------------------------------------------------------------------------

pc::FarPtr PopAddress(Engine& e) { return AddressOf(e.ops.PopLong()); }

void PeekByte(Engine& e) { e.ops.PushLong(Mem(e).Read8(PopAddress(e))); }
void PeekWord(Engine& e) { e.ops.PushLong(static_cast<int16_t>(Mem(e).Read16(PopAddress(e)))); }
void PeekCard(Engine& e) { e.ops.PushLong(Mem(e).Read16(PopAddress(e))); }
void PeekLong(Engine& e) { e.ops.PushLong(static_cast<int32_t>(Mem(e).Read32(PopAddress(e)))); }
void PeekDouble(Engine& e) { e.ops.PushRaw(Mem(e).Read64(PopAddress(e))); }
void PeekSingle(Engine& e) { e.ops.PushRaw(SingleToDouble(Mem(e).Read32(PopAddress(e)))); }

void PokeByte(Engine& e) {
  auto v = static_cast<uint32_t>(e.ops.PopLong());
  Mem(e).Write8(PopAddress(e), static_cast<uint8_t>(v));
}
void PokeWord(Engine& e) {
  auto v = static_cast<uint32_t>(e.ops.PopLong());
  Mem(e).Write16(PopAddress(e), static_cast<uint16_t>(v));
}
void PokeLong(Engine& e) {
  auto v = static_cast<uint32_t>(e.ops.PopLong());
  Mem(e).Write32(PopAddress(e), v);
}
void PokeDouble(Engine& e) {
  uint64_t v = e.ops.PopRaw();
  Mem(e).Write64(PopAddress(e), v);
}
void PokeSingle(Engine& e) {
  uint32_t v = DoubleToSingle(e.Z(), e.ops.PopRaw());
  Mem(e).Write32(PopAddress(e), v);
}

void BlockMove(Engine& e) {
  auto n = static_cast<uint16_t>(e.ops.PopLong());
  pc::FarPtr dst = PopAddress(e);
  pc::FarPtr src = PopAddress(e);
  MoveBytes(Mem(e), src, dst, n);
}

uint32_t Count(int32_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0; }

void FillBytes(Engine& e) {
  auto v = static_cast<uint8_t>(e.ops.PopLong());
  uint32_t n = Count(e.ops.PopLong());
  uint32_t a = PopAddress(e).Linear();
  for (uint32_t i = 0; i < n; ++i) Mem(e).Write8(a + i, v);
}
void FillWords(Engine& e) {
  auto v = static_cast<uint16_t>(e.ops.PopLong());
  uint32_t n = Count(e.ops.PopLong()) / 2;
  uint32_t a = PopAddress(e).Linear();
  for (uint32_t i = 0; i < n; ++i) Mem(e).Write16(a + 2 * i, v);
}
void FillLongs(Engine& e) {
  auto v = static_cast<uint32_t>(e.ops.PopLong());
  uint32_t n = Count(e.ops.PopLong()) / 4;
  uint32_t a = PopAddress(e).Linear();
  for (uint32_t i = 0; i < n; ++i) Mem(e).Write32(a + 4 * i, v);
}

template <Op op>
void Combine(Engine& e) {
  uint32_t n = Count(e.ops.PopLong());
  uint32_t d = PopAddress(e).Linear();
  uint32_t s = PopAddress(e).Linear();
  pc::Memory& mem = Mem(e);
  auto f = [](uint32_t a, uint32_t b) { return op == Op::kAnd ? a & b : op == Op::kOr ? a | b : a ^ b; };
  uint32_t i = 0;
  for (; i + 1 < n; i += 2) mem.Write16(d + i, static_cast<uint16_t>(f(mem.Read16(d + i), mem.Read16(s + i))));
  if (i < n) mem.Write8(d + i, static_cast<uint8_t>(f(mem.Read8(d + i), mem.Read8(s + i))));
}

// Token 155: the high half below, the low half on top (seg:off, MAKELONG).
void MakeLong(Engine& e) {
  auto low = static_cast<uint32_t>(e.ops.PopLong());
  auto high = static_cast<uint32_t>(e.ops.PopLong());
  e.ops.PushLong(static_cast<int32_t>((high << 16) | (low & 0xFFFF)));
}

void OptionBase(Engine& e) { e.Z().vars.optionBase = e.ops.PopLong() != 0 ? 1 : 0; }

}  // namespace


bool StoreLongIfNext(Engine& e, int32_t v) {
  if (e.TakeWordIf(kPopLongWord)) {
    OperandCell<4>(e, LongType::kArea).Store(e, LongType::kArea, static_cast<uint32_t>(v));
    e.EndOfStatement();
    return true;
  }
  if (e.TakeWordIf(kPopLocalLongWord)) {
    OperandCell<4, true>(e, LongType::kArea).Store(e, LongType::kArea, static_cast<uint32_t>(v));
    e.EndOfStatement();
    return true;
  }
  return false;
}

namespace {

void ClearStatement(Engine& e) {
  if (e.control.Top() != 0) RaiseError(e.Z(), 56);
  e.ClearVariables();
}

void DuplicateLow(Engine& e) { e.ops.PushRaw(static_cast<uint32_t>(e.ops.PeekRaw())); }
void DuplicateAll(Engine& e) { e.ops.PushRaw(e.ops.PeekRaw()); }

// A global variable instruction and its local twin.
template <Handler kGlobal, Handler kLocal>
void RegisterWithTwin(Engine& e, uint16_t token) {
  e.RegisterToken(token, kGlobal);
  e.RegisterToken(static_cast<uint16_t>(store::LocalTwin(token)), kLocal);
}

template <class T>
void RegisterIntegerFamily(Engine& e, const uint16_t (&t)[13], const uint16_t (&r)[11]) {
  // t: push, pop, zero, inc, dec, add, sub, mul, div, and, or, xor, shl-then-shr pair follows
  RegisterWithTwin<&PushValue<T>, &PushValue<T, true>>(e, t[0]);
  RegisterWithTwin<&PopValue<T>, &PopValue<T, true>>(e, t[1]);
  RegisterWithTwin<&Zero<T>, &Zero<T, true>>(e, t[2]);
  RegisterWithTwin<&Update<T, Op::kInc>, &Update<T, Op::kInc, true>>(e, t[3]);
  RegisterWithTwin<&Update<T, Op::kDec>, &Update<T, Op::kDec, true>>(e, t[4]);
  RegisterWithTwin<&Update<T, Op::kAdd>, &Update<T, Op::kAdd, true>>(e, t[5]);
  RegisterWithTwin<&Update<T, Op::kSub>, &Update<T, Op::kSub, true>>(e, t[6]);
  RegisterWithTwin<&Update<T, Op::kMul>, &Update<T, Op::kMul, true>>(e, t[7]);
  RegisterWithTwin<&Update<T, Op::kDiv>, &Update<T, Op::kDiv, true>>(e, t[8]);
  RegisterWithTwin<&Update<T, Op::kAnd>, &Update<T, Op::kAnd, true>>(e, t[9]);
  RegisterWithTwin<&Update<T, Op::kOr>, &Update<T, Op::kOr, true>>(e, t[10]);
  RegisterWithTwin<&Update<T, Op::kXor>, &Update<T, Op::kXor, true>>(e, t[11]);
  RegisterWithTwin<&Update<T, Op::kShl>, &Update<T, Op::kShl, true>>(e, t[12]);
  RegisterWithTwin<&Update<T, Op::kShr>, &Update<T, Op::kShr, true>>(e, static_cast<uint16_t>(t[12] + 1));
  // r: inc, dec, add, sub, mul, div, or, and, xor, shr, shl through a reference
  e.RegisterToken(r[0], &UpdateByReference<T, Op::kInc>);
  e.RegisterToken(r[1], &UpdateByReference<T, Op::kDec>);
  e.RegisterToken(r[2], &UpdateByReference<T, Op::kAdd>);
  e.RegisterToken(r[3], &UpdateByReference<T, Op::kSub>);
  e.RegisterToken(r[4], &UpdateByReference<T, Op::kMul>);
  e.RegisterToken(r[5], &UpdateByReference<T, Op::kDiv>);
  e.RegisterToken(r[6], &UpdateByReference<T, Op::kOr>);
  e.RegisterToken(r[7], &UpdateByReference<T, Op::kAnd>);
  e.RegisterToken(r[8], &UpdateByReference<T, Op::kXor>);
  e.RegisterToken(r[9], &UpdateByReference<T, Op::kShr>);
  e.RegisterToken(r[10], &UpdateByReference<T, Op::kShl>);
}

}  // namespace

void RegisterVariableHandlers(Engine& e) {
  // %: the shift tokens are 45 (left) and 46 (right); & 187/188; | 196/197.
  RegisterIntegerFamily<LongType>(e, {89, 36, 166, 37, 38, 39, 40, 41, 42, 43, 44, 227, 45},
                                  {503, 504, 496, 497, 498, 499, 500, 501, 502, 505, 506});
  RegisterIntegerFamily<WordType>(e, {160, 161, 168, 178, 179, 180, 181, 182, 183, 185, 184, 186, 187},
                                  {517, 518, 510, 511, 512, 513, 514, 515, 516, 519, 520});
  RegisterIntegerFamily<ByteType>(e, {162, 163, 169, 201, 202, 189, 190, 191, 192, 194, 193, 195, 196},
                                  {528, 529, 521, 522, 523, 524, 525, 526, 527, 530, 531});

  RegisterWithTwin<&PushDoubleVar<>, &PushDoubleVar<true>>(e, 158);
  RegisterWithTwin<&PopDoubleVar<>, &PopDoubleVar<true>>(e, 159);
  RegisterWithTwin<&ZeroDouble<>, &ZeroDouble<true>>(e, 167);
  RegisterWithTwin<&UpdateDouble<Op::kInc>, &UpdateDouble<Op::kInc, true>>(e, 172);
  RegisterWithTwin<&UpdateDouble<Op::kDec>, &UpdateDouble<Op::kDec, true>>(e, 173);
  RegisterWithTwin<&UpdateDouble<Op::kAdd>, &UpdateDouble<Op::kAdd, true>>(e, 174);
  RegisterWithTwin<&UpdateDouble<Op::kSub>, &UpdateDouble<Op::kSub, true>>(e, 175);
  RegisterWithTwin<&UpdateDouble<Op::kMul>, &UpdateDouble<Op::kMul, true>>(e, 176);
  RegisterWithTwin<&UpdateDouble<Op::kDiv>, &UpdateDouble<Op::kDiv, true>>(e, 177);
  e.RegisterToken(490, &UpdateDoubleByReference<Op::kInc>);
  e.RegisterToken(491, &UpdateDoubleByReference<Op::kDec>);
  e.RegisterToken(492, &UpdateDoubleByReference<Op::kAdd>);
  e.RegisterToken(493, &UpdateDoubleByReference<Op::kSub>);
  e.RegisterToken(494, &UpdateDoubleByReference<Op::kMul>);
  e.RegisterToken(495, &UpdateDoubleByReference<Op::kDiv>);

  RegisterWithTwin<&PushBoolVar<>, &PushBoolVar<true>>(e, 164);
  RegisterWithTwin<&PopBoolVar<>, &PopBoolVar<true>>(e, 165);
  RegisterWithTwin<&ZeroBool<>, &ZeroBool<true>>(e, 170);
  RegisterWithTwin<&SetBool<>, &SetBool<true>>(e, 171);
  RegisterWithTwin<&UpdateBool<Op::kOr>, &UpdateBool<Op::kOr, true>>(e, 198);
  RegisterWithTwin<&UpdateBool<Op::kAnd>, &UpdateBool<Op::kAnd, true>>(e, 199);
  RegisterWithTwin<&UpdateBool<Op::kXor>, &UpdateBool<Op::kXor, true>>(e, 200);
  e.RegisterToken(507, &UpdateBoolBit<Op::kOr>);
  e.RegisterToken(508, &UpdateBoolBit<Op::kAnd>);
  e.RegisterToken(509, &UpdateBoolBit<Op::kXor>);

  RegisterWithTwin<&PushVariableReference<area::kDouble>, &PushVariableReference<area::kDouble, true>>(e, 204);
  RegisterWithTwin<&PushVariableReference<area::kLong>, &PushVariableReference<area::kLong, true>>(e, 205);
  RegisterWithTwin<&PushVariableReference<area::kBool>, &PushVariableReference<area::kBool, true>>(e, 206);
  RegisterWithTwin<&PushVariableReference<area::kWord>, &PushVariableReference<area::kWord, true>>(e, 207);
  RegisterWithTwin<&PushVariableReference<area::kByte>, &PushVariableReference<area::kByte, true>>(e, 208);

  RegisterWithTwin<&CopyVariable<area::kDouble, 8>, &CopyVariable<area::kDouble, 8, true>>(e, 213);
  RegisterWithTwin<&CopyVariable<area::kLong, 4>, &CopyVariable<area::kLong, 4, true>>(e, 214);
  RegisterWithTwin<&CopyVariable<area::kBool, 1>, &CopyVariable<area::kBool, 1, true>>(e, 215);
  RegisterWithTwin<&CopyVariable<area::kWord, 2>, &CopyVariable<area::kWord, 2, true>>(e, 216);
  RegisterWithTwin<&CopyVariable<area::kByte, 1>, &CopyVariable<area::kByte, 1, true>>(e, 217);
  RegisterWithTwin<&SetDoubleConstant<>, &SetDoubleConstant<true>>(e, 218);
  RegisterWithTwin<&SetLongConstant<>, &SetLongConstant<true>>(e, 219);
  RegisterWithTwin<&SetWordConstant<>, &SetWordConstant<true>>(e, 220);
  RegisterWithTwin<&SetByteConstant<>, &SetByteConstant<true>>(e, 221);
  RegisterWithTwin<&SwapVariables<area::kDouble, 8>, &SwapVariables<area::kDouble, 8, true>>(e, 222);
  RegisterWithTwin<&SwapVariables<area::kLong, 4>, &SwapVariables<area::kLong, 4, true>>(e, 223);
  RegisterWithTwin<&SwapVariables<area::kWord, 2>, &SwapVariables<area::kWord, 2, true>>(e, 224);
  RegisterWithTwin<&SwapVariables<area::kByte, 1>, &SwapVariables<area::kByte, 1, true>>(e, 225);
  RegisterWithTwin<&SwapVariables<area::kBool, 1>, &SwapVariables<area::kBool, 1, true>>(e, 226);
  e.RegisterToken(209, &SwapByReference<8>);
  e.RegisterToken(210, &SwapByReference<4>);
  e.RegisterToken(211, &SwapByReference<2>);
  e.RegisterToken(212, &SwapByReference<1>);
  e.RegisterToken(781, &SwapStringVariables);

  e.RegisterToken(62, &PeekByte);
  e.RegisterToken(63, &PeekWord);
  e.RegisterToken(290, &PeekCard);
  e.RegisterToken(64, &PeekLong);
  e.RegisterToken(289, &PeekDouble);
  e.RegisterToken(288, &PeekSingle);
  e.RegisterToken(283, &PokeByte);
  e.RegisterToken(284, &PokeWord);
  e.RegisterToken(285, &PokeLong);
  e.RegisterToken(287, &PokeDouble);
  e.RegisterToken(286, &PokeSingle);
  e.RegisterToken(582, &BlockMove);
  e.RegisterToken(863, &FillBytes);
  e.RegisterToken(864, &FillWords);
  e.RegisterToken(865, &FillLongs);
  e.RegisterToken(866, &Combine<Op::kAnd>);
  e.RegisterToken(867, &Combine<Op::kOr>);
  e.RegisterToken(868, &Combine<Op::kXor>);
  e.RegisterToken(155, &MakeLong);
  e.RegisterToken(845, &OptionBase);
  e.RegisterToken(950, &ClearStatement);
  e.RegisterToken(657, &DuplicateLow);
  e.RegisterToken(658, &DuplicateAll);
}

}  // namespace zel::engine
