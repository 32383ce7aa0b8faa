// The line optimiser: constant folding, inline-constant forms, cancelled
// conversions, in-place updates of variables and the short constant forms.
#include "interp/store/optimiser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "interp/engine/float_core.h"
#include "interp/engine/integer_ops.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {

// --- the StackEffectTable -------------------------------------------------------------------

struct EffectRange {
  // A range includes both of its ends. kNoResultRanges below reuses the type but looks at first
  // and last alone, so its third number is a filler 0.
  uint16_t first;
  uint16_t last;
  // Net count of entries a token takes off the stack: a push is -1, a unary operation 0, a binary
  // operator 1 (two out, one in). The kEffect... names are markers; those with a count are turned
  // into a number by FindValueConsumer, which reads the count from the token's operands.
  int8_t effect;
};

// What each token of an expression or a value statement does to the operand
// stack (strings are entries like numbers). A token not listed stops the
// consumer search: its effect is not known here, so nothing is assumed.
constexpr EffectRange kEffectRanges[] = {
    // conversions, constants, the double operators
    {1, 2, 0}, {3, 4, -1}, {5, 10, 1}, {11, 11, 0}, {12, 13, 1}, {14, 15, -1}, {16, 16, -1}, {17, 29, 0},
    {30, 35, 1},
    // % variables: store, in place
    {36, 36, 1}, {37, 38, 0}, {39, 46, 1},
    {47, 47, 1}, {48, 64, 0}, {65, 68, 1}, {69, 81, 0}, {82, 83, 1}, {84, 85, 0}, {86, 86, 1}, {88, 88, 1},
    {89, 89, -1}, {90, 109, 0}, {110, 111, 1}, {112, 112, 0}, {113, 114, 1}, {115, 117, 0}, {118, 130, 1},
    {131, 131, 0}, {132, 137, 1}, {138, 147, 0}, {148, 148, 0}, {150, 150, 0}, {151, 155, 1}, {157, 157, 0},
    // scalar variables: push, store, zero/set, in place, references, copies
    {158, 158, -1}, {159, 159, 1}, {160, 160, -1}, {161, 161, 1}, {162, 162, -1}, {163, 163, 1},
    {164, 164, -1}, {165, 165, 1}, {166, 173, 0}, {174, 177, 1}, {178, 179, 0}, {180, 200, 1},
    {201, 202, 0}, {204, 208, -1}, {213, 226, 0}, {227, 227, 1},
    // IF and WHILE tests, integer compares with a constant
    {229, 229, 1}, {235, 235, 1}, {239, 244, 0},
    // print items
    {252, 253, 1}, {278, 278, 0}, {279, 282, 0}, {288, 290, 0}, {292, 325, -1},
    {327, 327, 0},
    // array elements: one index (value, store), several (count in word 1)
    {356, 356, 0}, {357, 357, 2}, {360, 360, 0}, {361, 361, 2}, {364, 364, 0}, {365, 365, 2},
    {368, 368, 0}, {369, 369, 2}, {372, 372, 0}, {373, 373, 2}, {376, 380, 0},
    {385, 385, kEffectCountMinusOne}, {387, 387, kEffectCountMinusOne}, {389, 389, kEffectCountMinusOne},
    {391, 391, kEffectCountMinusOne}, {393, 393, kEffectCountMinusOne}, {395, 395, kEffectCountMinusOne},
    {397, 397, kEffectCountMinusOne}, {399, 399, kEffectCountMinusOne}, {401, 401, kEffectCountMinusOne},
    {403, 403, kEffectCountMinusOne},
    // strings
    {404, 404, -1}, {405, 405, 1}, {406, 406, 0}, {407, 407, 1}, {408, 408, 0}, {409, 409, 1}, {410, 410, 0},
    {411, 411, 1}, {424, 424, 1}, {425, 425, -1}, {428, 428, 0}, {429, 429, 2},
    {432, 432, kEffectCountMinusOne}, {433, 433, kEffectCountPlusOne}, {435, 435, 1}, {438, 438, 0},
    {441, 445, 0}, {450, 455, 1}, {457, 457, 1}, {460, 460, 1}, {462, 467, -1}, {475, 475, -1},
    {566, 569, 0},
    // procedure headers and calls
    {570, 570, kEffectCount}, {571, 572, kEffectStop}, {585, 587, -1},
    {601, 605, -1}, {609, 610, 0}, {634, 636, -1}, {640, 641, 0}, {644, 644, 0}, {651, 651, 1},
    {656, 656, 1}, {657, 658, -1}, {659, 659, -1}, {804, 805, -1}, {821, 826, -1}, {876, 883, -1},
    {896, 896, 2}, {897, 899, 0}, {914, 915, kEffectStop}, {944, 944, -1},
    {968, 969, kEffectCountMinusOne}, {978, 978, -1}, {1029, 1029, -1}, {1036, 1036, -1},
};

// Runs at compile time. Slots start as kEffectStop and the ranges then overwrite them, so a token
// number missing from the list ends a search instead of passing as harmless. A range reaching past
// kTokenSlots would index outside the array, which a constant expression does not allow, so it
// fails to build.
constexpr std::array<int8_t, kTokenSlots> BuildStackEffects() {
  std::array<int8_t, kTokenSlots> t{};
  for (auto& v : t) v = kEffectStop;
  for (const EffectRange& r : kEffectRanges) {
    for (unsigned i = r.first; i <= r.last; ++i) t[i] = r.effect;
  }
  return t;
}
constexpr std::array<int8_t, kTokenSlots> kStackEffectTable = BuildStackEffects();

// Tokens that leave nothing on the stack: stores, in-place updates that pop
// a value, tests, print items, calls of procedures, the drop.
constexpr EffectRange kNoResultRanges[] = {
    {36, 36, 0},   {39, 46, 0},   {159, 159, 0}, {161, 161, 0}, {163, 163, 0}, {165, 165, 0},
    {174, 177, 0}, {180, 200, 0}, {227, 227, 0}, {229, 229, 0}, {235, 235, 0}, {252, 253, 0},
    {357, 357, 0}, {361, 361, 0}, {365, 365, 0}, {369, 369, 0}, {373, 373, 0}, {405, 405, 0},
    {407, 407, 0}, {409, 409, 0}, {411, 411, 0}, {424, 424, 0}, {429, 429, 0}, {433, 433, 0},
    {570, 570, 0}, {656, 656, 0},
};
// The net effect alone does not say how many entries a token takes. The store 159 and the operator
// 5 both have effect 1, yet the store takes one entry and the operator takes two and pushes one
// back. FindValueConsumer needs this distinction, so a new store or test token belongs in both
// tables.
constexpr bool LeavesNoResult(uint16_t token) {
  for (const EffectRange& r : kNoResultRanges) {
    if (token >= r.first && token <= r.last) return true;
  }
  return false;
}

// --- doubles --------------------------------------------------------------------------------

constexpr uint64_t kOne = 0x3FF0000000000000;       // OptimiserOne
constexpr uint64_t kMinusOne = 0xBFF0000000000000;  // OptimiserMinusOne
constexpr uint64_t kTwo = 0x4000000000000000;
// These constants are bit patterns and are compared as integers, so a match with kHalf or kTwo is
// exact, with no rounding or tolerance involved.
constexpr uint64_t kHalf = 0x3FE0000000000000;
constexpr uint64_t kSign = uint64_t{1} << 63;

// The biased exponent, 0 to 2047: 1.0 gives 1023, zero and subnormals give 0, infinities and NaNs
// give 2047. The sign bit is masked off.
constexpr int Exponent(uint64_t c) { return static_cast<int>((c >> 52) & 0x7FF); }
// A procedure call or a user function call: its count operand counts
// arguments, each a value and its type code.
constexpr bool IsCall(uint16_t t) { return t == 570 || t == 968 || t == 969; }
// True for both +0.0 and -0.0, because the sign bit is cleared before the test.
constexpr bool IsZero(uint64_t c) { return (c & ~kSign) == 0; }

