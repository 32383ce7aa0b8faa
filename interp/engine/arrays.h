// Arrays: the 16-byte descriptors in the six array areas, data blocks of up to
// 64 KB chunks, element addressing with its index checks, DIM, ERASE,
// ARRAYFILL, DIM?, DELETE, INSERT, SWAP of whole arrays and array parameters.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"
#include "interp/engine/dispatch.h"
#include "interp/engine/variables.h"
#include "interp/store/tokens.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

inline constexpr uint16_t kArrayDescriptorBytes = 16;
inline constexpr unsigned kFirstArrayArea = 6;  // areas 6-11: # % ! & | $
inline constexpr unsigned kMaxArrayDimensions = 6;
// The chunk count is a byte: bigger arrays cannot be described.
inline constexpr unsigned kMaxArrayChunks = 255;

// Descriptor fields (byte offsets).
namespace array_field {
inline constexpr uint16_t kDimensions = 0;  // 0 = not dimensioned, 1-6
inline constexpr uint16_t kChunks = 1;      // 0 = one block, else the number of 64 KB chunks
inline constexpr uint16_t kSizes = 2;       // one dimension: 32-bit count; else the extents
inline constexpr uint16_t kData = 14;       // data block or chunk table segment
}  // namespace array_field

// Element bytes by type # % ! & | $; booleans take one bit.
inline constexpr std::array<uint8_t, 6> kArrayElementBytes = {8, 4, 0, 2, 1, 4};
inline constexpr unsigned kBoolType = 2;
inline constexpr unsigned kStringType = 5;

// The descriptor at a byte offset of the array area of a type.
pc::FarPtr ArrayDescriptorAddress(Interp& z, unsigned type, uint16_t offset);

// The operand-stack form of an array reference: the descriptor's far address
// in the low dword, the type 0-5 in the next byte.
struct ArrayReference {
  pc::FarPtr descriptor;
  unsigned type = 0;
};
constexpr uint64_t ArrayReferenceEntry(ArrayReference r) {
  return r.descriptor.ToDword() | (uint64_t{r.type & 0xFF} << 32);
}
constexpr ArrayReference ArrayReferenceOfEntry(uint64_t v) {
  return {pc::FarPtr::FromDword(static_cast<uint32_t>(v)), static_cast<unsigned>((v >> 32) & 0xFF)};
}

// DIM with one bound and with n bounds (bounds[0] the first). 7 when the array
// is dimensioned, 10 for a bad extent, -8 when memory runs out (nothing is
// then left allocated and the array stays not dimensioned).
void DimArray(Interp& z, pc::FarPtr descriptor, unsigned type, int32_t bound);
void DimArray(Interp& z, pc::FarPtr descriptor, unsigned type, const int32_t* bounds, unsigned n);
// Releases the data (and for strings every element's heap entry); nothing
// happens when the array is not dimensioned.
void EraseArray(Interp& z, pc::FarPtr descriptor, unsigned type);
// ClearVariables: every array of every type.
void EraseAllArrays(Interp& z);
// DIM?: 0 when not dimensioned, else the number of elements.
uint32_t ArrayElementCount(Interp& z, pc::FarPtr descriptor);

// The element with one index (errors 8, 9) and with n indices (indices[0] the
// first; errors 11, 9). Booleans give the byte and the bit.
Reference ArrayElement(Interp& z, pc::FarPtr descriptor, unsigned type, int32_t index);
Reference ArrayElement(Interp& z, pc::FarPtr descriptor, unsigned type, const int32_t* indices, unsigned n);

// A long pushed as the index of a one-index long array, and the words that
// use it, done at once by LongIndexRun: a%(i%) = constant, IF a%(i%)
// compared with a constant, a%(i%) as a value. What each word is to such a
// run, by a table over all words (read-only data: only the page of the
// handler words is ever read).
namespace index_run {
enum Kind : uint8_t {
  kNone,
  kSmall0,  // the small-constant pushes, kSmall0 + their place in kSmallValues
  kCompare0 = kSmall0 + 13,  // the comparisons with a long constant, kCompare0 + their place in kCompareTokens
  kJumpIfFalse = kCompare0 + 6,
  kReadLong1
};
inline constexpr uint16_t kWriteLong1Word = store::kTokenHandlerTable[361];  // a%(i%) = value
inline constexpr uint16_t kSmallTokens[13] = {601, 602, 603, 604, 605, 876, 877, 878, 879, 880, 881, 882, 883};
inline constexpr int32_t kSmallValues[13] = {0, 1, 2, 3, -1, 4, 5, 6, 7, 8, -2, -3, -4};
// IntWithLong's comparisons: = <> > >= < <=
inline constexpr uint16_t kCompareTokens[6] = {243, 244, 239, 240, 241, 242};
// The comparison = <> > >= < <= of place c (in kCompareTokens and the like).
constexpr bool Holds(unsigned c, int32_t a, int32_t b) {
  switch (c) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a > b;
    case 3: return a >= b;
    case 4: return a < b;
    default: return a <= b;
  }
}
constexpr std::array<uint8_t, 0x10000> BuildKinds() {
  std::array<uint8_t, 0x10000> t{};
  for (unsigned i = 0; i < 13; ++i) t[store::kTokenHandlerTable[kSmallTokens[i]]] = static_cast<uint8_t>(kSmall0 + i);
  for (unsigned i = 0; i < 6; ++i) t[store::kTokenHandlerTable[kCompareTokens[i]]] = static_cast<uint8_t>(kCompare0 + i);
  for (uint16_t j : kJumpIfFalseTokens) t[store::kTokenHandlerTable[j]] = kJumpIfFalse;
  t[store::kTokenHandlerTable[360]] = kReadLong1;
  return t;
}
inline constexpr std::array<uint8_t, 0x10000> kKinds = BuildKinds();
}  // namespace index_run
// Whether such a run may start with w.
constexpr bool LongIndexUse(uint16_t w) {
  const uint8_t k = index_run::kKinds[w];
  return k == index_run::kReadLong1 || (k >= index_run::kSmall0 && k < index_run::kCompare0);
}
// After the push of the index (its words taken, the stack with room): the
// run when the words and the element are at hand, else the push.
void LongIndexRunOrPush(Engine& e, int32_t index);

void RegisterArrayHandlers(Engine& e);

}  // namespace zel::engine
