// The DATA chain at run time: the DataPointer in the data segment, READ into
// strings, integers and doubles, RESTORE (also to a label) and _DATA.
#include <string>

#include "interp/engine/data_segment.h"
#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/float_core.h"
#include "interp/engine/number_scan.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

constexpr int kOutOfData = 46;
constexpr int kDataNotNumeric = 47;
// A DATA operand block: link (far pointer), text length, then the text.
constexpr uint16_t kLengthOffset = 4;
constexpr uint16_t kTextOffset = 6;

pc::FarPtr PointerCell(Engine& e) { return pc::FarPtr(e.Z().dataSeg, ds::kDataPointer); }
pc::FarPtr PositionCell(Engine& e) { return pc::FarPtr(e.Z().dataSeg, ds::kDataPosition); }
pc::FarPtr ChainHead(Engine& e) { return pc::FarPtr(e.Z().dataSeg, ds::kDataChainHead); }

void SetDataPointer(Engine& e, pc::FarPtr block, uint16_t position) {
  pc::Memory& mem = e.Z().m.Mem();
  mem.WriteFar(PointerCell(e), block);
  mem.Write16(PositionCell(e), position);
}

// The next field of the DATA text; position 0 first follows the current
// block's link. String fields may be quoted.
std::string NextField(Engine& e, bool forString) {
  pc::Memory& mem = e.Z().m.Mem();
  pc::FarPtr block = mem.ReadFar(PointerCell(e));
  uint16_t pos = mem.Read16(PositionCell(e));
  if (pos == 0) {
    block = mem.ReadFar(block);
    if (block.seg == 0) RaiseError(e.Z(), kOutOfData);
    pos = kTextOffset;
  }
  const auto end = static_cast<uint16_t>(kTextOffset + mem.Read16(block + kLengthOffset));
  auto at = [&](uint16_t i) { return static_cast<char>(mem.Read8(block + i)); };
  std::string field;
  uint16_t next = 0;  // the position after the field; 0 at the end of the text
  if (forString && pos < end && at(pos) == '"') {
    uint16_t i = static_cast<uint16_t>(pos + 1);
    for (; i < end; ++i) {
      char c = at(i);
      if (c == '"') {
        if (i + 1 >= end) break;
        if (at(static_cast<uint16_t>(i + 1)) == ',') {
          next = static_cast<uint16_t>(i + 2);
          break;
        }
      }
      field += c;
    }
  } else {
    uint16_t i = pos;
    for (; i < end && at(i) != ','; ++i) field += at(i);
    if (i < end) next = static_cast<uint16_t>(i + 1);
  }
  SetDataPointer(e, block, next);
  return field;
}

void ReadString(Engine& e) {
  std::string field = NextField(e, true);
  pc::FarPtr descriptor = e.ops.PopFar();
  StringHeap& heap = e.Z().heap;
  heap.AssignString(descriptor, heap.TempString(field));
}

NumberText NumericField(Engine& e) {
  std::string field = NextField(e, false);
  NumberText n = ParseNumberText(field);
  if (n.length == 0) RaiseError(e.Z(), kDataNotNumeric);
  return n;
}

void ReadInteger(Engine& e) {
  NumberText n = NumericField(e);
  e.ops.PushLong(n.radix ? n.value : DoubleToLong(e.Z(), n.bits));
}

void ReadDouble(Engine& e) {
  NumberText n = NumericField(e);
  e.ops.PushRaw(n.radix ? LongToDouble(n.value) : n.bits);
}

void Restore(Engine& e) { ResetDataPointer(e); }

// The label entry keeps the link field of the last DATA line before the label;
// with no DATA line behind the label, RESTORE goes to the first one.
void RestoreLabel(Engine& e) {
  pc::Memory& mem = e.Z().m.Mem();
  pc::FarPtr block = mem.ReadFar(e.Z().store.Area(21) + e.FetchWord() + 4u);
  if (block.seg == 0 || mem.ReadFar(block).seg == 0) {
    ResetDataPointer(e);
    return;
  }
  SetDataPointer(e, block, 0);
}

// _DATA: the address of the next character READ takes; 0 when no DATA is left.
void DataAddress(Engine& e) {
  pc::Memory& mem = e.Z().m.Mem();
  pc::FarPtr block = mem.ReadFar(PointerCell(e));
  uint16_t pos = mem.Read16(PositionCell(e));
  pc::FarPtr at;
  if (pos != 0) {
    at = block + pos;
  } else if (pc::FarPtr next = mem.ReadFar(block); next.seg != 0) {
    at = next + kTextOffset;
  }
  e.ops.PushLong(static_cast<int32_t>(at.ToDword()));
}

// _DATA = address: the first DATA block in the address's segment that holds it.
void SetDataAddress(Engine& e) {
  const auto target = pc::FarPtr::FromDword(static_cast<uint32_t>(e.ops.PopLong()));
  pc::Memory& mem = e.Z().m.Mem();
  for (pc::FarPtr block = mem.ReadFar(ChainHead(e)); block.seg != 0; block = mem.ReadFar(block)) {
    if (block.seg != target.seg || target.off < block.off) continue;
    const uint32_t size = kTextOffset + uint32_t{mem.Read16(block + kLengthOffset)};
    const uint32_t offset = uint32_t{target.off} - block.off;
    if (offset >= size) continue;
    // Inside the link and length words: the text's start.
    uint16_t pos = offset == 0 ? 0 : static_cast<uint16_t>(offset < kTextOffset ? kTextOffset : offset);
    SetDataPointer(e, block, pos);
    return;
  }
  RaiseError(e.Z(), kOutOfData);
}

}  // namespace

void ResetDataPointer(Engine& e) { SetDataPointer(e, ChainHead(e), 0); }

void RegisterDataHandlers(Engine& e) {
  e.RegisterToken(667, &ReadString);
  e.RegisterToken(668, &ReadInteger);
  e.RegisterToken(669, &ReadDouble);
  e.RegisterToken(985, &Restore);
  e.RegisterToken(986, &RestoreLabel);
  e.RegisterToken(1036, &DataAddress);
  e.RegisterToken(1037, &SetDataAddress);
}

}  // namespace zel::engine