// Token groups.
constexpr bool IsDoubleTruth(uint16_t t) { return (t >= 30 && t <= 35) || t == 49 || (t >= 104 && t <= 108); }
// Tokens whose result is already a truth value. PreRules relies on this to drop a following 139,
// which maps nonzero to -1 and zero to 0 and so would change nothing.
constexpr bool IsTruth(uint16_t t) {
  return IsDoubleTruth(t) || (t >= 132 && t <= 143) || (t >= 69 && t <= 74) || (t >= 239 && t <= 244);
}

// 30-35 (>= > <= < = <>) -> the integer compares 132-137 (= <> > >= < <=).
constexpr uint16_t kIntegerCompare[6] = {135, 134, 137, 136, 132, 133};
// 30-35 -> the compares with a constant 69-74 (= <> > >= < <=).
constexpr uint16_t kConstantCompare[6] = {72, 71, 74, 73, 69, 70};
// 30-35 with the operands exchanged.
constexpr uint16_t kMirrored[6] = {32, 33, 30, 31, 34, 35};
// 69-74 -> 243, 244, 239-242 (integer with a constant); 69-74 -> with 0.
constexpr uint16_t kIntegerConstantCompare[6] = {243, 244, 239, 240, 241, 242};
constexpr uint16_t kZeroCompare[6] = {104, 49, 105, 106, 107, 108};
// 239-244 (> >= < <= = <>) -> the integer compares with 0.
constexpr uint16_t kIntegerZeroCompare[6] = {140, 141, 142, 143, 138, 139};

// The result of a relation given by CompareConstants, for 69-74.
constexpr bool RelationHolds(uint16_t token, int cmp) {
  // cmp is -1, 0 or 1, which lets the two-sided relations be written as one exclusion: >= is "not
  // -1" and <= is "not 1". The default branch serves 74.
  switch (token) {
    case 69: return cmp == 0;
    case 70: return cmp != 0;
    case 71: return cmp == 1;
    case 72: return cmp != -1;
    case 73: return cmp == -1;
    default: return cmp != 1;
  }
}


// One integer constant n and a unary operation or one with a constant m.
std::optional<int32_t> FoldInto(uint16_t op, int32_t n, int32_t m) {
  // The arithmetic is done on unsigned copies so that overflow wraps modulo 2^32; signed overflow
  // would be undefined in C++. For example 0x7FFFFFFF with op 80 gives -2^31.
  const auto un = static_cast<uint32_t>(n);
  const auto um = static_cast<uint32_t>(m);
  switch (op) {
    case 75: return static_cast<int32_t>(un & um);
    case 76: return static_cast<int32_t>(un | um);
    case 96: return static_cast<int32_t>(un + um);
    case 97: return static_cast<int32_t>(un - um);
    case 98: return static_cast<int32_t>(un * um);
    // A zero divisor is not folded, so the division stays in the code. The quotient is formed in
    // 64 bits because -2^31 / -1 does not fit 32 bits; cut back to 32 bits it becomes -2^31 again.
    case 99:
      if (m == 0) return std::nullopt;
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(n) / m));
    case 79: return static_cast<int32_t>(un - 1);
    case 80: return static_cast<int32_t>(un + 1);
    // Exchanges the two 16-bit halves: 0x00010002 becomes 0x00020001.
    case 112: return static_cast<int32_t>((un << 16) | (un >> 16));
    // Keeps the low 16 bits with sign extension, so 0xFFFF becomes -1, whereas op 116 on the next
    // line turns it into 65535.
    case 115: return static_cast<int16_t>(un);
    case 116: return static_cast<int32_t>(un & 0xFFFF);
    case 117: return static_cast<int32_t>(un & 0xFF);
    case 138: return n == 0 ? -1 : 0;
    case 139: return n != 0 ? -1 : 0;
    default: return std::nullopt;
  }
}

// A push of a scalar variable and the store of the same type.
struct VariableKind {
  // The three tokens for one variable type: push it, store into it, and copy one such variable to
  // another. RulesInPlace uses them to recognise statements that read and write variables of the
  // same type.
  uint16_t push, store, copy;
  uint16_t inc, dec;  // 0: none
};
constexpr VariableKind kVariableKinds[] = {
    {89, 36, 214, 37, 38}, {158, 159, 213, 172, 173}, {160, 161, 216, 178, 179},
    {162, 163, 217, 201, 202}, {164, 165, 215, 0, 0},
};
// Returns a pointer into the static table, or null when the token is not a scalar push. FinalSweep
// uses the null result as its test; RulesInPlace dereferences without checking because Rules sends
// it just the five pushes listed there.
const VariableKind* KindOfPush(uint16_t t) {
  for (const VariableKind& k : kVariableKinds) {
    if (k.push == t) return &k;
  }
  return nullptr;
}

// The in-place form of an operation followed by a store into the pushed
// variable (0: none).
uint16_t InPlaceForm(uint16_t push, uint16_t op) {
  // The choice depends on both the push and the operator, since the same integer operator has a
  // different in-place token for each variable type: op 65 gives 39 after 89, 180 after 160 and
  // 189 after 162. RulesInPlace puts the result over the store token, whose variable operand stays
  // in place.
  switch (push) {
    case 89:
      switch (op) {
        case 9: return 43;
        case 10: return 44;
        case 12: return 45;
        case 13: return 46;
        case 65: return 39;
        case 66: return 40;
        case 67: return 41;
        case 68: return 42;
        case 88: return 227;
        default: return 0;
      }
    case 158:
      switch (op) {
        case 5: return 176;
        case 6: return 177;
        case 7: return 174;
        case 8: return 175;
        default: return 0;
      }
    case 160:
      switch (op) {
        case 9: return 185;
        case 10: return 184;
        case 12: case 119: return 187;
        case 13: case 118: return 188;
        case 65: return 180;
        case 66: return 181;
        case 67: return 182;
        case 68: return 183;
        case 88: return 186;
        default: return 0;
      }
    case 162:
      switch (op) {
        case 9: return 194;
        case 10: return 193;
        case 12: case 119: case 122: return 196;
        case 13: case 118: case 123: return 197;
        case 65: return 189;
        case 66: return 190;
        case 67: return 191;
        case 68: return 192;
        case 88: return 195;
        default: return 0;
      }
    default: return 0;
  }
}

// The direct print form of a string function (followed by 405).
uint16_t DirectPrintForm(uint16_t t) {
  // Pairs a string function with the token that prints its result directly. OtherRules applies a
  // pair only if Runs accepts both tokens.
  constexpr std::pair<uint16_t, uint16_t> kForms[] = {
      {406, 407}, {408, 409}, {410, 411}, {412, 413}, {414, 415}, {416, 417}, {418, 419},
      {420, 421}, {422, 423}, {456, 253}, {458, 459}, {469, 252}, {471, 477},
  };
  for (auto [from, to] : kForms) {
    if (from == t) return to;
  }
  return 0;
}

// Rules fire at most this often per line; every rule shrinks the code or
// moves it towards a form no rule undoes, so the bound is never reached by
// real code.
constexpr unsigned kRuleLimit = 20000;

}  // namespace

// The bounds test makes a word beyond the table act like an unknown token, which stops a search.
int8_t StackEffect(uint16_t token) { return token < kTokenSlots ? kStackEffectTable[token] : kEffectStop; }

// --- the constant helpers ----------------------------------------------------------------

