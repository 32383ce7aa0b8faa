// The run-time handlers of expression tokens: constants, conversions, the
// double and integer operators and comparisons, string literals,
// concatenation and comparison, and the string variable push and store.
#include <cstring>
#include <optional>

#include "interp/engine/dispatch.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_core.h"
#include "interp/engine/integer_ops.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"
#include "interp/store/structure_pass.h"
#include "interp/store/tokens.h"

namespace zel::engine {

namespace {

// Runs the operators and operands of an expression on the engine's operand stack. A handler reads
// its inline operands from the code words, works on the top stack entries and leaves its result
// there, and RegisterExpressionHandlers ties the handlers to token numbers. Several handlers also
// look at the words that follow and finish a store, an append or a conditional jump themselves.
// Such a shortcut must leave the code position where the next token expects it when it gives up,
// because the ordinary handlers then carry on from there.
Interp& Z(Engine& e) { return e.Z(); }

// The lowest word comes first in the code, so w[3] becomes the top 16 bits.
uint64_t FetchDouble(Engine& e) {
  const std::array<uint16_t, 4> w = e.FetchWords<4>();
  return uint64_t{w[0]} | (uint64_t{w[1]} << 16) | (uint64_t{w[2]} << 32) | (uint64_t{w[3]} << 48);
}
uint32_t FetchLong(Engine& e) {
  // The two fetches stand in separate statements because C++ does not fix the order of two calls
  // within one | expression, and the low word has to be read first.
  uint32_t lo = e.FetchWord();
  return lo | (uint32_t{e.FetchWord()} << 16);
}

// --- constants and conversions -------------------------------------------------------------

// The words of v$ = v$ + x (the appends done as one heap step).
constexpr uint16_t kStringLiteralWord = store::kTokenHandlerTable[404];
constexpr uint16_t kConcatenateWord = store::kTokenHandlerTable[435];
constexpr uint16_t kStoreStringWord = store::kTokenHandlerTable[424];
constexpr uint16_t kStoreLocalStringWord = store::kTokenHandlerTable[static_cast<uint16_t>(store::LocalTwin(424))];
// Whether the four words at w are the concatenation and a store into a
// global string variable, whose area offset goes to off.
[[gnu::always_inline]] inline bool ConcatenateAndGlobalStore(const uint8_t* w, uint16_t& off) {
  // The four words are the concatenation, the store, the area offset and the slot. The local store
  // also counts as global when its slot is 0, just as StringVariable treats it. The caller must
  // have made sure that all four words can be read.
  const uint16_t store = WordAt(w + 2);
  if (WordAt(w) != kConcatenateWord ||
      (store != kStoreStringWord && (store != kStoreLocalStringWord || WordAt(w + 6) != 0)))
    return false;
  off = WordAt(w + 4);
  return true;
}

void PushDoubleConstant(Engine& e) { e.ops.PushRaw(FetchDouble(e)); }
void PushLongConstant(Engine& e) { e.ops.PushLong(static_cast<int32_t>(FetchLong(e))); }
// The word is widened without a sign, so 0xFFFF pushes 65535, not -1.
void PushWordConstant(Engine& e) { e.ops.PushLong(e.FetchWord()); }
// The one word becomes the top 16 bits and the other 48 are zero, which spares three words for a
// double whose lower bits are all clear.
void PushShortDouble(Engine& e) { e.ops.PushRaw(uint64_t{e.FetchWord()} << 48); }

// The value is part of the handler, so the token has no operand words to fetch.
template <int32_t kValue>
void PushSmall(Engine& e) {
  e.ops.PushLong(kValue);
}

[[gnu::noinline]] void ToLongThrough(Engine& e) {
  const int32_t n = DoubleToLong(Z(e), e.ops.PopRaw());
  // When the next word was a store that took n, nothing may be pushed, or a stray entry would stay
  // on the stack.
  if (!StoreLongIfNext(e, n)) e.ops.PushLong(n);
}
// The conversion in place, or straight into the global long that the next
// word stores (an integer assignment): call-free when all is at hand.
void ToLong(Engine& e) {
  uint64_t* s = e.ops.TopEntries(1);
  int32_t n;
  const uint8_t* w = e.PeekWords(3);
  // Nothing has been popped or taken so far, so if one of these tests fails, ToLongThrough starts
  // from an unchanged stack and code position.
  if (s != nullptr && w != nullptr && !entry_detail::g_uses87 && hot::ExactLong(s[0], n)) {
    const uint16_t next = WordAt(w);
    const uint16_t off = WordAt(w + 2);
    if (next == kPopLongWord) {
      // A null cell leaves both branches and ends in ToLongThrough below, still with nothing
      // changed.
      if (uint8_t* cell = e.AreaBytes(area::kLong, off, 4)) {
        std::memcpy(cell, &n, 4);
        e.ops.Drop(1);
        // The three words are the store and its two operands. They are taken here because the
        // store's own handler will not run.
        e.TakeWords(3);
        e.EndOfStatement();
        return;
      }
    } else if (next != kPopLocalLongWord) {
      // The entry keeps the 32 bits with a zero upper half, so -1 is held as 0xFFFFFFFF.
      s[0] = static_cast<uint32_t>(n);
      return;
    }
  }
  ToLongThrough(e);
}
void ToDouble(Engine& e) { e.ops.PushRaw(LongToDouble(e.ops.PopLong())); }

// --- doubles ------------------------------------------------------------------------------

template <uint64_t (*F)(Interp&, uint64_t, uint64_t)>
[[gnu::noinline]] void DoubleBinaryThrough(Engine& e) {
  Interp& z = Z(e);
  e.ops.Combine([&z](uint64_t a, uint64_t b) { return F(z, a, b); });
}
template <uint64_t (*F)(Interp&, uint64_t, uint64_t)>
[[gnu::noinline]] void DoubleWithConstantThrough(Engine& e) {
  // The constant is fetched before the operation, so the code position is already past it when F
  // runs.
  const uint64_t c = FetchDouble(e);
  Interp& z = Z(e);
  e.ops.Replace([&z, c](uint64_t a) { return F(z, a, c); });
}
// The operators on the top entries in place: the call-free form first; an
// error, an 87 build or a short stack go the general way, which raises.
template <bool (*Hot)(uint64_t, uint64_t, uint64_t&), uint64_t (*F)(Interp&, uint64_t, uint64_t)>
void DoubleBinary(Engine& e) {
  // s[0] is the deeper, left operand and s[1] the top one. For 7 - 2 they hold 7 and 2; 5
  // overwrites the 7 and the 2 is dropped.
  if (uint64_t* s = e.ops.TopEntries(2)) {
    uint64_t r;
    // The result goes to r first, so both operands are still intact for DoubleBinaryThrough when
    // the quick form declines.
    if (Hot(s[0], s[1], r)) {
      s[0] = r;
      e.ops.Drop(1);
      return;
    }
  }
  DoubleBinaryThrough<F>(e);
}
template <bool (*Hot)(uint64_t, uint64_t, uint64_t&), uint64_t (*F)(Interp&, uint64_t, uint64_t)>
void DoubleWithConstant(Engine& e) {
  // The constant is only peeked at here. It is taken after success, since
  // DoubleWithConstantThrough fetches it again by itself.
  const uint8_t* w = e.PeekWords(4);
  uint64_t* s = e.ops.TopEntries(1);
  if (w != nullptr && s != nullptr) {
    uint64_t c;
    // The copy avoids an unaligned read. It gives the same value as FetchDouble where the host
    // stores the low byte first.
    std::memcpy(&c, w, 8);
    uint64_t r;
    if (Hot(s[0], c, r)) {
      s[0] = r;
      e.TakeWords(4);
      return;
    }
  }
  DoubleWithConstantThrough<F>(e);
}

// Unary minus: the sign flips unless the top 16 bits are 0.
void NegateDouble(Engine& e) {
  uint64_t a = e.ops.PopRaw();
  // A zero therefore stays a plain zero and does not pick up a sign bit.
  if ((a >> 48) != 0) a ^= kDoubleSignBit;
  e.ops.PushRaw(a);
}

// Comparisons: a against b (30-35), against an inline constant (69-74), or
// against 0 (104, 49, 105-108).
void CompareDoubles(Engine& e, Relation r, bool inlineConstant, bool withZero) {
  // All bits clear is the double 0, which is what b remains for the comparisons against zero.
  uint64_t b = 0;
  if (inlineConstant) b = FetchDouble(e);
  // The right operand lies on top, so it has to be popped before a.
  if (!inlineConstant && !withZero) b = e.ops.PopRaw();
  uint64_t a = e.ops.PopRaw();
  e.ops.PushBool(DoubleHolds(Z(e), r, a, b));
}
// The relation of a comparison token, looked up once per token.
template <uint16_t kToken>
Relation RelationOf() {
  // The optional is dereferenced without a test, so kToken must be a token that
  // DoubleRelationOfToken knows. The lookup runs on the first call for a token and its result is
  // kept.
  static const Relation r = *DoubleRelationOfToken(kToken);
  return r;
}
template <uint16_t kToken>
void CompareTwo(Engine& e) {
  CompareDoubles(e, RelationOf<kToken>(), false, false);
}
template <uint16_t kToken>
void CompareConstant(Engine& e) {
  CompareDoubles(e, RelationOf<kToken>(), true, false);
}
template <uint16_t kToken>
void CompareZero(Engine& e) {
  CompareDoubles(e, RelationOf<kToken>(), false, true);
}

void ApproxEqualDoubles(Engine& e) {
  uint64_t b = e.ops.PopRaw();
  uint64_t a = e.ops.PopRaw();
  e.ops.PushBool(ApproxEqual(a, b));
}

// --- integers -----------------------------------------------------------------------------

uint32_t Rotate(uint32_t v, uint32_t n, unsigned bits, bool left) {
  // The 32-bit mask is written out because shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  v &= mask;
  n %= bits;
  // With n = 0 the opposite shift would be by the full width, again undefined at 32 bits.
  // Otherwise the bits pushed out come back at the other end: 0x81 rotated left by 1 in 8 bits
  // gives 0x102 | 0x01, masked to 0x03.
  if (n == 0) return v;
  return left ? ((v << n) | (v >> (bits - n))) & mask : ((v >> n) | (v << (bits - n))) & mask;
}
// A 16-bit result is widened with its sign and an 8-bit one without: 0xFFFF becomes -1, but 0xFF
// becomes 255.
int32_t Narrow(uint32_t v, unsigned bits) {
  return bits == 16 ? static_cast<int16_t>(v) : static_cast<int32_t>(v & 0xFF);
}

// The six comparisons must stay last, because PushIntResult recognizes them by op >= kEq. The
// endings W and B mark the forms that work on the low 16 and the low 8 bits.
enum class IntOp {
  kAdd, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kEqv, kImp, kShl, kShr, kRol, kRor,
  kShlW, kShrW, kRolW, kRorW, kShlB, kShrB, kRolB, kRorB, kBset, kBclr, kBchg, kBtst, kMin, kMax,
  kEq, kNe, kGt, kGe, kLt, kLe,
};

// Every integer operator but the two divisions, which raise.
int32_t ApplyPureInt(IntOp op, int32_t a, int32_t b) {
  // The arithmetic is done unsigned so that an overflow wraps instead of being undefined:
  // 2147483647 + 1 gives -2147483648.
  const auto ua = static_cast<uint32_t>(a);
  const auto ub = static_cast<uint32_t>(b);
  // The 32-bit forms take the count modulo 32, so a shift by 33 moves one place. The word and byte
  // shifts use n8, which is not cut to the width, so a word shifted by 16 becomes 0.
  const uint32_t n31 = ub & 31;
  const uint32_t n8 = ub & 0xFF;
  uint32_t r = 0;
  switch (op) {
    case IntOp::kAdd: r = ua + ub; break;
    case IntOp::kSub: r = ua - ub; break;
    case IntOp::kMul: r = ua * ub; break;
    case IntOp::kDiv:
    // This value is no quotient. ApplyInt handles both divisions before it comes here, and the
    // table in FoldIntegerToken lists neither.
    case IntOp::kMod: return 0;  // ApplyInt divides
    case IntOp::kAnd: r = ua & ub; break;
    case IntOp::kOr: r = ua | ub; break;
    case IntOp::kXor: r = ua ^ ub; break;
    case IntOp::kEqv: r = ~(ua ^ ub); break;
    // A result bit is 0 only where a has a 1 and b has a 0.
    case IntOp::kImp: r = ~(ua ^ ub) | ub; break;
    case IntOp::kShl: r = ua << n31; break;
    // Zeros come in from the left, so -1 shifted right by 1 gives 2147483647, not -1.
    case IntOp::kShr: r = ua >> n31; break;
    case IntOp::kRol: r = Rotate(ua, n31, 32, true); break;
    case IntOp::kRor: r = Rotate(ua, n31, 32, false); break;
    // The operand is cut to 16 bits first and the result widened with its sign: 0x4000 shifted
    // left by 1 gives 0x8000, which is -32768.
    case IntOp::kShlW: return Narrow(n8 >= 16 ? 0 : (ua & 0xFFFF) << n8, 16);
    case IntOp::kShrW: return Narrow(n8 >= 16 ? 0 : (ua & 0xFFFF) >> n8, 16);
    case IntOp::kRolW: return Narrow(Rotate(ua, n8, 16, true), 16);
    case IntOp::kRorW: return Narrow(Rotate(ua, n8, 16, false), 16);
    case IntOp::kShlB: return Narrow(n8 >= 8 ? 0 : (ua & 0xFF) << n8, 8);
    case IntOp::kShrB: return Narrow(n8 >= 8 ? 0 : (ua & 0xFF) >> n8, 8);
    case IntOp::kRolB: return Narrow(Rotate(ua, n8, 8, true), 8);
    case IntOp::kRorB: return Narrow(Rotate(ua, n8, 8, false), 8);
    case IntOp::kBset: r = ua | (1u << n31); break;
    case IntOp::kBclr: r = ua & ~(1u << n31); break;
    case IntOp::kBchg: r = ua ^ (1u << n31); break;
    case IntOp::kBtst: return (ua >> n31) & 1 ? -1 : 0;
    case IntOp::kMin: return a < b ? a : b;
    case IntOp::kMax: return a > b ? a : b;
    // True is -1, all bits set, so the bitwise AND, OR and NOT also work on truth values.
    case IntOp::kEq: return a == b ? -1 : 0;
    case IntOp::kNe: return a != b ? -1 : 0;
    case IntOp::kGt: return a > b ? -1 : 0;
    case IntOp::kGe: return a >= b ? -1 : 0;
    case IntOp::kLt: return a < b ? -1 : 0;
    case IntOp::kLe: return a <= b ? -1 : 0;
  }
  return static_cast<int32_t>(r);
}

int32_t ApplyInt(Interp& z, IntOp op, int32_t a, int32_t b) {
  // The divisions need the Interp to raise an error, which ApplyPureInt does not have.
  if (op == IntOp::kDiv) return DivideLong(z, a, b);
  if (op == IntOp::kMod) return RemainderLong(z, a, b);
  return ApplyPureInt(op, a, b);
}

// The words of the conditional jumps (IF, WHILE and the other block tests):
// a comparison followed by one of them is decided and jumped on at once.
constexpr uint16_t kJumpIfFalseWords[] = {
    store::kTokenHandlerTable[kJumpIfFalseTokens[0]], store::kTokenHandlerTable[kJumpIfFalseTokens[1]],
    store::kTokenHandlerTable[kJumpIfFalseTokens[2]], store::kTokenHandlerTable[kJumpIfFalseTokens[3]]};

// Pushes an integer result, or, for a comparison followed by a conditional
// jump, takes the jump's operand and jumps when the result is false.
template <IntOp op>
[[gnu::always_inline]] inline void PushIntResult(Engine& e, int32_t r) {
  // The test is settled at compile time, so the arithmetic operators carry no peek at the next
  // word.
  if constexpr (op >= IntOp::kEq) {
    const uint16_t next = e.PeekWord();
    if (next == kJumpIfFalseWords[0] || next == kJumpIfFalseWords[1] || next == kJumpIfFalseWords[2] ||
        next == kJumpIfFalseWords[3]) {
      e.SkipWords(1);
      // The jump's operand is fetched even when no jump follows, or it would be run as the next
      // token. For 3 > 2, r is -1 and execution goes on behind the operand; for 2 > 3, r is 0 and
      // the jump is made. The truth value is pushed in neither case.
      const uint16_t target = e.FetchWord();
      if (r == 0) e.JumpToStatement(target);
      return;
    }
  }
  e.ops.PushLong(r);
}

template <IntOp op>
void IntBinary(Engine& e) {
  // The right operand was pushed last, so it comes off first; the order matters for subtraction,
  // division, shifts and the ordered comparisons.
  int32_t b = e.ops.PopLong();
  int32_t a = e.ops.PopLong();
  PushIntResult<op>(e, ApplyInt(Z(e), op, a, b));
}
template <IntOp op>
void IntWithLong(Engine& e) {
  // The constant has to be out of the way before PushIntResult peeks, which would otherwise see it
  // in place of the next token.
  auto c = static_cast<int32_t>(FetchLong(e));
  PushIntResult<op>(e, ApplyInt(Z(e), op, e.ops.PopLong(), c));
}
template <IntOp op>
void IntWithWord(Engine& e) {
  // The constant is widened without a sign, so it lies between 0 and 65535.
  int32_t c = e.FetchWord();
  PushIntResult<op>(e, ApplyInt(Z(e), op, e.ops.PopLong(), c));
}

enum class Unary { kNot, kLogicalNot, kTruth, kAbs, kNeg, kSign, kSucc, kPred, kOdd, kEven, kTwice, kHalf,
                   kSwapHalves, kWord, kCard, kByte, kPositive, kNonNegative, kNegative, kNonPositive };

int32_t ApplyUnary(Unary op, int32_t x) {
  const auto u = static_cast<uint32_t>(x);
  switch (op) {
    case Unary::kNot: return static_cast<int32_t>(~u);
    case Unary::kLogicalNot: return x == 0 ? -1 : 0;
    case Unary::kTruth: return x != 0 ? -1 : 0;
    // Negating as unsigned keeps the lowest long defined: the absolute value of -2147483648 is
    // -2147483648 again.
    case Unary::kAbs: return x < 0 ? static_cast<int32_t>(0u - u) : x;
    case Unary::kNeg: return static_cast<int32_t>(0u - u);
    case Unary::kSign: return x < 0 ? -1 : x > 0 ? 1 : 0;
    case Unary::kSucc: return static_cast<int32_t>(u + 1);
    case Unary::kPred: return static_cast<int32_t>(u - 1);
    case Unary::kOdd: return (u & 1) ? -1 : 0;
    case Unary::kEven: return (u & 1) ? 0 : -1;
    case Unary::kTwice: return static_cast<int32_t>(u << 1);
    // The division rounds toward zero, so -3 gives -1, where an arithmetic shift would give -2.
    case Unary::kHalf: return x / 2;
    case Unary::kSwapHalves: return static_cast<int32_t>((u << 16) | (u >> 16));
    // The low word is read with its sign here and without it in kCard: 0x8000 gives -32768 here
    // and 32768 there.
    case Unary::kWord: return static_cast<int16_t>(u);
    case Unary::kCard: return static_cast<int32_t>(u & 0xFFFF);
    case Unary::kByte: return static_cast<int32_t>(u & 0xFF);
    case Unary::kPositive: return x > 0 ? -1 : 0;
    case Unary::kNonNegative: return x >= 0 ? -1 : 0;
    case Unary::kNegative: return x < 0 ? -1 : 0;
    case Unary::kNonPositive: return x <= 0 ? -1 : 0;
  }
  return x;
}
template <Unary op>
void IntUnary(Engine& e) {
  e.ops.PushLong(ApplyUnary(op, e.ops.PopLong()));
}

// SCALE(a, b, c): signed 16-bit a * b / c; c = 0 raises 1, the quotient is
// cut to 16 bits and widened with its sign.
void Scale(Engine& e) {
  // All three operands are cut to 16 bits first, so a * b fits a long, being 32768 * 32768 at
  // most. SCALE(300, 200, 6) passes through 60000 and gives 10000. SCALE(30000, 4, 1) reaches
  // 120000, which is cut to -11072.
  int32_t c = static_cast<int16_t>(e.ops.PopLong());
  int32_t b = static_cast<int16_t>(e.ops.PopLong());
  int32_t a = static_cast<int16_t>(e.ops.PopLong());
  e.ops.PushLong(static_cast<int16_t>(static_cast<uint32_t>(DivideLong(Z(e), a * b, c))));
}

// The BOUND family: the value stays; a failed check raises 45.
void BoundRange(Engine& e) {
  // The limits were pushed after the value, upper one last, so they come off in reverse. Both
  // limits themselves are allowed.
  int32_t hi = e.ops.PopLong();
  int32_t lo = e.ops.PopLong();
  int32_t x = e.ops.PopLong();
  if (x < lo || x > hi) RaiseError(Z(e), 45);
  // Reached only with a value in range, since RaiseError does not return.
  e.ops.PushLong(x);
}
template <int32_t kLo, int32_t kHi>
void BoundFixed(Engine& e) {
  // The entry is only peeked at, so a value in range needs no push. The check uses its low 32 bits
  // as a signed long.
  int32_t x = static_cast<int32_t>(static_cast<uint32_t>(e.ops.PeekRaw()));
  if (x < kLo || x > kHi) RaiseError(Z(e), 45);
}

// --- strings ------------------------------------------------------------------------------

// The literal's length word and characters straight from the code window
// when they lie in it.
void StringLiteral(Engine& e) {
  if (const uint8_t* head = e.PeekWords(1)) {
    const uint16_t n = WordAt(head);
    // One length word plus the characters, rounded up to whole words: five characters take 1 + 3 =
    // 4 words.
    const unsigned words = 1u + (n + 1u) / 2u;
    pc::FarPtr t;
    // Tried first, because v$ = v$ + "literal" then needs no temporary copy. The 1 is the single
    // stack entry below the literal, the left operand.
    if (const uint8_t* w = e.PeekWords(words); w != nullptr && AppendToStoredString(e, words, w + 2, n, 1)) return;
    if (const uint8_t* w = e.PeekWords(words); w != nullptr && Z(e).heap.TempCopyHost(w + 2, n, t)) {
      e.TakeWords(words);
      e.ops.PushFar(t);
      return;
    }
  }
  // Fetching the length leaves the program counter on the first character, where TempCopy reads,
  // so the characters may be skipped only after the copy.
  uint16_t n = e.FetchWord();
  pc::FarPtr t = Z(e).heap.TempCopy(e.ProgramCounter(), n);
  e.SkipWords((n + 1u) / 2u);
  e.ops.PushFar(t);
}

// Declared ahead because Concatenate compares handler addresses with StoreStringVariable and reads
// the store's operands through StringVariable.
template <bool kLocal>
pc::FarPtr StringVariable(Engine& e);
template <bool kLocal>
void StoreStringVariable(Engine& e);

// When the next word stores into a string variable (v$ = x + y), the sum goes
// straight to it; the store's words are taken only when that succeeded.
void Concatenate(Engine& e) {
  // The right-hand string is on top. Both are popped before any shortcut is tried, so every way
  // out must either store the sum or push it.
  pc::FarPtr b = e.ops.PopFar();
  pc::FarPtr a = e.ops.PopFar();
  StringHeap& heap = Z(e).heap;
  // A global store (its words in the window): the descriptor's host bytes
  // come from the string area.
  if (const uint8_t* w = e.PeekWords(3)) {
    uint16_t word[3];
    std::memcpy(word, w, 6);
    const Handler next = e.HandlerOf(word[0]);
    // The handlers are compared, not the words. A local store with slot 0 addresses the global
    // area, so it qualifies here too.
    if (next == &StoreStringVariable<false> || (next == &StoreStringVariable<true> && word[2] == 0)) {
      const pc::FarPtr target = VariableAddress(Z(e), area::kString, word[1]);
      // When this returns false, a and b are used again just below, so a failed attempt has to
      // leave both usable.
      if (heap.ConcatenateInto(target, a, b, e.AreaBytes(area::kString, word[1], 4))) {
        e.TakeWords(3);
        return e.EndOfStatement();
      }
      // No word has been taken, so the store token runs next and finds the sum on the stack.
      e.ops.PushFar(heap.Concatenate(a, b));
      return;
    }
  }
  // This way serves a window shorter than three words and a next token that is not a global store.
  // The offset is kept because the code below reads words by fetching them.
  const uint16_t at = e.ProgramCounter().off;
  const Handler next = e.HandlerOf(e.FetchWord());
  if (next == &StoreStringVariable<false> || next == &StoreStringVariable<true>) {
    const pc::FarPtr target = next == &StoreStringVariable<false> ? StringVariable<false>(e) : StringVariable<true>(e);
    if (heap.ConcatenateInto(target, a, b)) return e.EndOfStatement();
  }
  // Goes back to the word after the concatenation. At least one word was fetched to look at it,
  // and three if a store was tried; without the step back the next token would be lost.
  e.JumpWithin(at);
  e.ops.PushFar(heap.Concatenate(a, b));
}

}  // namespace

// Here words counts the code words in front of the concatenation and entries the stack entries the
// statement has used, the lowest being the left operand. For a literal "abc" words is 1 + 2 = 3,
// so seven words must be in the window. Nothing is dropped or taken until the heap has accepted
// the append; after false the caller can go on as if it had not asked.
bool AppendToStoredString(Engine& e, unsigned words, const uint8_t* chars, uint16_t n, unsigned entries) {
  const uint8_t* w = e.PeekWords(words + 4);
  const uint64_t* s = e.ops.TopEntries(entries);
  if (w == nullptr || s == nullptr) return false;
  uint16_t off;
  if (!ConcatenateAndGlobalStore(w + 2 * words, off)) return false;
  const pc::FarPtr target = VariableAddress(Z(e), area::kString, off);
  // The left operand must be the very variable stored into. In a$ = b$ + "x" the addresses differ
  // and the append is refused, since it would extend the old a$.
  if (s[0] != target.ToDword() || !Z(e).heap.AppendCopyInto(target, e.AreaBytes(area::kString, off, 4), chars, n))
    return false;
  e.ops.Drop(entries);
  e.TakeWords(words + 4);
  e.EndOfStatement();
  return true;
}

namespace {

// Gives -1, 0 or 1. Bytes are compared unsigned, so codes from 128 up rank above the ASCII
// characters, and when one text begins with the other, the shorter is the lesser: "AB" comes
// before "ABC".
int CompareTexts(Interp& z, pc::FarPtr a, pc::FarPtr b) {
  const std::string x = z.heap.Text(a);
  const std::string y = z.heap.Text(b);
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    const auto cx = static_cast<uint8_t>(x[i]);
    const auto cy = static_cast<uint8_t>(y[i]);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

// 450-455: =, <>, >, >=, <, <=.
template <uint16_t kToken>
void CompareStrings(Engine& e) {
  pc::FarPtr b = e.ops.PopFar();
  pc::FarPtr a = e.ops.PopFar();
  const int c = CompareTexts(Z(e), a, b);
  // The strings are released only after CompareTexts has read them.
  Z(e).heap.FreeTempString(b);
  Z(e).heap.FreeTempString(a);
  bool r = false;
  switch (kToken) {
    case 450: r = c == 0; break;
    case 451: r = c != 0; break;
    case 452: r = c > 0; break;
    case 453: r = c >= 0; break;
    case 454: r = c < 0; break;
    default: r = c <= 0; break;
  }
  e.ops.PushBool(r);
}

// A string variable's descriptor: global by area offset, or (the local twins)
// the LocalSlot at control-stack top + the slot offset.
template <bool kLocal = false>
pc::FarPtr StringVariable(Engine& e) {
  // Both operand words are fetched even though only one is used, so the code position ends up
  // behind them in either case.
  uint16_t off = e.FetchWord();
  uint16_t slot = e.FetchWord();
  // Slot 0 in a local twin means a global variable after all and falls through to the area offset.
  // The sum is cut to 16 bits, like an offset within a segment.
  if (kLocal && slot != 0) return e.control.At(static_cast<uint16_t>(e.control.Top() + slot));
  return VariableAddress(Z(e), area::kString, off);
}
// v$ = v$ + "literal" from its first word: the push, the literal, the
// concatenation and the store back into the same global v$, as one heap
// step (StringHeap::AppendCopyInto) when all is at hand.
[[gnu::noinline]] bool AppendLiteralStatement(Engine& e) {
  const uint8_t* w = e.PeekWords(4);  // the push's operands, the literal's word and count
  if (w == nullptr) return false;
  const uint16_t off = WordAt(w);
  const uint16_t n = WordAt(w + 6);
  // Four words lead up to the characters, which start at byte 8. For "ab" words is 5, so the
  // concatenation is looked for at byte 10 and nine words must be readable.
  const unsigned words = 4u + (n + 1u) / 2u;
  const uint8_t* all = e.PeekWords(words + 4);
  uint16_t stored;
  // A store into another variable than the one pushed is refused here; nothing has been taken, and
  // the push then runs as usual.
  if (all == nullptr || !ConcatenateAndGlobalStore(all + 2 * words, stored) || stored != off) return false;
  if (!Z(e).heap.AppendCopyInto(VariableAddress(Z(e), area::kString, off), e.AreaBytes(area::kString, off, 4), all + 8, n))
    return false;
  e.TakeWords(words + 4);
  e.EndOfStatement();
  return true;
}
template <bool kLocal = false>
void PushStringVariable(Engine& e) {
  if constexpr (!kLocal) {
    // The third word, at byte 4, is the token after this push's two operands. Testing it first
    // keeps the longer check away from pushes that no literal follows.
    if (e.PeekWords(3) != nullptr && WordAt(e.PeekWords(3) + 4) == kStringLiteralWord && AppendLiteralStatement(e)) return;
  }
  e.ops.PushFar(StringVariable<kLocal>(e));
}
template <bool kLocal = false>
void StoreStringVariable(Engine& e) {
  // The value comes from the stack and the target from the code words, so the two reads do not
  // disturb each other.
  pc::FarPtr source = e.ops.PopFar();
  Z(e).heap.AssignString(StringVariable<kLocal>(e), source);
}

// SWAP of two global string variables: the descriptors change owners.
void SwapStringVariables(Engine& e) {
  // Two statements keep the operand pairs in code order; each call moves the code position past
  // one pair.
  pc::FarPtr a = StringVariable(e);
  pc::FarPtr b = StringVariable(e);
  Z(e).heap.SwapStrings(a, b);
}
// SWAP of two string references (elements, or a scalar with an element): the
// two descriptor addresses come from the operand stack.
void SwapStringReferences(Engine& e) {
  const pc::FarPtr b = e.ops.PopFar();
  const pc::FarPtr a = e.ops.PopFar();
  Z(e).heap.SwapStrings(a, b);
}

// POKE$ address, string: the characters go to memory.
void PokeString(Engine& e) {
  // The string was pushed after the address and comes off first. Only its characters are moved, as
  // many as Length gives, and it is released once they have been copied.
  pc::FarPtr s = e.ops.PopFar();
  pc::FarPtr to = AddressOf(e.ops.PopLong());
  StringHeap& heap = Z(e).heap;
  MoveBytes(Z(e).m.Mem(), heap.Chars(s), to, heap.Length(s));
  heap.FreeTempString(s);
}

// VOID and ~: the value is dropped.
void Drop(Engine& e) { e.ops.PopRaw(); }

}  // namespace

namespace {

// FRE() and FRE(x): the rest of the current heap block; FRE(x) compacts first.
void FreNow(Engine& e) { e.ops.PushLong(e.Z().heap.Fre()); }
void FreCompacted(Engine& e) { e.ops.PushLong(e.Z().heap.FreCompacted()); }

}  // namespace

// Computes an integer operator from its token number without an engine. It shares ApplyPureInt
// with the run-time handlers, so both give the same result: token 65 with 2 and 3 gives 5. A token
// not in the table, such as 67 or the divisions 68 and 83, gives no value, and the caller must be
// ready for that.
std::optional<int32_t> FoldIntegerToken(uint16_t token, int32_t a, int32_t b) {
  static constexpr struct {
    // Each pair must agree with the one registered in RegisterExpressionHandlers, or a folded
    // expression would differ from the same one at run time.
    uint16_t token;
    IntOp op;
  } kFolded[] = {
      {9, IntOp::kAnd},    {10, IntOp::kOr},    {88, IntOp::kXor},   {65, IntOp::kAdd},   {66, IntOp::kSub},
      {12, IntOp::kShl},   {13, IntOp::kShr},   {113, IntOp::kRol},  {114, IntOp::kRor},
      {119, IntOp::kShlW}, {118, IntOp::kShrW}, {120, IntOp::kRolW}, {121, IntOp::kRorW}, {122, IntOp::kShlB},
      {123, IntOp::kShrB}, {124, IntOp::kRolB}, {125, IntOp::kRorB}, {126, IntOp::kBset}, {127, IntOp::kBclr},
      {128, IntOp::kBchg}, {129, IntOp::kBtst},
  };
  for (const auto& f : kFolded) {
    if (f.token == token) return ApplyPureInt(f.op, a, b);
  }
  return std::nullopt;
}

// The numbers here must match those that other code relies on: CompareStrings and the double
// comparisons carry their token as a template argument as well, which has to equal the number it
// is registered under.
void RegisterExpressionHandlers(Engine& e) {
  e.RegisterToken(427, &FreNow);
  e.RegisterToken(426, &FreCompacted);
  e.RegisterToken(1, &ToLong);
  e.RegisterToken(2, &ToDouble);
  e.RegisterToken(610, &ToDouble);
  e.RegisterToken(3, &PushDoubleConstant);
  e.RegisterToken(4, &PushLongConstant);
  e.RegisterToken(16, &PushWordConstant);
  e.RegisterToken(475, &PushShortDouble);
  e.RegisterToken(601, &PushSmall<0>);
  e.RegisterToken(602, &PushSmall<1>);
  e.RegisterToken(603, &PushSmall<2>);
  e.RegisterToken(604, &PushSmall<3>);
  e.RegisterToken(605, &PushSmall<-1>);
  e.RegisterToken(876, &PushSmall<4>);
  e.RegisterToken(877, &PushSmall<5>);
  e.RegisterToken(878, &PushSmall<6>);
  e.RegisterToken(879, &PushSmall<7>);
  e.RegisterToken(880, &PushSmall<8>);
  e.RegisterToken(881, &PushSmall<-2>);
  e.RegisterToken(882, &PushSmall<-3>);
  e.RegisterToken(883, &PushSmall<-4>);

  // The two functions of a pair must do the same operation, since the second takes over whenever
  // the first declines.
  e.RegisterToken(7, &DoubleBinary<&hot::Add, &DoubleAdd>);
  e.RegisterToken(8, &DoubleBinary<&hot::Subtract, &DoubleSubtract>);
  e.RegisterToken(5, &DoubleBinary<&hot::Multiply, &DoubleMultiply>);
  e.RegisterToken(6, &DoubleBinary<&hot::Divide, &DoubleDivide>);
  e.RegisterToken(17, &DoubleWithConstant<&hot::Add, &DoubleAdd>);
  e.RegisterToken(18, &DoubleWithConstant<&hot::Subtract, &DoubleSubtract>);
  e.RegisterToken(19, &DoubleWithConstant<&hot::Multiply, &DoubleMultiply>);
  e.RegisterToken(20, &DoubleWithConstant<&hot::Divide, &DoubleDivide>);
  e.RegisterToken(50, &NegateDouble);
  e.RegisterToken(30, &CompareTwo<30>);
  e.RegisterToken(31, &CompareTwo<31>);
  e.RegisterToken(32, &CompareTwo<32>);
  e.RegisterToken(33, &CompareTwo<33>);
  e.RegisterToken(34, &CompareTwo<34>);
  e.RegisterToken(35, &CompareTwo<35>);
  e.RegisterToken(69, &CompareConstant<69>);
  e.RegisterToken(70, &CompareConstant<70>);
  e.RegisterToken(71, &CompareConstant<71>);
  e.RegisterToken(72, &CompareConstant<72>);
  e.RegisterToken(73, &CompareConstant<73>);
  e.RegisterToken(74, &CompareConstant<74>);
  e.RegisterToken(104, &CompareZero<104>);
  e.RegisterToken(49, &CompareZero<49>);
  e.RegisterToken(105, &CompareZero<105>);
  e.RegisterToken(106, &CompareZero<106>);
  e.RegisterToken(107, &CompareZero<107>);
  e.RegisterToken(108, &CompareZero<108>);
  e.RegisterToken(651, &ApproxEqualDoubles);

  e.RegisterToken(65, &IntBinary<IntOp::kAdd>);
  e.RegisterToken(66, &IntBinary<IntOp::kSub>);
  e.RegisterToken(67, &IntBinary<IntOp::kMul>);
  e.RegisterToken(68, &IntBinary<IntOp::kDiv>);
  e.RegisterToken(83, &IntBinary<IntOp::kMod>);
  e.RegisterToken(9, &IntBinary<IntOp::kAnd>);
  e.RegisterToken(10, &IntBinary<IntOp::kOr>);
  e.RegisterToken(88, &IntBinary<IntOp::kXor>);
  e.RegisterToken(460, &IntBinary<IntOp::kEqv>);
  e.RegisterToken(457, &IntBinary<IntOp::kImp>);
  e.RegisterToken(12, &IntBinary<IntOp::kShl>);
  e.RegisterToken(13, &IntBinary<IntOp::kShr>);
  e.RegisterToken(113, &IntBinary<IntOp::kRol>);
  e.RegisterToken(114, &IntBinary<IntOp::kRor>);
  e.RegisterToken(119, &IntBinary<IntOp::kShlW>);
  e.RegisterToken(118, &IntBinary<IntOp::kShrW>);
  e.RegisterToken(120, &IntBinary<IntOp::kRolW>);
  e.RegisterToken(121, &IntBinary<IntOp::kRorW>);
  e.RegisterToken(122, &IntBinary<IntOp::kShlB>);
  e.RegisterToken(123, &IntBinary<IntOp::kShrB>);
  e.RegisterToken(124, &IntBinary<IntOp::kRolB>);
  e.RegisterToken(125, &IntBinary<IntOp::kRorB>);
  e.RegisterToken(126, &IntBinary<IntOp::kBset>);
  e.RegisterToken(127, &IntBinary<IntOp::kBclr>);
  e.RegisterToken(128, &IntBinary<IntOp::kBchg>);
  e.RegisterToken(129, &IntBinary<IntOp::kBtst>);
  e.RegisterToken(153, &IntBinary<IntOp::kMin>);
  e.RegisterToken(154, &IntBinary<IntOp::kMax>);
  e.RegisterToken(132, &IntBinary<IntOp::kEq>);
  e.RegisterToken(133, &IntBinary<IntOp::kNe>);
  e.RegisterToken(134, &IntBinary<IntOp::kGt>);
  e.RegisterToken(135, &IntBinary<IntOp::kGe>);
  e.RegisterToken(136, &IntBinary<IntOp::kLt>);
  e.RegisterToken(137, &IntBinary<IntOp::kLe>);
  e.RegisterToken(96, &IntWithLong<IntOp::kAdd>);
  e.RegisterToken(97, &IntWithLong<IntOp::kSub>);
  e.RegisterToken(98, &IntWithLong<IntOp::kMul>);
  e.RegisterToken(99, &IntWithLong<IntOp::kDiv>);
  e.RegisterToken(566, &IntWithWord<IntOp::kAdd>);
  e.RegisterToken(567, &IntWithWord<IntOp::kSub>);
  e.RegisterToken(568, &IntWithWord<IntOp::kMul>);
  e.RegisterToken(569, &IntWithWord<IntOp::kDiv>);
  e.RegisterToken(75, &IntWithLong<IntOp::kAnd>);
  e.RegisterToken(76, &IntWithLong<IntOp::kOr>);
  e.RegisterToken(77, &IntWithWord<IntOp::kShl>);
  e.RegisterToken(78, &IntWithWord<IntOp::kShr>);
  // The constant forms are not numbered like 132 to 137: = and <> are 243 and 244, while the four
  // ordered comparisons come before them.
  e.RegisterToken(243, &IntWithLong<IntOp::kEq>);
  e.RegisterToken(244, &IntWithLong<IntOp::kNe>);
  e.RegisterToken(239, &IntWithLong<IntOp::kGt>);
  e.RegisterToken(240, &IntWithLong<IntOp::kGe>);
  e.RegisterToken(241, &IntWithLong<IntOp::kLt>);
  e.RegisterToken(242, &IntWithLong<IntOp::kLe>);

  e.RegisterToken(48, &IntUnary<Unary::kNot>);
  e.RegisterToken(138, &IntUnary<Unary::kLogicalNot>);
  e.RegisterToken(139, &IntUnary<Unary::kTruth>);
  e.RegisterToken(144, &IntUnary<Unary::kAbs>);
  e.RegisterToken(145, &IntUnary<Unary::kNeg>);
  e.RegisterToken(147, &IntUnary<Unary::kSign>);
  e.RegisterToken(80, &IntUnary<Unary::kSucc>);
  e.RegisterToken(79, &IntUnary<Unary::kPred>);
  e.RegisterToken(60, &IntUnary<Unary::kOdd>);
  e.RegisterToken(61, &IntUnary<Unary::kEven>);
  e.RegisterToken(100, &IntUnary<Unary::kTwice>);
  e.RegisterToken(101, &IntUnary<Unary::kHalf>);
  e.RegisterToken(112, &IntUnary<Unary::kSwapHalves>);
  e.RegisterToken(115, &IntUnary<Unary::kWord>);
  e.RegisterToken(116, &IntUnary<Unary::kCard>);
  e.RegisterToken(117, &IntUnary<Unary::kByte>);
  e.RegisterToken(140, &IntUnary<Unary::kPositive>);
  e.RegisterToken(141, &IntUnary<Unary::kNonNegative>);
  e.RegisterToken(142, &IntUnary<Unary::kNegative>);
  e.RegisterToken(143, &IntUnary<Unary::kNonPositive>);
  e.RegisterToken(278, &Scale);
  e.RegisterToken(896, &BoundRange);
  // The limits are those of a signed word, an unsigned word and a byte.
  e.RegisterToken(897, &BoundFixed<-32768, 32767>);
  e.RegisterToken(898, &BoundFixed<0, 65535>);
  e.RegisterToken(899, &BoundFixed<0, 255>);

  e.RegisterToken(404, &StringLiteral);
  e.RegisterToken(435, &Concatenate);
  e.RegisterToken(450, &CompareStrings<450>);
  e.RegisterToken(451, &CompareStrings<451>);
  e.RegisterToken(452, &CompareStrings<452>);
  e.RegisterToken(453, &CompareStrings<453>);
  e.RegisterToken(454, &CompareStrings<454>);
  e.RegisterToken(455, &CompareStrings<455>);
  e.RegisterToken(425, &PushStringVariable<>);
  // Concatenate finds a following store by the address of this handler and of the one for 779.
  // Another function under either number would switch off its direct store for that token.
  e.RegisterToken(424, &StoreStringVariable<>);
  e.RegisterToken(780, &PushStringVariable<true>);
  e.RegisterToken(779, &StoreStringVariable<true>);
  e.RegisterToken(436, &SwapStringVariables);
  e.RegisterToken(437, &SwapStringReferences);
  e.RegisterToken(489, &PokeString);
  e.RegisterToken(656, &Drop);
}

}  // namespace zel::engine
