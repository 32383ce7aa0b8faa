// TYPE records at run time: TYPE and element declarations that lay out a
// record, record variables with their DOS blocks, element reads and writes
// through a variable or an address, record copies, sizes and addresses.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

// The ProgramAreas of the record names.
namespace record_area {
inline constexpr unsigned kType = 13;      // TypeEntry: u16 record size
inline constexpr unsigned kPlain = 14;     // ElementEntry of the integer elements
inline constexpr unsigned kNumeric = 15;   // ElementEntry of the floating elements
inline constexpr unsigned kString = 16;    // ElementEntry of the fixed strings
inline constexpr unsigned kVariable = 17;  // RecordVariable
}  // namespace record_area

// Kind code of a fixed-string element.
inline constexpr uint16_t kStringElementKind = 0xFFFF;
// VariableState::currentType before any TYPE ran.
inline constexpr uint16_t kNoCurrentType = 0xFFFF;

// An ElementEntry (8 bytes): its TYPE, offset in the record, size (0 = not
// declared) and kind code.
struct ElementEntry {
  uint16_t type = 0;
  uint16_t offset = 0;
  uint16_t size = 0;
  uint16_t kind = 0;
};

// A RecordVariable (8 bytes), also the OperandStack form of a record: its
// TYPE, size (0 = no record) and data block.
struct RecordValue {
  uint16_t type = 0;
  uint16_t size = 0;
  pc::FarPtr data;

  static constexpr RecordValue FromEntry(uint64_t v) {
    return {static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16),
            pc::FarPtr::FromDword(static_cast<uint32_t>(v >> 32))};
  }
  constexpr uint64_t ToEntry() const {
    return uint64_t{type} | (uint64_t{size} << 16) | (uint64_t{data.ToDword()} << 32);
  }
};

// Erases the record variable at a byte offset of its area: the entry cleared
// and its block given back.
void EraseRecordVariable(Interp& z, uint16_t offset);

// TYPE 624, ENDTYPE 625, the element declarations 626-633, the record
// variable's create 637 and erase 1030, element values 634-636 and 640, 641,
// 644, element stores 623, 638, 639, 642, 643, 645, the record push 646, the
// record at an address 650, the copy 647, the sizes 648, 649 and the data
// address 659.
void RegisterRecordHandlers(Engine& e);

}  // namespace zel::engine