std::optional<int32_t> ConstantToLong(uint64_t c) {
  // Compares the top 15 bits below the sign with those of 2^31 (0x41E0...), so values of magnitude
  // 2^31 and above, infinities and NaNs are refused before the conversion. That includes -2^31,
  // although it would fit a long.
  if (((c >> 48) & 0x7FFF) >= 0x41E0) return std::nullopt;
  engine::LongResult r = engine::soft::DoubleToLong(c);
  if (!r.Ok()) return std::nullopt;
  return r.value;
}

// Converts to a long and back and compares the bits, so the caller may replace the double by the
// integer without changing its value: 3.0 yields 3, while 2.5 yields nothing.
std::optional<int32_t> ConstantIsIntegral(uint64_t c) {
  std::optional<int32_t> n = ConstantToLong(c);
  if (!n || engine::soft::LongToDouble(*n) != c) return std::nullopt;
  return n;
}

// On failure c is left untouched, so a caller can simply go on to its next rule; the two folds
// below behave the same. Operands in the top finite exponent (0x7FE) or above are refused, because
// the sum of two smaller ones can grow by at most one exponent and so stays finite.
bool FoldConstantAdd(uint64_t& c, uint64_t d) {
  if (Exponent(c) > 0x7FD || Exponent(d) > 0x7FD) return false;
  engine::DoubleResult r = engine::soft::Add(c, d);
  if (!r.Ok()) return false;
  c = r.value;
  return true;
}

// The sum estimates the exponent of the product and must lie in the range of finite numbers. For
// 3.0 * 0.5 it is 1024 + 1022 - 1023 = 1023, which fits 1.5. The mantissas can still carry the
// product one exponent higher, so the result of Multiply is checked as well.
bool FoldConstantMultiply(uint64_t& c, uint64_t d) {
  const int sum = Exponent(c) + Exponent(d) - 1023;
  if (sum < 0 || sum > 2046) return false;
  engine::DoubleResult r = engine::soft::Multiply(c, d);
  if (!r.Ok()) return false;
  c = r.value;
  return true;
}

// Refuses zero and subnormal divisors, and quotients where the divisor has the larger exponent.
// 10.0 / 4.0 has the difference 1026 - 1025 = 1 and folds; 1.0 / 10.0 has 1023 - 1026 = -3 and
// stays as an operation in the code.
bool FoldConstantDivide(uint64_t& c, uint64_t d) {
  if (Exponent(d) == 0) return false;
  const int diff = Exponent(c) - Exponent(d);
  if (diff < 0 || diff > 127) return false;
  engine::DoubleResult r = engine::soft::Divide(c, d);
  if (!r.Ok()) return false;
  c = r.value;
  return true;
}

// Three-way result for RelationHolds; whatever is neither equal nor less comes out as 1.
int CompareConstants(uint64_t c, uint64_t d) {
  if (engine::soft::Holds(engine::Relation::kEqual, c, d)) return 0;
  return engine::soft::Holds(engine::Relation::kLess, c, d) ? -1 : 1;
}

// --- the buffer ---------------------------------------------------------------------------

LineOptimiser::LineOptimiser(std::span<uint16_t> code, TokenRuns runs) : code_(code), runs_(std::move(runs)) {
  // Walks token by token to the end token, because an operand word may happen to hold the same
  // number. If none is found, the last word is taken as the end. The span must not be empty, or
  // size() - 1 would wrap round.
  end_ = 0;
  while (end_ < code_.size() && code_[end_] != tok::kEnd) end_ = Next(end_);
  if (end_ >= code_.size()) end_ = code_.size() - 1;
}

// The length of a token follows from its number and, for counted tokens, its operands. A rewrite
// must therefore leave exactly as many words as the new token takes; one too many or too few and
// the walk would read operands as tokens.
size_t LineOptimiser::Next(size_t pos) const {
  return pos + 1 + OperandWords(&code_[pos], code_.size() - pos);
}

// Closes the gap by moving the tail down, including the end token at end_, so the code stays
// terminated. Positions behind pos + n that a caller still holds are stale afterwards, which is
// why rules with several deletions work from the back to the front.
void LineOptimiser::DeleteTokenWords(size_t pos, size_t n) {
  std::copy(code_.begin() + static_cast<std::ptrdiff_t>(pos + n),
            code_.begin() + static_cast<std::ptrdiff_t>(end_ + 1),
            code_.begin() + static_cast<std::ptrdiff_t>(pos));
  end_ -= n;
  changed_ = true;
  // A marked conversion deleted has been taken by an integer form.
  std::erase_if(marks_, [&](size_t m) { return m >= pos && m < pos + n; });
  // Marks are absolute positions and have to move with the conversions they belong to.
  for (size_t& m : marks_) {
    if (m >= pos + n) m -= n;
  }
}

// A marked position holds a conversion 2 that RulesForToNumber moved behind an integer operation.
// Its value may have wrapped where the double operation would not, until a later rule takes it or
// UndoUnusedIntegerForms restores the double form.
bool LineOptimiser::Marked(size_t pos) const { return std::find(marks_.begin(), marks_.end(), pos) != marks_.end(); }

// A double lies in four words, lowest first: 1.0 is 0, 0, 0, 0x3FF0. FinalSweep depends on this
// order when it keeps only the fourth word.
uint64_t LineOptimiser::DoubleAt(size_t pos) const {
  uint64_t v = 0;
  for (unsigned i = 0; i < 4; ++i) v |= uint64_t{code_[pos + i]} << (16 * i);
  return v;
}
void LineOptimiser::SetDoubleAt(size_t pos, uint64_t v) {
  for (unsigned i = 0; i < 4; ++i) code_[pos + i] = static_cast<uint16_t>(v >> (16 * i));
  changed_ = true;
}
int32_t LineOptimiser::LongAt(size_t pos) const {
  return static_cast<int32_t>(uint32_t{code_[pos]} | (uint32_t{code_[pos + 1]} << 16));
}
void LineOptimiser::SetLongAt(size_t pos, int32_t v) {
  code_[pos] = static_cast<uint16_t>(static_cast<uint32_t>(v));
  code_[pos + 1] = static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16);
  changed_ = true;
}
// Writing anything but a conversion over a marked position ends its mark; otherwise an unrelated
// token there could later be taken for a wrapped conversion.
void LineOptimiser::SetToken(size_t pos, uint16_t token) {
  code_[pos] = token;
  changed_ = true;
  if (token != 2) std::erase(marks_, pos);
}
// The words from pos on become `4 n`.
void LineOptimiser::ReplaceWithLong(size_t pos, size_t words, int32_t n) {
  // The caller reads what it needs from the old words first, since the token and its value
  // overwrite the first three. words must be at least 3.
  SetToken(pos, tok::kLong);
  SetLongAt(pos + 1, n);
  if (words > 3) DeleteTokenWords(pos + 3, words - 3);
}

std::optional<LineOptimiser::Consumer> LineOptimiser::FindValueConsumer(size_t pos) const {
  // above: entries pushed above the value since; a token that removes more
  // than these takes the value.
  int above = 0;
  // The position of the token just before the consumer, handed back so that a rule can see whether
  // the right operand ends in a conversion. Tokens have variable length, so it cannot be found by
  // stepping back.
  size_t before = pos;
  for (size_t t = Next(pos); t < end_; before = t, t = Next(t)) {
    const uint16_t token = code_[t];
    int f = StackEffect(token);
    if (f == kEffectStop) return std::nullopt;
    if (f == kEffectCountPlusOne || f == kEffectCount || f == kEffectCountMinusOne) {
      // The count sits in the second operand word. Call arguments take two entries, value and type
      // code, so a call with 3 arguments gives k = 6.
      const int k = code_[t + 2] * (IsCall(token) ? 2 : 1);
      f = f == kEffectCountPlusOne ? k + 1 : f == kEffectCount ? k : k - 1;
    }
    // A token with a result removes f + 1 entries, one without removes f; it
    // takes the value when it removes more than the entries above it.
    const int removes = LeavesNoResult(token) ? f : f + 1;
    // Example: for 3 c, 158 v, 5 with the search starting at the constant, the push has effect -1,
    // removes 0 and leaves above = 1. The operator then removes 2, more than 1, so it is the
    // consumer with above = 1. That is how a rule knows its value is the left operand; above = 0
    // means the value is on top.
    if (removes > above) return Consumer{t, before, static_cast<unsigned>(above)};
    above -= f;
  }
  return std::nullopt;
}

