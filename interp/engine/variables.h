// Scalar variables in their ProgramAreas, typed references on the operand
// stack, CLEAR/ClearVariables, and the memory-access statements over the whole
// virtual address space (PEEK/POKE families, the typed {} forms, BMOVE, MEM*).
#pragma once

#include <cstdint>

#include "interp/store/structure_pass.h"
#include "interp/store/tokens.h"
#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;
class OperandStack;

// Run-time settings that ClearVariables resets.
struct VariableState {
  uint8_t optionBase = 0;  // OPTION BASE: the lowest array index
  uint8_t matrixBase = 1;  // the matrix package's base
  int32_t recordBase = 0;  // RECORD
  int32_t boundary = 0;    // BOUNDARY
  uint16_t currentType = 0xFFFF;  // the TYPE being declared (area offset; FFFFh: none)
};

// The scalar ProgramAreas by type.
namespace area {
inline constexpr unsigned kDouble = 0;
inline constexpr unsigned kLong = 1;
inline constexpr unsigned kBool = 2;
inline constexpr unsigned kWord = 3;
inline constexpr unsigned kByte = 4;
inline constexpr unsigned kString = 5;
}  // namespace area

// A typed reference: a far pointer and, for booleans, a bit number (0-7).
struct Reference {
  pc::FarPtr at;
  uint8_t bit = 0;
};
// The operand-stack form: the pointer in the low dword, the bit number in the
// next 16-bit word.
constexpr uint64_t ReferenceEntry(Reference r) { return r.at.ToDword() | (uint64_t{r.bit} << 32); }
constexpr Reference ReferenceOfEntry(uint64_t v) {
  return {pc::FarPtr::FromDword(static_cast<uint32_t>(v)), static_cast<uint8_t>((v >> 32) & 7)};
}
void PushReference(OperandStack& ops, Reference r);
Reference PopReference(OperandStack& ops);

// The address of the variable at a byte offset of a scalar area.
pc::FarPtr VariableAddress(Interp& z, unsigned category, uint16_t offset);

// A program's memory address (segment in the high word) as a far pointer.
constexpr pc::FarPtr AddressOf(int32_t a) { return pc::FarPtr::FromDword(static_cast<uint32_t>(a)); }

// Integer division of the dialect: truncated toward zero, -2^31 / -1 wraps to
// -2^31, a divisor of 0 raises 1.
int32_t DivideLong(Interp& z, int32_t a, int32_t b);
int32_t RemainderLong(Interp& z, int32_t a, int32_t b);

// SINGLE{} conversions. Reading: exponent rebiased, mantissa widened; zero
// when the exponent and the top 7 mantissa bits are all zero. Writing: the
// mantissa rounded to 24 bits on the first dropped bit; too small gives 0;
// too large raises 5.
uint64_t SingleToDouble(uint32_t single);
uint32_t DoubleToSingle(Interp& z, uint64_t x);

// BMOVE: n bytes, correct for overlapping areas (by linear address).
void MoveBytes(pc::Memory& mem, pc::FarPtr src, pc::FarPtr dst, uint32_t n);

// The steps of ClearVariables that concern values (everything but the event
// handler table, which the engine clears itself).
void ClearVariableAreas(Interp& z);

// The handlers of variables and memory access (variables.cpp) and of
// constants, conversions, operators, strings and stores (expression_handlers.cpp).
// When the next word stores a long variable (global or local), stores v
// there with the word's operands and returns true; else leaves the code as it
// is. The conversion to a long ends most integer assignments with that word.
bool StoreLongIfNext(Engine& e, int32_t v);
// The words of that store, global and local.
inline constexpr uint16_t kPopLongWord = store::kTokenHandlerTable[36];
inline constexpr uint16_t kPopLocalLongWord = store::kTokenHandlerTable[static_cast<uint16_t>(store::LocalTwin(36))];

// v$ = v$ + x, where x is the copy of n host bytes the current word would
// make (a literal, CHR$): when its own `words` words are followed by the
// concatenation and v$'s global store, and the first of the top `entries`
// stack entries is v$'s descriptor, appends in one step
// (StringHeap::AppendCopyInto), drops those entries, takes the words and
// returns true; else changes nothing.
bool AppendToStoredString(Engine& e, unsigned words, const uint8_t* chars, uint16_t n, unsigned entries);

void RegisterVariableHandlers(Engine& e);
void RegisterExpressionHandlers(Engine& e);

}  // namespace zel::engine
