// The integer variable types % & | as loads and stores of their cells, shared by the variable handlers and FOR/NEXT.
#pragma once

#include <cstdint>

#include "interp/engine/engine.h"
#include "interp/engine/variables.h"
#include "pc/memory/memory.h"

namespace zel::engine {

// U is the cell's width, Value the cell as a number (% and & signed, |
// unsigned). The Engine forms go through the engine's data-segment fast path,
// the Memory forms straight to memory.
template <typename Cell, typename Number, unsigned kAreaOfType>
struct IntegerType {
  using U = Cell;
  using Value = Number;
  static_assert(sizeof(U) == sizeof(Value));
  static constexpr unsigned kArea = kAreaOfType;
  static U Read(pc::Memory& m, pc::FarPtr p) {
    if constexpr (sizeof(U) == 4) {
      return m.Read32(p);
    } else if constexpr (sizeof(U) == 2) {
      return m.Read16(p);
    } else {
      return m.Read8(p);
    }
  }
  static void Write(pc::Memory& m, pc::FarPtr p, U v) {
    if constexpr (sizeof(U) == 4) {
      m.Write32(p, v);
    } else if constexpr (sizeof(U) == 2) {
      m.Write16(p, v);
    } else {
      m.Write8(p, v);
    }
  }
  static U Read(Engine& e, pc::FarPtr p) { return e.ReadData<U>(p); }
  static void Write(Engine& e, pc::FarPtr p, U v) { e.WriteData<U>(p, v); }
  // The value as the operand stack holds it.
  static int32_t Widen(U v) { return static_cast<Value>(v); }
};

using LongType = IntegerType<uint32_t, int32_t, area::kLong>;
using WordType = IntegerType<uint16_t, int16_t, area::kWord>;
using ByteType = IntegerType<uint8_t, uint8_t, area::kByte>;

}  // namespace zel::engine