// --- the sweeps ---------------------------------------------------------------------------

void LineOptimiser::OptimiseTokenCode() {
  // Sweeps repeat until one changes nothing, since a rewrite can open a rule for a token further
  // left that the sweep has already passed. The two closing steps have to come in this order and
  // last: the first needs the marks, and the second writes short tokens that the rules do not
  // match.
  unsigned sweeps = 0;
  bool any;
  do {
    changed_ = false;
    any = Sweep();
  } while (any && ++sweeps < kRuleLimit);
  UndoUnusedIntegerForms();
  FinalSweep();
}

void LineOptimiser::UndoUnusedIntegerForms() {
  // Marks still left belong to integer operations whose converted result is used as a double, so
  // the double operation is put back to avoid wrapping. Example: 80 2 becomes 2 90 again, which
  // for 2^31 - 1 gives 2^31 instead of -2^31.
  if (marks_.empty()) return;
  // Only a mark on a token start behind its integer operation counts.
  size_t previous = end_;
  // previous starts at end_, so the first token can never count as following an integer operation.
  // The test previous + 1 == p also demands that the operation has no operands, which makes the
  // swap a plain exchange of two words.
  for (size_t p = 0; p < end_; previous = p, p = Next(p)) {
    if (W(p) != 2 || previous + 1 != p || !Marked(p)) continue;
    uint16_t doubleOp = 0;
    switch (W(previous)) {
      case 144: doubleOp = 51; break;
      case 80: doubleOp = 90; break;
      case 79: doubleOp = 91; break;
      case 100: doubleOp = 102; break;
      default: continue;
    }
    W(previous) = 2;
    W(p) = doubleOp;
  }
  marks_.clear();
}

bool LineOptimiser::Sweep() {
  bool changed = false;
  unsigned fired = 0;
  for (size_t p = 0; p < end_;) {
    changed_ = false;
    // After a change the same position is tried again, so chains collapse in one go: 3 c 7 first
    // becomes 17 c and may then become 90. changed_ is cleared before each attempt and tells
    // whether the rule really altered the code. Past the limit the sweep just moves on.
    if ((PreRules(p) || Rules(p)) && changed_ && ++fired < kRuleLimit) {
      changed = true;
      continue;
    }
    p = Next(p);
  }
  changed_ = changed;
  return changed;
}

bool LineOptimiser::PreRules(size_t p) {
  const uint16_t x = W(p);
  const size_t q = Next(p);
  const uint16_t n = W(q);
  if ((x == 1 && n == 2) || (x == 2 && n == 1)) {
    DeleteTokenWords(p, 2);
    return true;
  }
  // The drop discards the value, so converting it first has no use.
  if ((x == 1 || x == 2) && n == tok::kDrop) {
    DeleteTokenWords(p, 1);
    return true;
  }
  // 139 changes a number to -1 or 0 without changing whether it is zero, which is what the
  // following test looks at.
  if (x == 139 && (n == 235 || n == 229)) {
    DeleteTokenWords(p, 1);
    return true;
  }
  if (IsTruth(x) && n == 139) {
    DeleteTokenWords(q, 1);
    return true;
  }
  return false;
}

bool LineOptimiser::Rules(size_t p) {
  // Dispatches on the token at p. The rules look forward from there, and a rule that returns true
  // has left a valid token at p for the next attempt.
  switch (W(p)) {
    case 2: return RulesForToNumber(p);
    case 3: return RulesForDouble(p);
    case 4: return RulesForLong(p);
    case 17: case 18: return RulesForAddConstant(p);
    case 19: case 20: return RulesForScaleConstant(p);
    case 89: case 158: case 160: case 162: case 164: return RulesInPlace(p);
    case 404: return RulesForLiteral(p);
    default: return OtherRules(p);
  }
}

// Tries to do the work on the integer below instead of converting it: a conversion followed by a
// double operation becomes the matching integer operation. Where the double result could leave the
// long range, the rewrite needs a following 1 or a mark.
bool LineOptimiser::RulesForToNumber(size_t p) {
  const size_t q = p + 1;
  const uint16_t n = W(q);
  const size_t r = Next(q);  // the token after N
  // A marked conversion holds a value that may have wrapped: only the
  // rules that end in an integer again may take it.
  const bool marked = Marked(p);
  switch (n) {
    case 47: case 49: case 146: case 252: case 104: case 105: case 106: case 107: case 108:
    case 69: case 70: case 71: case 72: case 73: case 74:
      if (marked) return false;
      break;
    default: break;
  }
  switch (n) {
    case 47:
      if (!Runs(47) || !Runs(130)) break;
      SetToken(p, 130);
      DeleteTokenWords(q, 1);
      return true;
    case 49: SetToken(p, 139); DeleteTokenWords(q, 1); return true;
    case 146: SetToken(p, 147); DeleteTokenWords(q, 1); return true;
    case 252: SetToken(p, 253); DeleteTokenWords(q, 1); return true;
    case 104: SetToken(p, 138); DeleteTokenWords(q, 1); return true;
    case 105: case 106: case 107: case 108:
      SetToken(p, static_cast<uint16_t>(140 + (n - 105)));
      DeleteTokenWords(q, 1);
      return true;
    case 50:
      if (W(r) != 1) break;
      SetToken(p, 145);
      DeleteTokenWords(q, 2);
      return true;
    case 51: case 90: case 91: case 102: {
      const uint16_t op = n == 51 ? 144 : n == 90 ? 80 : n == 91 ? 79 : 100;
      // With a truncation right behind, both conversions can go: 2 90 1 becomes 80.
      if (W(r) == 1) {
        SetToken(p, op);
        DeleteTokenWords(q, 2);
        return true;
      }
      // The integer operation first, its conversion after, marked: for a
      // double the integer form would wrap at the long range's ends (ABS of
      // -2^31, i% + 1 at 2^31 - 1, i% * 2 from 2^30 on).
      if (marked) break;
      // Both tokens are one word long, so they trade places without moving anything. The gain
      // shows in chains: 2 90 90 1 becomes 80 2 90 1 with the 2 marked, and at that 2 the branch
      // above makes it 80 80.
      SetToken(p, op);
      SetToken(q, 2);
      marks_.push_back(q);
      return true;
    }
    case 103:
      if (W(r) != 1) break;
      SetToken(p, 101);
      DeleteTokenWords(q, 2);
      return true;
    case 69: case 70: case 71: case 72: case 73: case 74:
      // Six words (2, the compare, a four-word constant) become three (the integer compare and a
      // long). A constant such as 2.5 has no integer equivalent, so that compare stays in double.
      if (auto v = ConstantIsIntegral(DoubleAt(q + 1))) {
        SetToken(p, kIntegerConstantCompare[n - 69]);
        SetLongAt(p + 1, *v);
        DeleteTokenWords(p + 3, 3);
        return true;
      }
      break;
    case 17:
      if (W(r) != 1) break;
      // Only a whole c: i + 2.5 truncated is not i + 2 for negative i.
      if (auto v = ConstantIsIntegral(DoubleAt(q + 1))) {
        // 2 17 c 1 -> 4 n 65
        SetToken(p, tok::kLong);
        SetLongAt(p + 1, *v);
        SetToken(p + 3, 65);
        DeleteTokenWords(p + 4, 3);
        return true;
      }
      break;
    case 18: case 19:
      if (W(r) != 1) break;
      if (auto v = ConstantIsIntegral(DoubleAt(q + 1))) {
        SetToken(p, tok::kLong);
        SetLongAt(p + 1, *v);
        SetToken(p + 3, n == 18 ? 66 : 67);
        DeleteTokenWords(p + 4, 3);
        return true;
      }
      break;
    default: break;
  }
  // Both operands of a double operator converted from integers.
  auto c = FindValueConsumer(p);
  // above == 1 makes the value at p the left operand, and the 2 just before the operator is the
  // conversion of the right one. Example: 89 i 2 89 j 2 7 1 becomes 89 i 89 j 65.
  if (!c || c->above != 1 || c->before == p || W(c->before) != 2) return false;
  const uint16_t op = W(c->at);
  if (op >= 5 && op <= 8 && W(c->at + 1) == 1) {
    constexpr uint16_t kInteger[4] = {67, 68, 65, 66};
    SetToken(c->at, kInteger[op - 5]);
    // Deletes from the highest position down, so that c->before and p are still right when their
    // turn comes.
    DeleteTokenWords(c->at + 1, 1);
    DeleteTokenWords(c->before, 1);
    DeleteTokenWords(p, 1);
    return true;
  }
  // A compare looks at the full value, so a marked conversion on either side prevents the integer
  // form: a wrapped number could order differently.
  if (op >= 30 && op <= 35 && !marked && !Marked(c->before)) {
    SetToken(c->at, kIntegerCompare[op - 30]);
    DeleteTokenWords(c->before, 1);
    DeleteTokenWords(p, 1);
    return true;
  }
  return false;
}

