// The OperandStack's bounds: no push or pop ever leaves its 300 entries.
#include "interp/engine/operand_stack.h"

#include "interp/engine/errors.h"

namespace zel::engine {

void OperandStack::SetTop(uint16_t top) { top_ = top <= kEntries ? top : static_cast<uint16_t>(kEntries); }

uint64_t OperandStack::PeekRaw(unsigned i) const {
  if (i >= top_) Overflow();
  return entries_[top_ - 1u - i];
}

// "Expression too complex": the error the function calls give for a full stack.
void OperandStack::Overflow() const { RaiseError(z_, 14); }

}  // namespace zel::engine
