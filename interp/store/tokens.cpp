// The operand walk over token code.
#include "interp/store/tokens.h"

namespace zel::store {

// Takes the operand length from the count table, or for its two negative markers works it out from
// a count word in the code itself.
size_t OperandWords(const uint16_t* code, size_t available) {
  if (available == 0) return 0;
  const size_t room = available - 1;
  uint16_t token = code[0];
  if (token >= kTokenSlots) return 0;
  size_t words = 0;
  switch (int8_t count = kOperandCountTable[token]) {
    case kCountedText:
      words = room >= 1 ? CountedTextWords(code[1]) : 1;
      break;
    case kWordsThenText:
      // Three words of room make code[3] readable; a count of 5 there gives 2 + 4 = 6 words.
      words = room >= 3 ? 2 + CountedTextWords(code[3]) : 3;
      break;
    default:
      words = static_cast<size_t>(count);
      break;
  }
  return words < room ? words : room;
}

}  // namespace zel::store