// A constant on top of the stack is merged into the token behind it, or evaluated at once if that
// token needs nothing else. If neither applies, the constant may be the left operand of a later
// operator and is then moved next to it.
bool LineOptimiser::RulesForDouble(size_t p) {
  uint64_t c = DoubleAt(p + 1);
  const size_t q = p + 5;
  const uint16_t n = W(q);
  switch (n) {
    case 1:
      if (auto v = ConstantToLong(c)) {
        ReplaceWithLong(p, 6, *v);
        return true;
      }
      break;
    case 5: case 6: case 7:
      SetToken(p, n == 5 ? 19 : n == 6 ? 20 : 17);
      DeleteTokenWords(q, 1);
      return true;
    // x - c is turned into x + (-c) by flipping the sign bit: 3 2.0 8 becomes 17 -2.0. Subtraction
    // thus shares the folding rules for 17.
    case 8:
      SetToken(p, 17);
      SetDoubleAt(p + 1, c ^ kSign);
      DeleteTokenWords(q, 1);
      return true;
    // Token 18 is missing here because RulesForAddConstant rewrites it to 17 when the sweep gets
    // there; the next sweep then folds it.
    case 17: case 19: case 20: {
      const uint64_t d = DoubleAt(q + 1);
      const bool folded =
          n == 17 ? FoldConstantAdd(c, d) : n == 19 ? FoldConstantMultiply(c, d) : FoldConstantDivide(c, d);
      if (!folded) break;
      SetDoubleAt(p + 1, c);
      DeleteTokenWords(q, 5);
      return true;
    }
    case 90: case 91:
      if (!FoldConstantAdd(c, n == 90 ? kOne : kMinusOne)) break;
      SetDoubleAt(p + 1, c);
      DeleteTokenWords(q, 1);
      return true;
    case 30: case 31: case 32: case 33: case 34: case 35:
      SetToken(p, kConstantCompare[n - 30]);
      DeleteTokenWords(q, 1);
      return true;
    case 47:
      if (!Runs(47)) break;
      if (c == kOne) {
        DeleteTokenWords(p, 6);
        return true;
      }
      if (c == kTwo && Runs(131)) {
        SetToken(p, 131);
        DeleteTokenWords(p + 1, 5);
        return true;
      }
      if (c == kHalf && Runs(11)) {
        SetToken(p, 11);
        DeleteTokenWords(p + 1, 5);
        return true;
      }
      // After the five words of 3 c shrink to three, the old 47 lies at p + 3 and is overwritten
      // with 130.
      if (auto v = ConstantIsIntegral(c); v && Runs(130)) {
        ReplaceWithLong(p, 5, *v);
        SetToken(p + 3, 130);
        return true;
      }
      break;
    case 49:
      ReplaceWithLong(p, 6, c != 0 ? -1 : 0);
      return true;
    case 104:
      ReplaceWithLong(p, 6, c == 0 ? -1 : 0);
      return true;
    case 50:
      SetDoubleAt(p + 1, c ^ kSign);
      DeleteTokenWords(q, 1);
      return true;
    case 51:
      SetDoubleAt(p + 1, c & ~kSign);
      DeleteTokenWords(q, 1);
      return true;
    // Both sides are known, so ten words shrink to the three of a long truth value: 3 2.0 71 1.0
    // compares as 1, 71 holds for 1, and the result is 4 -1.
    case 69: case 70: case 71: case 72: case 73: case 74: {
      const int cmp = CompareConstants(c, DoubleAt(q + 1));
      ReplaceWithLong(p, 10, RelationHolds(n, cmp) ? -1 : 0);
      return true;
    }
    case 159: {
      // 3 c 159 v -> 218 v c, or 167 v for 0
      const uint16_t v0 = W(q + 1), v1 = W(q + 2);
      // Matches only the all-zero bit pattern, so a stored -0.0 keeps its sign by way of 218.
      if (c == 0) {
        SetToken(p, 167);
        W(p + 1) = v0;
        W(p + 2) = v1;
        DeleteTokenWords(p + 3, 5);
        return true;
      }
      // 218 c v: the constant stays where it is, the variable follows it.
      SetToken(p, 218);
      W(p + 5) = v0;
      W(p + 6) = v1;
      DeleteTokenWords(p + 7, 1);
      return true;
    }
    case 174: case 175: {
      // Subtracting e is adding -e, so one test covers both tokens: 3 -1.0 175 v gives e = 1.0 and
      // becomes 172 v.
      const uint64_t e = n == 175 ? c ^ kSign : c;
      if (e != kOne && e != kMinusOne) break;
      SetToken(p, e == kOne ? 172 : 173);
      W(p + 1) = W(q + 1);
      W(p + 2) = W(q + 2);
      DeleteTokenWords(p + 3, 5);
      return true;
    }
    default: break;
  }
  // c as the left operand of a double operator or compare.
  auto k = FindValueConsumer(p);
  if (!k || k->above != 1) return false;
  const uint16_t op = W(k->at);
  // Two constants side by side must not be exchanged: the pair would match again after the swap
  // and go on rotating. They fold without it, as 3 d 5 becomes 19 d and 3 c 19 d is then
  // multiplied out.
  const bool rightIsConstant = W(q) == 3 && q + 5 == k->at;
  if ((op == 5 || op == 7 || (op >= 30 && op <= 35)) && !rightIsConstant) {
    // Moves the constant behind the right operand, directly before the operator: 3 c R 7 becomes R
    // 3 c 7, and a later attempt makes it R 17 c. A constant has no side effects, so R may run
    // first. Compares need the mirrored token, as c > x means x < c.
    std::rotate(code_.begin() + static_cast<std::ptrdiff_t>(p), code_.begin() + static_cast<std::ptrdiff_t>(q),
                code_.begin() + static_cast<std::ptrdiff_t>(k->at));
    for (size_t& m : marks_) {
      if (m >= q && m < k->at) m -= q - p;  // the right operand moved in front
    }
    if (op >= 30) SetToken(k->at, kMirrored[op - 30]);
    changed_ = true;
    return true;
  }
  // Subtraction cannot exchange its operands, so a constant on the left gets its own rule,
  // provided it is whole and the result is truncated again.
  if (op == 8 && W(k->before) == 2 && W(k->at + 1) == 1) {
    if (auto v = ConstantIsIntegral(c)) {
      // 3 c R 2 8 1 -> 4 n R 66
      const size_t before = k->before;
      // The tail is edited first, because ReplaceWithLong shortens the code at p and would shift
      // before.
      SetToken(before, 66);
      DeleteTokenWords(before + 1, 2);
      ReplaceWithLong(p, 5, *v);
      return true;
    }
  }
  return false;
}

