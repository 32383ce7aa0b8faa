// TYPE records: the layout is made when the TYPE block runs (each element takes
// the record's size so far as its offset), record variables own one cleared
// DOS block each, and elements are read and written by their kind code.
#include "interp/engine/records.h"

#include <algorithm>
#include <string>

#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"

namespace zel::engine {

namespace {

constexpr int kTypeRedefinition = 31;
constexpr int kTypeUndefined = 32;
constexpr int kTypeMismatch = 33;
constexpr int kElementRedefinition = 34;
constexpr int kOutOfMemory = -8;

pc::Memory& Mem(Engine& e) { return e.Z().m.Mem(); }
pc::FarPtr AreaAt(Interp& z, unsigned area, uint16_t offset) { return z.store.Area(area) + offset; }

ElementEntry ReadElement(pc::Memory& m, pc::FarPtr p) {
  return {m.Read16(p), m.Read16(p + 2), m.Read16(p + 4), m.Read16(p + 6)};
}
RecordValue ReadRecord(pc::Memory& m, pc::FarPtr p) { return RecordValue::FromEntry(m.Read64(p)); }
uint16_t TypeSize(Interp& z, uint16_t type) { return z.m.Mem().Read16(AreaAt(z, record_area::kType, type)); }

// Where an element lives in a record, and how it is stored.
struct ElementAccess {
  pc::FarPtr at;
  ElementEntry element;
};

// The element's place in an undeclared state, a missing record or a record of
// another TYPE: 33 (after release() has given back what the caller holds).
template <typename Release>
ElementAccess ThroughVariable(Engine& e, unsigned area, Release release) {
  Interp& z = e.Z();
  const uint16_t r = e.FetchWord();
  const uint16_t el = e.FetchWord();
  const RecordValue rec = ReadRecord(z.m.Mem(), AreaAt(z, record_area::kVariable, r));
  const ElementEntry x = ReadElement(z.m.Mem(), AreaAt(z, area, el));
  if (rec.size == 0 || x.size == 0 || rec.type != x.type) {
    release();
    RaiseError(z, kTypeMismatch);
  }
  return {rec.data + x.offset, x};
}

// An element of the record at an address: no type test, only a declared element.
template <typename Release>
ElementAccess AtAddress(Engine& e, unsigned area, pc::FarPtr address, Release release) {
  Interp& z = e.Z();
  const ElementEntry x = ReadElement(z.m.Mem(), AreaAt(z, area, e.FetchWord()));
  if (x.size == 0) {
    release();
    RaiseError(z, kTypeMismatch);
  }
  return {address + x.offset, x};
}

constexpr auto kNothing = [] {};

// --- integer, floating and string elements by kind ---------------------------------

int32_t ReadInteger(pc::Memory& m, const ElementAccess& a) {
  switch (a.element.kind) {
    case 0: return static_cast<int32_t>(m.Read32(a.at));
    case 1: return static_cast<int16_t>(m.Read16(a.at));
    case 2: return m.Read16(a.at);
    case 3: return static_cast<int8_t>(m.Read8(a.at));
    default: return m.Read8(a.at);
  }
}

void WriteInteger(pc::Memory& m, const ElementAccess& a, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  switch (a.element.kind) {
    case 0: m.Write32(a.at, u); return;
    case 1:
    case 2: m.Write16(a.at, static_cast<uint16_t>(u)); return;
    default: m.Write8(a.at, static_cast<uint8_t>(u)); return;
  }
}

uint64_t ReadFloating(pc::Memory& m, const ElementAccess& a) {
  return a.element.kind == 0 ? m.Read64(a.at) : SingleToDouble(m.Read32(a.at));
}

void WriteFloating(Interp& z, const ElementAccess& a, uint64_t bits) {
  if (a.element.kind == 0) {
    z.m.Mem().Write64(a.at, bits);
  } else {
    z.m.Mem().Write32(a.at, DoubleToSingle(z, bits));
  }
}

// The field's characters up to its first zero byte, as a new temporary.
void PushFixedString(Engine& e, const ElementAccess& a) {
  std::string text(a.element.size, '\0');
  Mem(e).ReadBlock(a.at, text.data(), text.size());
  text.resize(std::min(text.find('\0'), text.size()));
  e.ops.PushFar(e.Z().heap.TempString(text));
}

// The string's first characters fill the field; a shorter string is ended by
// one zero byte and leaves the rest of the field as it was.
void WriteFixedString(Interp& z, const ElementAccess& a, pc::FarPtr source) {
  const std::string text = z.heap.Text(source);
  z.heap.FreeTempString(source);
  const size_t n = std::min<size_t>(text.size(), a.element.size);
  z.m.Mem().WriteBlock(a.at, text.data(), n);
  if (n < a.element.size) z.m.Mem().Write8(a.at + static_cast<uint32_t>(n), 0);
}

// --- declarations --------------------------------------------------------------------

// 624 TYPE t: a TYPE runs once; it becomes the one its elements join.
void TypeStatement(Engine& e) {
  Interp& z = e.Z();
  const uint16_t t = e.FetchWord();
  if (TypeSize(z, t) != 0) RaiseError(z, kTypeRedefinition);
  z.vars.currentType = t;
}

// 625 ENDTYPE: nothing to do.
void EndType(Engine&) {}

// An element joins the current TYPE at the record's size so far.
void DeclareElement(Engine& e, unsigned area, uint16_t size, uint16_t kind) {
  Interp& z = e.Z();
  pc::Memory& m = z.m.Mem();
  const pc::FarPtr entry = AreaAt(z, area, e.FetchWord());
  const uint16_t t = z.vars.currentType;
  // An element line run before any TYPE has no record to join.
  if (t == kNoCurrentType) RaiseError(z, kTypeUndefined);
  if (m.Read16(entry + 4) != 0) RaiseError(z, kElementRedefinition);
  const pc::FarPtr typeEntry = AreaAt(z, record_area::kType, t);
  const uint16_t offset = m.Read16(typeEntry);
  // A record lives in one segment: it cannot grow past 64 KB.
  if (uint32_t{offset} + size > 0xFFFFu) RaiseError(z, kOutOfMemory);
  m.Write16(entry, t);
  m.Write16(entry + 2, offset);
  m.Write16(entry + 4, size);
  m.Write16(entry + 6, kind);
  m.Write16(typeEntry, static_cast<uint16_t>(offset + size));
}

// 626-630 the integer elements (32-bit, 16-bit signed and unsigned, 8-bit
// signed and unsigned), 631 and 632 double and single.
template <uint16_t kSize, uint16_t kKind>
void DeclarePlain(Engine& e) { DeclareElement(e, record_area::kPlain, kSize, kKind); }
template <uint16_t kSize, uint16_t kKind>
void DeclareNumeric(Engine& e) { DeclareElement(e, record_area::kNumeric, kSize, kKind); }

// 633 e$ (its length n on the stack): a fixed string of n bytes.
void DeclareString(Engine& e) {
  const int32_t n = e.ops.PopLong();
  if (n <= 0 || n > 0xFFFF) RaiseError(e.Z(), kTypeMismatch);
  DeclareElement(e, record_area::kString, static_cast<uint16_t>(n), kStringElementKind);
}

// --- record variables ------------------------------------------------------------------

// 637 T r: a new record of type T in a cleared block. A variable that held a
// record gives its old block back first.
void CreateRecord(Engine& e) {
  Interp& z = e.Z();
  const uint16_t t = e.FetchWord();
  const uint16_t r = e.FetchWord();
  const uint16_t size = TypeSize(z, t);
  if (size == 0) RaiseError(z, kTypeUndefined);
  EraseRecordVariable(z, r);
  const pc::FarPtr block = FarAlloc(z.m, size);
  if (block.IsNull()) RaiseError(z, kOutOfMemory);
  z.m.Mem().Fill(block, 0, size_t{ParagraphsFor(size)} * 16);
  z.m.Mem().Write64(AreaAt(z, record_area::kVariable, r), RecordValue{t, size, block}.ToEntry());
}

// 1030 ERASE r.
void EraseRecord(Engine& e) { EraseRecordVariable(e.Z(), e.FetchWord()); }

// 646 r: the record value of a variable.
void PushRecordVariable(Engine& e) {
  Interp& z = e.Z();
  e.ops.PushRaw(z.m.Mem().Read64(AreaAt(z, record_area::kVariable, e.FetchWord())));
}

// 650 T (an address on the stack): the record of type T at that address.
void PushRecordAtAddress(Engine& e) {
  Interp& z = e.Z();
  const uint16_t t = e.FetchWord();
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  e.ops.PushRaw(RecordValue{t, TypeSize(z, t), at}.ToEntry());
}

// 647 target source: the source's bytes into the target; the sizes must agree
// (the TYPEs need not).
void CopyRecord(Engine& e) {
  const RecordValue source = RecordValue::FromEntry(e.ops.PopRaw());
  const RecordValue target = RecordValue::FromEntry(e.ops.PopRaw());
  if (source.size != target.size) RaiseError(e.Z(), kTypeMismatch);
  MoveBytes(Mem(e), source.data, target.data, source.size);
}

// 648 LEN(T:), 649 LEN(r.), 659 the data address of r. (segment high).
void TypeSizeValue(Engine& e) { e.ops.PushLong(TypeSize(e.Z(), e.FetchWord())); }
void RecordSizeValue(Engine& e) {
  Interp& z = e.Z();
  e.ops.PushLong(ReadRecord(z.m.Mem(), AreaAt(z, record_area::kVariable, e.FetchWord())).size);
}
void RecordAddressValue(Engine& e) {
  Interp& z = e.Z();
  const RecordValue rec = ReadRecord(z.m.Mem(), AreaAt(z, record_area::kVariable, e.FetchWord()));
  e.ops.PushLong(static_cast<int32_t>(rec.data.ToDword()));
}

// --- elements through a record variable ---------------------------------------------

// 634 r e, 635 r e#, 636 r e$: the element's value.
void PlainElementValue(Engine& e) {
  const ElementAccess a = ThroughVariable(e, record_area::kPlain, kNothing);
  e.ops.PushLong(ReadInteger(Mem(e), a));
}
void NumericElementValue(Engine& e) {
  const ElementAccess a = ThroughVariable(e, record_area::kNumeric, kNothing);
  e.ops.PushRaw(ReadFloating(Mem(e), a));
}
void StringElementValue(Engine& e) { PushFixedString(e, ThroughVariable(e, record_area::kString, kNothing)); }

// 638 r e, 639 r e#, 623 r e$: the value on the stack into the element.
void PlainElementStore(Engine& e) {
  const int32_t v = e.ops.PopLong();
  WriteInteger(Mem(e), ThroughVariable(e, record_area::kPlain, kNothing), v);
}
void NumericElementStore(Engine& e) {
  const uint64_t v = e.ops.PopRaw();
  WriteFloating(e.Z(), ThroughVariable(e, record_area::kNumeric, kNothing), v);
}
void StringElementStore(Engine& e) {
  Interp& z = e.Z();
  const pc::FarPtr source = e.ops.PopFar();
  const ElementAccess a = ThroughVariable(e, record_area::kString, [&] { z.heap.FreeTempString(source); });
  WriteFixedString(z, a, source);
}

// --- elements of the record at an address ----------------------------------------------

// 640 e, 641 e#, 644 e$ (the address on the stack): the element's value.
void PlainElementAtValue(Engine& e) {
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  e.ops.PushLong(ReadInteger(Mem(e), AtAddress(e, record_area::kPlain, at, kNothing)));
}
void NumericElementAtValue(Engine& e) {
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  e.ops.PushRaw(ReadFloating(Mem(e), AtAddress(e, record_area::kNumeric, at, kNothing)));
}
void StringElementAtValue(Engine& e) {
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  PushFixedString(e, AtAddress(e, record_area::kString, at, kNothing));
}

// 642 e, 643 e#, 645 e$ (the address, then the value on the stack).
void PlainElementAtStore(Engine& e) {
  const int32_t v = e.ops.PopLong();
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  WriteInteger(Mem(e), AtAddress(e, record_area::kPlain, at, kNothing), v);
}
void NumericElementAtStore(Engine& e) {
  const uint64_t v = e.ops.PopRaw();
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  WriteFloating(e.Z(), AtAddress(e, record_area::kNumeric, at, kNothing), v);
}
void StringElementAtStore(Engine& e) {
  Interp& z = e.Z();
  const pc::FarPtr source = e.ops.PopFar();
  const pc::FarPtr at = AddressOf(e.ops.PopLong());
  const ElementAccess a = AtAddress(e, record_area::kString, at, [&] { z.heap.FreeTempString(source); });
  WriteFixedString(z, a, source);
}

}  // namespace

void EraseRecordVariable(Interp& z, uint16_t offset) {
  pc::Memory& m = z.m.Mem();
  const pc::FarPtr entry = AreaAt(z, record_area::kVariable, offset);
  const RecordValue rec = ReadRecord(m, entry);
  m.Write64(entry, 0);
  if (rec.data.seg != 0) FarFree(z.m, pc::FarPtr(rec.data.seg, 0));
}

void RegisterRecordHandlers(Engine& e) {
  e.RegisterToken(624, &TypeStatement);
  e.RegisterToken(625, &EndType);
  e.RegisterToken(626, &DeclarePlain<4, 0>);
  e.RegisterToken(627, &DeclarePlain<2, 1>);
  e.RegisterToken(628, &DeclarePlain<2, 2>);
  e.RegisterToken(629, &DeclarePlain<1, 3>);
  e.RegisterToken(630, &DeclarePlain<1, 4>);
  e.RegisterToken(631, &DeclareNumeric<8, 0>);
  e.RegisterToken(632, &DeclareNumeric<4, 1>);
  e.RegisterToken(633, &DeclareString);
  e.RegisterToken(637, &CreateRecord);
  e.RegisterToken(1030, &EraseRecord);
  e.RegisterToken(646, &PushRecordVariable);
  e.RegisterToken(650, &PushRecordAtAddress);
  e.RegisterToken(647, &CopyRecord);
  e.RegisterToken(648, &TypeSizeValue);
  e.RegisterToken(649, &RecordSizeValue);
  e.RegisterToken(659, &RecordAddressValue);
  e.RegisterToken(634, &PlainElementValue);
  e.RegisterToken(635, &NumericElementValue);
  e.RegisterToken(636, &StringElementValue);
  e.RegisterToken(638, &PlainElementStore);
  e.RegisterToken(639, &NumericElementStore);
  e.RegisterToken(623, &StringElementStore);
  e.RegisterToken(640, &PlainElementAtValue);
  e.RegisterToken(641, &NumericElementAtValue);
  e.RegisterToken(644, &StringElementAtValue);
  e.RegisterToken(642, &PlainElementAtStore);
  e.RegisterToken(643, &NumericElementAtStore);
  e.RegisterToken(645, &StringElementAtStore);
}

}  // namespace zel::engine
