// The line optimiser: a peephole rewriter over one line's postfix token code,
// run between the name pass and the handler pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zel::store {

// StackEffectTable markers: the effect comes from the token's second operand
// word k (k + 1, k - 1, k), or the consumer search stops at the token.
inline constexpr int8_t kEffectCountPlusOne = 97;   // 'a'
inline constexpr int8_t kEffectCountMinusOne = 98;  // 'b'
inline constexpr int8_t kEffectCount = 99;          // 'c'
inline constexpr int8_t kEffectStop = 70;           // 'F'

// Operand-stack entries a token removes minus those it adds (or a marker).
int8_t StackEffect(uint16_t token);

// Tells whether a token has a handler that runs it. Rules whose result (or,
// for the direct print forms, whose source) may not be built yet ask it.
using TokenRuns = std::function<bool(uint16_t token)>;

// The optimiser over one buffer: code ends with the end word 0; words after it
// are scratch. Every rewrite keeps the stack behaviour and never grows the code.
class LineOptimiser {
 public:
  explicit LineOptimiser(std::span<uint16_t> code, TokenRuns runs = {});

  // The sweeps to the fixed point, then the final sweep.
  void OptimiseTokenCode();

  // Removes n words at pos; the rest (end word included) moves down.
  void DeleteTokenWords(size_t pos, size_t n);

  struct Consumer {
    size_t at = 0;        // the consumer token
    size_t before = 0;    // the token examined just before it
    unsigned above = 0;   // entries above the value when the consumer runs
  };
  // The token that takes the value the token at pos leaves on the stack.
  std::optional<Consumer> FindValueConsumer(size_t pos) const;

  size_t End() const { return end_; }
  bool Changed() const { return changed_; }

 private:
  uint16_t& W(size_t i) { return code_[i]; }
  uint16_t W(size_t i) const { return code_[i]; }
  size_t Next(size_t pos) const;  // the token after the one at pos
  bool Runs(uint16_t token) const { return !runs_ || runs_(token); }

  uint64_t DoubleAt(size_t pos) const;
  void SetDoubleAt(size_t pos, uint64_t v);
  int32_t LongAt(size_t pos) const;
  void SetLongAt(size_t pos, int32_t v);
  void SetToken(size_t pos, uint16_t token);
  void ReplaceWithLong(size_t pos, size_t words, int32_t n);

  bool Sweep();
  bool PreRules(size_t p);
  bool Rules(size_t p);
  bool RulesForToNumber(size_t p);
  bool RulesForDouble(size_t p);
  bool RulesForLong(size_t p);
  bool RulesForAddConstant(size_t p);
  bool RulesForScaleConstant(size_t p);
  bool RulesInPlace(size_t p);
  bool RulesForLiteral(size_t p);
  bool OtherRules(size_t p);
  void FinalSweep();

  // The conversions that the rewrite of an integer's ABS, +1, -1 or *2 put
  // behind the integer operation. The integer form is only right where the
  // value goes back to an integer; one still standing at the fixed point
  // left its value a double, and the rewrite is undone.
  bool Marked(size_t pos) const;
  void UndoUnusedIntegerForms();

  std::span<uint16_t> code_;
  TokenRuns runs_;
  size_t end_ = 0;
  bool changed_ = false;
  std::vector<size_t> marks_;
};

// The entry the checker calls.
void OptimiseTokenCode(std::span<uint16_t> code, const TokenRuns& runs = {});

// The constant helpers, on the IEEE bit patterns of doubles.
std::optional<int32_t> ConstantToLong(uint64_t c);
std::optional<int32_t> ConstantIsIntegral(uint64_t c);
bool FoldConstantAdd(uint64_t& c, uint64_t d);
bool FoldConstantMultiply(uint64_t& c, uint64_t d);
bool FoldConstantDivide(uint64_t& c, uint64_t d);
int CompareConstants(uint64_t c, uint64_t d);

}  // namespace zel::store