bool LineOptimiser::RulesForLong(size_t p) {
  const int32_t v = LongAt(p + 1);
  const size_t q = p + 3;
  const uint16_t n = W(q);
  const auto low = static_cast<uint16_t>(static_cast<uint32_t>(v));
  // Folds a constant and an integer store into one token. 4 n 36 v takes six words; storing zero
  // needs just the variable and ends at three, 219 n v takes five, and the forms with a one-word
  // constant take four.
  auto toForm = [&](uint16_t token, bool zero, uint16_t zeroToken, unsigned constantWords) {
    const uint16_t v0 = W(q + 1), v1 = W(q + 2);
    if (zero) {
      SetToken(p, zeroToken);
      W(p + 1) = v0;
      W(p + 2) = v1;
      DeleteTokenWords(p + 3, 3);
      return true;
    }
    // 219 n v, 220/221 k v: the constant first, then the variable.
    SetToken(p, token);
    if (constantWords == 2) {
      W(p + 3) = v0;
      W(p + 4) = v1;
      DeleteTokenWords(p + 5, 1);
    } else {
      W(p + 1) = low;
      W(p + 2) = v0;
      W(p + 3) = v1;
      DeleteTokenWords(p + 4, 2);
    }
    return true;
  };
  switch (n) {
    case 36: return toForm(219, v == 0, 166, 2);
    case 161: return toForm(220, v == 0, 168, 1);
    case 163: return toForm(221, v == 0, 169, 1);
    case 165: {
      const uint16_t v0 = W(q + 1), v1 = W(q + 2);
      SetToken(p, v == 0 ? 170 : 171);
      W(p + 1) = v0;
      W(p + 2) = v1;
      DeleteTokenWords(p + 3, 3);
      return true;
    }
    case 2:
      if (W(q + 1) != 50) break;
      SetLongAt(p + 1, static_cast<int32_t>(0u - static_cast<uint32_t>(v)));
      DeleteTokenWords(q + 1, 1);
      return true;
    case 4:
      // The second constant and its operator (four words) disappear into the first. An empty
      // result means the pair is not folded, and the other rules get their chance.
      if (auto r = engine::FoldIntegerToken(W(q + 3), v, LongAt(q + 1))) {
        SetLongAt(p + 1, *r);
        DeleteTokenWords(q, 4);
        return true;
      }
      break;
    case 9: case 10:
      SetToken(p, n == 9 ? 75 : 76);
      DeleteTokenWords(q, 1);
      return true;
    case 12: case 13:
      SetToken(p, n == 12 ? 77 : 78);
      // Keeps only the low word of the count, since 77 and 78 have a single operand word.
      W(p + 1) = low;
      DeleteTokenWords(p + 2, 2);
      return true;
    case 65: case 66: case 67: case 68:
      SetToken(p, static_cast<uint16_t>(96 + (n - 65)));
      DeleteTokenWords(q, 1);
      return true;
    case 132: case 133: case 134: case 135: case 136: case 137: {
      constexpr uint16_t kWith[6] = {243, 244, 239, 240, 241, 242};
      SetToken(p, kWith[n - 132]);
      DeleteTokenWords(q, 1);
      return true;
    }
    case 75: case 76: case 96: case 97: case 98: case 99:
      // An empty result, as for a division by 0, leaves the code unchanged.
      if (auto r = FoldInto(n, v, LongAt(q + 1))) {
        SetLongAt(p + 1, *r);
        DeleteTokenWords(q, 3);
        return true;
      }
      break;
    case 79: case 80: case 112: case 115: case 116: case 117: case 138: case 139:
      if (auto r = FoldInto(n, v, 0)) {
        SetLongAt(p + 1, *r);
        DeleteTokenWords(q, 1);
        return true;
      }
      break;
    case 39: case 40: case 180: case 181: case 189: case 190: {
      const bool add = n == 39 || n == 180 || n == 189;
      int32_t one = v;
      // A 16-bit variable sees just the low word of the constant, so 65535 counts as -1; for the
      // byte tokens below, 255 does the same. Adding 255 to a byte is thus the decrement: 4 255
      // 189 v becomes 202 v.
      if (n == 180 || n == 181) one = low == 0xFFFF ? -1 : low;
      if (n == 189 || n == 190) one = (low & 0xFF) == 0xFF ? -1 : (low & 0xFF);
      if (one != 1 && one != -1) break;
      // Adding 1 and subtracting -1 both increment; the other two combinations decrement. The
      // decrement token is the one after the increment token for all three types.
      const bool inc = (one == 1) == add;
      const uint16_t base = n <= 40 ? 37 : n <= 181 ? 178 : 201;
      const uint16_t v0 = W(q + 1), v1 = W(q + 2);
      SetToken(p, inc ? base : static_cast<uint16_t>(base + 1));
      W(p + 1) = v0;
      W(p + 2) = v1;
      DeleteTokenWords(p + 3, 3);
      return true;
    }
    case 406: case 408: case 410: {
      // The literal of 1, 2 or 4 bytes.
      const auto u = static_cast<uint32_t>(v);
      SetToken(p, tok::kStringLiteral);
      // The conversion of a constant becomes a literal with its length word and text packed low
      // byte first: 4 65 406 turns into a literal of length 1 holding 65. The 4-byte literal fills
      // exactly the four words that were there, so nothing is deleted.
      if (n == 406) {
        W(p + 1) = 1;
        W(p + 2) = static_cast<uint16_t>(u & 0xFF);
        DeleteTokenWords(p + 3, 1);
      } else if (n == 408) {
        W(p + 1) = 2;
        W(p + 2) = static_cast<uint16_t>(u);
        DeleteTokenWords(p + 3, 1);
      } else {
        W(p + 1) = 4;
        W(p + 2) = static_cast<uint16_t>(u);
        W(p + 3) = static_cast<uint16_t>(u >> 16);
      }
      changed_ = true;
      return true;
    }
    default: break;
  }
  return false;
}

bool LineOptimiser::RulesForAddConstant(size_t p) {
  // Subtractions are first rewritten as additions of the negated constant, here and for the token
  // behind, so one folding rule handles the mixed chains: 17 5.0 18 3.0 becomes 17 5.0 17 -3.0 and
  // then 17 2.0.
  if (W(p) == 18) {
    SetToken(p, 17);
    SetDoubleAt(p + 1, DoubleAt(p + 1) ^ kSign);
    return true;
  }
  uint64_t c = DoubleAt(p + 1);
  const size_t q = p + 5;
  if (W(q) == 18) {
    SetToken(q, 17);
    SetDoubleAt(q + 1, DoubleAt(q + 1) ^ kSign);
    return true;
  }
  if (W(q) == 17 && FoldConstantAdd(c, DoubleAt(q + 1))) {
    SetDoubleAt(p + 1, c);
    DeleteTokenWords(q, 5);
    return true;
  }
  // Folding comes before the short forms, so that 17 1.0 17 1.0 becomes 17 2.0 and not two
  // separate 90 tokens, which no rule would join.
  if (IsZero(c)) {
    DeleteTokenWords(p, 5);
    return true;
  }
  if (c == kOne || c == kMinusOne) {
    SetToken(p, c == kOne ? 90 : 91);
    DeleteTokenWords(p + 1, 4);
    return true;
  }
  return false;
}

bool LineOptimiser::RulesForScaleConstant(size_t p) {
  const bool multiply = W(p) == 19;
  uint64_t c = DoubleAt(p + 1);
  const size_t q = p + 5;
  if (multiply && W(q) == 19 && FoldConstantMultiply(c, DoubleAt(q + 1))) {
    SetDoubleAt(p + 1, c);
    DeleteTokenWords(q, 5);
    return true;
  }
  // A divisor behind a factor divides it, a divisor behind a divisor multiplies it: 19 8.0 20 2.0
  // becomes 19 4.0, and 20 8.0 20 2.0 becomes 20 16.0. A factor behind a divisor is left alone.
  if (W(q) == 20 && (multiply ? FoldConstantDivide(c, DoubleAt(q + 1)) : FoldConstantMultiply(c, DoubleAt(q + 1)))) {
    SetDoubleAt(p + 1, c);
    DeleteTokenWords(q, 5);
    return true;
  }
  if (c == kOne) {
    DeleteTokenWords(p, 5);
    return true;
  }
  if (c == kTwo) {
    SetToken(p, multiply ? 102 : 103);
    DeleteTokenWords(p + 1, 4);
    return true;
  }
  return false;
}

// Shortens statements that push a variable and end in a store: a plain copy, a step by one, or an
// operation whose result goes back into the same variable.
bool LineOptimiser::RulesInPlace(size_t p) {
  const VariableKind* k = KindOfPush(W(p));
  const size_t q = p + 3;
  auto sameVariable = [&](size_t at) { return W(at + 1) == W(p + 1) && W(at + 2) == W(p + 2); };
  // This may copy between two different variables; the forms further down need the same one.
  if (W(q) == k->store) {
    // push v, store w -> copy v to w
    const uint16_t w0 = W(q + 1), w1 = W(q + 2);
    SetToken(p, k->copy);
    W(p + 3) = w0;
    W(p + 4) = w1;
    DeleteTokenWords(p + 5, 1);
    return true;
  }
  if (k->inc != 0) {
    const uint16_t op = W(q);
    const bool up = k->push == 158 ? op == 90 : op == 80;
    const bool down = k->push == 158 ? op == 91 : op == 79;
    // Seven words become three: 158 v 90 159 v turns into 172 v. The type with no step tokens (inc
    // 0) is skipped by the outer test.
    if ((up || down) && W(q + 1) == k->store && sameVariable(q + 1)) {
      SetToken(p, up ? k->inc : k->dec);
      DeleteTokenWords(q, 4);
      return true;
    }
  }
  auto c = FindValueConsumer(p);
  if (!c || c->above != 1) return false;
  // The in-place form reads the variable where the store stands: not past a
  // call, which may change it.
  for (size_t t = q; t < c->at; t = Next(t)) {
    if (IsCall(W(t))) return false;
  }
  const size_t store = c->at + 1;
  // The store has to follow the operator directly and name the same variable. Example: 158 v 3 c 7
  // 159 v becomes 3 c 174 v, and if c is 1.0, RulesForDouble makes it 172 v.
  if (W(store) != k->store || !sameVariable(store)) return false;
  const uint16_t form = InPlaceForm(k->push, W(c->at));
  if (form == 0) return false;
  SetToken(store, form);
  DeleteTokenWords(c->at, 1);
  DeleteTokenWords(p, 3);
  return true;
}

bool LineOptimiser::RulesForLiteral(size_t p) {
  const uint16_t length = W(p + 1);
  const size_t q = Next(p);
  const uint16_t n = W(q);
  // Characters are packed two to a word, the even one in the low byte.
  auto byte = [&](unsigned i) -> uint32_t { return (W(p + 2 + i / 2) >> (8 * (i % 2))) & 0xFF; };
  switch (n) {
    case 405:
      SetToken(p, 327);
      DeleteTokenWords(q, 1);
      return true;
    case 438: case 441: case 442: case 443: {
      int32_t v = 0;
      // v keeps its initial 0 when the literal is too short for the conversion. Bytes count from
      // the lowest: "AB" with 442 gives 65 + 66 * 256 = 16961, and a 2-byte value is
      // sign-extended.
      if (n == 438) v = length;
      if (n == 441 && length >= 1) v = static_cast<int32_t>(byte(0));
      if (n == 442 && length >= 2) v = static_cast<int16_t>(byte(0) | (byte(1) << 8));
      if (n == 443 && length >= 4)
        v = static_cast<int32_t>(byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24));
      const size_t words = q + 1 - p;
      SetToken(p, tok::kLong);
      SetLongAt(p + 1, v);
      DeleteTokenWords(p + 3, words - 3);
      return true;
    }
    case 909:
      // CVL reads a 4-character text only: a 3-character selector keeps 909.
      if (length > 4 || length == 3) break;
      {
        // Picks the conversion by length and leaves the literal alone; the next attempt at p folds
        // the pair to a constant. An empty literal takes 441 and yields 0.
        const uint16_t form = length <= 1 ? 441 : length <= 2 ? 442 : 443;
        if (!Runs(form)) break;
        SetToken(q, form);
        return true;
      }
    case 606:
      // A one-character literal fills three words, as does 4 n, so 473 lands exactly on the old
      // 606.
      if (length != 1 || !Runs(473)) break;
      SetToken(p, tok::kLong);
      SetLongAt(p + 1, static_cast<int32_t>(byte(0)));
      SetToken(p + 3, 473);
      return true;
    case 435:
    case 404: {
      // literal literal 435, or literal 435 literal 435: one literal, one
      // 435 less.
      size_t r = Next(q);
      bool keepConcatenation = false;
      if (n == tok::kConcatenate) {
        if (W(r) != tok::kStringLiteral || W(Next(r)) != tok::kConcatenate) break;
        // The limit is checked before the deletion below. Afterwards the first 435 is gone, and
        // giving up there would leave one join too few.
        if (uint32_t{length} + W(r + 1) > 255) break;
        DeleteTokenWords(q, 1);  // the literals now stand side by side
        r = Next(q);
        keepConcatenation = true;
      }
      if (W(r) != tok::kConcatenate) break;
      const uint16_t second = W(q + 1);
      if (uint32_t{length} + second > 255) break;
      // Both texts are gathered in a buffer first, because the joined text is written over the
      // words of the second literal. The limit of 255 keeps it well inside the array.
      std::array<uint8_t, 512> bytes{};
      for (unsigned i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(byte(i));
      for (unsigned i = 0; i < second; ++i) bytes[length + i] = static_cast<uint8_t>((W(q + 2 + i / 2) >> (8 * (i % 2))) & 0xFF);
      // With a string below the first literal, the last 435 must stay to join it: s "ab" 435 "cd"
      // 435 becomes s "abcd" 435. Without one, "ab" "cd" 435 becomes just "abcd", so the 435
      // counts among the old words.
      const size_t oldWords = (keepConcatenation ? r : r + 1) - p;
      const auto total = static_cast<uint16_t>(length + second);
      W(p + 1) = total;
      for (unsigned i = 0; i < total; i += 2)
        W(p + 2 + i / 2) = static_cast<uint16_t>(bytes[i] | (i + 1 < total ? bytes[i + 1] << 8 : 0));
      const size_t newWords = 1 + CountedTextWords(total);
      DeleteTokenWords(p + newWords, oldWords - newWords);
      return true;
    }
    default: break;
  }
  return false;
}

bool LineOptimiser::OtherRules(size_t p) {
  const uint16_t x = W(p);
  const size_t q = Next(p);
  const uint16_t n = W(q);
  if (x == 50 && n == 50) {
    DeleteTokenWords(p, 2);
    return true;
  }
  // The first sign operation cannot affect the result of the 51 behind it, which clears the sign.
  if ((x == 50 && n == 51) || (x == 51 && n == 51)) {
    DeleteTokenWords(p, 1);
    return true;
  }
  if (x >= 69 && x <= 74 && DoubleAt(p + 1) == 0) {
    SetToken(p, kZeroCompare[x - 69]);
    DeleteTokenWords(p + 1, 4);
    return true;
  }
  // AND with -1 and OR with 0 leave the operand as it is.
  if ((x == 75 && LongAt(p + 1) == -1) || (x == 76 && LongAt(p + 1) == 0)) {
    DeleteTokenWords(p, 3);
    return true;
  }
  if ((x == 77 || x == 78) && W(p + 1) == 0) {
    DeleteTokenWords(p, 2);
    return true;
  }
  if (x == 77 && W(p + 1) == 1) {
    SetToken(p, 100);
    DeleteTokenWords(p + 1, 1);
    return true;
  }
  if ((x == 79 && n == 80) || (x == 80 && n == 79) || (x == 90 && n == 91) || (x == 91 && n == 90)) {
    DeleteTokenWords(p, 2);
    return true;
  }
  // 90 or 91 followed by 1 is left alone: truncating after adding 1.0 differs
  // from adding 1 after truncating for values between -1 and 1.
  if (x == 97) {
    SetToken(p, 96);
    SetLongAt(p + 1, static_cast<int32_t>(0u - static_cast<uint32_t>(LongAt(p + 1))));
    return true;
  }
  if (x == 96) {
    const auto v = static_cast<uint32_t>(LongAt(p + 1));
    // Neighbouring constants are combined before the short forms are tried: 96 3 97 2 becomes 96 1
    // and then 80. The sums wrap as unsigned numbers.
    if (n == 96 || n == 97) {
      const auto m = static_cast<uint32_t>(LongAt(q + 1));
      SetLongAt(p + 1, static_cast<int32_t>(n == 96 ? v + m : v - m));
      DeleteTokenWords(q, 3);
      return true;
    }
    if (n == 80 || n == 79) {
      SetLongAt(p + 1, static_cast<int32_t>(n == 80 ? v + 1 : v - 1));
      DeleteTokenWords(q, 1);
      return true;
    }
    if (v == 1 || v == 0xFFFFFFFFu) {
      SetToken(p, v == 1 ? 80 : 79);
      DeleteTokenWords(p + 1, 2);
      return true;
    }
    if (v == 0) {
      DeleteTokenWords(p, 3);
      return true;
    }
    return false;
  }
  if (x == 98 || x == 99) {
    const int32_t v = LongAt(p + 1);
    if (v == 2) {
      SetToken(p, x == 98 ? 100 : 101);
      DeleteTokenWords(p + 1, 2);
      return true;
    }
    if (v == 1) {
      DeleteTokenWords(p, 3);
      return true;
    }
    return false;
  }
  // The second cut looks at no more than the low 16 bits, which the first one left unchanged, so
  // the first can go.
  if ((x == 115 || x == 116) && n >= 115 && n <= 117) {
    DeleteTokenWords(p, 1);
    return true;
  }
  // After 117 the value lies in 0 to 255, and the three cuts leave such a value alone.
  if (x == 117 && n >= 115 && n <= 117) {
    DeleteTokenWords(q, 1);
    return true;
  }
  if (x >= 239 && x <= 244 && LongAt(p + 1) == 0) {
    SetToken(p, kIntegerZeroCompare[x - 239]);
    DeleteTokenWords(p + 1, 2);
    return true;
  }
  if (const uint16_t form = DirectPrintForm(x); form != 0 && n == 405 && Runs(x) && Runs(form)) {
    SetToken(p, form);
    DeleteTokenWords(q, 1);
    return true;
  }
  return false;
}

void LineOptimiser::FinalSweep() {
  // A single pass is enough, as the forms written here are not combined further. The step uses
  // Next on the rewritten token, so its new length already counts.
  for (size_t p = 0; p < end_; p = Next(p)) {
    const uint16_t x = W(p);
    // When the low 48 bits are zero, the top word carries the whole value: 1.0 needs just 0x3FF0
    // and shrinks from five words to two. 0.1 has low bits set and stays.
    if (x == 3 && W(p + 1) == 0 && W(p + 2) == 0 && W(p + 3) == 0) {
      const uint16_t top = W(p + 4);
      SetToken(p, tok::kTopBitsDouble);
      W(p + 1) = top;
      DeleteTokenWords(p + 2, 3);
    } else if (x == 4) {
      const int32_t v = LongAt(p + 1);
      constexpr uint16_t kSmall[13] = {883, 882, 881, 605, 601, 602, 603, 604, 876, 877, 878, 879, 880};
      if (v >= -4 && v <= 8) {
        // The table starts at -4, so the index is v + 4: -4 gives 883, 0 gives 601 and 8 gives
        // 880. These tokens need no operand at all.
        SetToken(p, kSmall[v + 4]);
        DeleteTokenWords(p + 1, 2);
      } else if (v >= 9 && v <= 32767) {
        // The low word already stands right after the token, so dropping the high word completes
        // the short form. The limit of 32767 keeps the sign bit of the remaining word clear; 96,
        // 568 and 569 below use the same limit.
        SetToken(p, tok::kWord);
        DeleteTokenWords(p + 2, 1);
      }
    } else if (KindOfPush(x) != nullptr) {
      const size_t q = p + 3;
      // A second push of the same variable becomes a one-word token. In a run of three, the third
      // push stays, because the token before it is no longer a push.
      if (W(q) == x && W(q + 1) == W(p + 1) && W(q + 2) == W(p + 2)) {
        SetToken(q, x == 158 ? 658 : 657);
        DeleteTokenWords(q + 1, 2);
      }
    } else if (x == 96 || x == 97) {
      const int32_t v = LongAt(p + 1);
      if (v >= 0 && v <= 32767) {
        SetToken(p, x == 96 ? 566 : 567);
        DeleteTokenWords(p + 2, 1);
      }
    } else if (x == 98) {
      const int32_t v = LongAt(p + 1);
      // A power of two becomes a shift by its exponent: 98 8 turns into 77 3. This is tested first
      // and has no upper limit, so 65536 becomes 77 16 although it would not fit the one-word form
      // 568.
      if (v > 0 && (v & (v - 1)) == 0) {
        SetToken(p, 77);
        W(p + 1) = static_cast<uint16_t>(std::countr_zero(static_cast<uint32_t>(v)));
        DeleteTokenWords(p + 2, 1);
      } else if (v >= 1 && v <= 32767) {
        SetToken(p, 568);
        DeleteTokenWords(p + 2, 1);
      }
    } else if (x == 99) {
      const int32_t v = LongAt(p + 1);
      if (v >= 1 && v <= 32767) {
        SetToken(p, 569);
        DeleteTokenWords(p + 2, 1);
      }
    }
  }
}

// Works in place and returns nothing: the caller finds the new length by the end token, which has
// moved forward, and the words behind it are leftovers. Empty code is turned away here because the
// constructor needs at least one word.
void OptimiseTokenCode(std::span<uint16_t> code, const TokenRuns& runs) {
  if (code.empty()) return;
  LineOptimiser optimiser(code, runs);
  optimiser.OptimiseTokenCode();
}

}  // namespace zel::store
