// FieldSlots and the record statements: a record moves between the file and
// its fields by one DOS read or write through a record buffer when it is short
// enough, otherwise field by field through the channel's stream.
#include "interp/engine/random_files.h"

#include <algorithm>
#include <string>

#include "interp/engine/channels.h"
#include "interp/engine/dispatch.h"
#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/variables.h"
#include "interp/interp.h"
#include "pc/crt/stream.h"

namespace zel::engine {

// --- slots --------------------------------------------------------------------------

void FieldSlots::Alloc(uint32_t channel, uint16_t recordLength) {
  unsigned k = 0;
  while (k < kFieldSlotCount && (bitmap_ & (1u << k)) != 0) ++k;
  if (k == kFieldSlotCount || channel >= slotOfChannel_.size()) RaiseError(z_, kRandomIoError);
  const pc::FarPtr list = FarAlloc(z_.m, kFieldListBytes);
  if (list.IsNull()) RaiseError(z_, -8);
  slots_[k] = FieldSlot{recordLength, 0, 0, list.seg};
  bitmap_ = static_cast<uint16_t>(bitmap_ | (1u << k));
  slotOfChannel_[channel] = static_cast<uint8_t>(k + 1);
}

void FieldSlots::Release(uint32_t channel) {
  if (channel >= slotOfChannel_.size()) return;
  const uint8_t number = slotOfChannel_[channel];
  slotOfChannel_[channel] = 0;
  if (number == 0) return;
  if (currentSlot_ == number) currentSlot_ = 0;
  FieldSlot& s = slots_[number - 1u];
  bitmap_ = static_cast<uint16_t>(bitmap_ & ~(1u << (number - 1u)));
  if (s.listSegment != 0) FarFree(z_.m, pc::FarPtr(s.listSegment, 0));
  s = FieldSlot{};
}

void FieldSlots::ReleaseAll() {
  slotOfChannel_.fill(0);
  for (unsigned k = 0; k < kFieldSlotCount; ++k) {
    if ((bitmap_ & (1u << k)) != 0 && slots_[k].listSegment != 0) FarFree(z_.m, pc::FarPtr(slots_[k].listSegment, 0));
    slots_[k] = FieldSlot{};
  }
  bitmap_ = 0;
  currentSlot_ = 0;
}

void FieldSlots::Select(int32_t channel) {
  const auto n = static_cast<uint32_t>(channel);
  const uint8_t number = SlotOfChannel(n);
  if (number == 0) RaiseError(z_, kRandomIoError);
  currentChannel_ = n;
  currentSlot_ = number;
}

FieldSlot& FieldSlots::Current() {
  if (currentSlot_ == 0) RaiseError(z_, kRandomIoError);
  return slots_[currentSlot_ - 1u];
}

uint16_t FieldSlots::Handle() const {
  return static_cast<uint16_t>(z_.crt->FileNo(z_.channels.StreamOf(currentChannel_)));
}

// --- FIELD -------------------------------------------------------------------------

void FieldSlots::Append(int32_t width, bool address, pc::FarPtr target) {
  FieldSlot& s = Current();
  if (width <= 0 || int64_t{s.fieldSum} + width > s.recordLength ||
      s.listUsed + kFieldEntryBytes >= kFieldListBytes) {
    RaiseError(z_, kRandomIoError);
  }
  const auto w = static_cast<uint16_t>(width);
  if (!address) {
    // The variable becomes w blanks; the field names its descriptor, so the
    // characters stay a heap entry that compaction may move.
    z_.heap.AssignStringSpace(target, w);
    z_.m.Mem().Fill(z_.heap.Chars(target), ' ', w);
  }
  pc::Memory& mem = z_.m.Mem();
  const pc::FarPtr entry = EntryAt(s, s.listUsed);
  mem.Write16(entry, static_cast<uint16_t>(w | (address ? kAddressFieldBit : 0)));
  mem.WriteFar(entry + 2, target);
  s.listUsed = static_cast<uint16_t>(s.listUsed + kFieldEntryBytes);
  s.fieldSum = static_cast<uint16_t>(s.fieldSum + w);
}

void FieldSlots::FieldString(int32_t width, pc::FarPtr descriptor) { Append(width, false, descriptor); }

void FieldSlots::FieldAddress(int32_t width, pc::FarPtr address) { Append(width, true, address); }

// --- RECORD, GET, PUT ----------------------------------------------------------------

void FieldSlots::Seek(int32_t record) {
  const FieldSlot& s = Current();
  pc::crt::Stream* stream = z_.channels.StreamOf(currentChannel_);
  if (z_.crt->Flush(stream) != 0) RaiseError(z_, kRandomIoError);
  // A record before the first, or a position beyond 31 bits, is no place in
  // the file.
  const int64_t pos = (int64_t{record} - z_.vars.recordBase) * s.recordLength;
  if (pos < 0 || pos > 0x7FFFFFFF) RaiseError(z_, kRandomIoError);
  pc::Regs r;
  r.SetAX(0x4200);
  r.SetBX(Handle());
  r.SetCX(static_cast<uint16_t>(static_cast<uint32_t>(pos) >> 16));
  r.SetDX(static_cast<uint16_t>(pos));
  z_.m.Int(0x21, r);
  if (r.Carry()) RaiseError(z_, kRandomIoError);
}

namespace {

struct Field {
  uint16_t length;
  bool address;
  pc::FarPtr target;  // the data, or the string variable's descriptor
};

Field FieldAt(pc::Memory& mem, pc::FarPtr entry) {
  const uint16_t head = mem.Read16(entry);
  return {static_cast<uint16_t>(head & ~kAddressFieldBit), (head & kAddressFieldBit) != 0, mem.ReadFar(entry + 2)};
}

// move(data, length) for each field of the list in turn, data being the
// field's bytes (its address, or its string's characters). False, with no
// further calls, at a string field whose string no longer has the field's
// length.
template <typename Move>
bool EachField(pc::Memory& mem, const StringHeap& heap, pc::FarPtr list, uint16_t listUsed, Move move) {
  for (uint16_t e = 0; e < listUsed; e = static_cast<uint16_t>(e + kFieldEntryBytes)) {
    const Field f = FieldAt(mem, list + e);
    if (!f.address && heap.Length(f.target) != f.length) return false;
    move(f.address ? f.target : heap.Chars(f.target), f.length);
  }
  return true;
}

// One DOS read (3Fh) or write (40h) of n bytes between a handle and buffer.
pc::Regs RecordCall(Interp& z, uint8_t function, uint16_t handle, uint16_t n, pc::FarPtr buffer) {
  pc::Regs r;
  r.SetAH(function);
  r.SetBX(handle);
  r.SetCX(n);
  r.ds = buffer.seg;
  r.SetDX(buffer.off);
  z.m.Int(0x21, r);
  return r;
}

}  // namespace

void FieldSlots::Get() {
  const FieldSlot s = Current();
  if (s.recordLength != s.fieldSum) RaiseError(z_, kRandomIoError);
  pc::Memory& mem = z_.m.Mem();
  const StringHeap& heap = z_.heap;
  if (s.recordLength <= kRecordBufferBytes) {
    const pc::FarPtr buffer = FarAlloc(z_.m, kRecordBufferBytes);
    if (buffer.IsNull()) RaiseError(z_, -8);
    const pc::Regs r = RecordCall(z_, 0x3F, Handle(), s.recordLength, buffer);
    const uint16_t got = r.Carry() ? 0 : r.AX();
    bool failed = r.Carry();
    // Past the end of the file fewer bytes arrive; the fields beyond them keep
    // what they held.
    uint16_t at = 0;
    if (!failed) {
      failed = !EachField(mem, heap, EntryAt(s, 0), s.listUsed, [&](pc::FarPtr to, uint16_t length) {
        const uint16_t n = at >= got ? 0 : static_cast<uint16_t>(std::min<uint32_t>(length, got - at));
        MoveBytes(mem, buffer + at, to, n);
        at = static_cast<uint16_t>(at + length);
      });
    }
    FarFree(z_.m, buffer);
    if (failed) RaiseError(z_, kRandomIoError);
    return;
  }
  pc::crt::Stream* stream = z_.channels.StreamOf(currentChannel_);
  const bool whole = EachField(mem, heap, EntryAt(s, 0), s.listUsed, [&](pc::FarPtr to, uint16_t length) {
    if (z_.crt->ReadFar(to, length, stream) != length) RaiseError(z_, kRandomIoError);
  });
  if (!whole) RaiseError(z_, kRandomIoError);
  // The stream's read-ahead is dropped, so that the file position is the end
  // of this record for the next single-call transfer or RECORD.
  if (z_.crt->Flush(stream) != 0) RaiseError(z_, kRandomIoError);
}

void FieldSlots::Put() {
  const FieldSlot s = Current();
  if (s.recordLength != s.fieldSum) RaiseError(z_, kRandomIoError);
  pc::Memory& mem = z_.m.Mem();
  const StringHeap& heap = z_.heap;
  if (s.recordLength <= kSinglePutBytes) {
    const pc::FarPtr buffer = FarAlloc(z_.m, kRecordBufferBytes);
    if (buffer.IsNull()) RaiseError(z_, -8);
    uint16_t at = 0;
    bool failed = !EachField(mem, heap, EntryAt(s, 0), s.listUsed, [&](pc::FarPtr from, uint16_t length) {
      MoveBytes(mem, from, buffer + at, length);
      at = static_cast<uint16_t>(at + length);
    });
    if (!failed) {
      const pc::Regs r = RecordCall(z_, 0x40, Handle(), s.recordLength, buffer);
      // A short write (a full disk) fails as well.
      failed = r.Carry() || r.AX() != s.recordLength;
    }
    FarFree(z_.m, buffer);
    if (failed) RaiseError(z_, kRandomIoError);
    return;
  }
  pc::crt::Stream* stream = z_.channels.StreamOf(currentChannel_);
  const bool whole = EachField(mem, heap, EntryAt(s, 0), s.listUsed, [&](pc::FarPtr from, uint16_t length) {
    if (z_.crt->WriteFar(from, length, stream) != length) RaiseError(z_, kRandomIoError);
  });
  if (!whole) RaiseError(z_, kRandomIoError);
  // Written out at once, so that the next single-call transfer finds the file
  // position behind this record.
  if (z_.crt->Flush(stream) != 0) RaiseError(z_, kRandomIoError);
}

// --- handlers ------------------------------------------------------------------------

namespace {

Interp& Z(Engine& e) { return e.Z(); }
FieldSlots& Slots(Engine& e) { return e.Z().channels.Fields(); }

// 916 FIELD #n and 1002 the # of GET, PUT and RECORD.
void SelectRandomChannel(Engine& e) { Slots(e).Select(e.ops.PopLong()); }

// 918 w AS a$ (the descriptor on top), 917 w AT(address).
void FieldAs(Engine& e) {
  const pc::FarPtr descriptor = e.ops.PopFar();
  const int32_t width = e.ops.PopLong();
  Slots(e).FieldString(width, descriptor);
}
void FieldAtAddress(Engine& e) {
  const pc::FarPtr address = AddressOf(e.ops.PopLong());
  const int32_t width = e.ops.PopLong();
  Slots(e).FieldAddress(width, address);
}

// 919 the record number of GET, PUT and RECORD.
void RecordNumber(Engine& e) { Slots(e).Seek(e.ops.PopLong()); }

void GetRecord(Engine& e) { Slots(e).Get(); }
void PutRecord(Engine& e) { Slots(e).Put(); }

// 483 LSET, 484 RSET target$ = source$: the target keeps its length; the
// source is cut or padded with blanks behind (LSET) or in front (RSET).
template <bool kRight>
void SetAligned(Engine& e) {
  StringHeap& heap = Z(e).heap;
  const pc::FarPtr source = e.ops.PopFar();
  const pc::FarPtr target = e.ops.PopFar();
  std::string text = heap.Text(source);
  heap.FreeTempString(source);
  const uint16_t n = heap.Length(target);
  if (text.size() > n) text.resize(n);
  const std::string pad(n - text.size(), ' ');
  text = kRight ? pad + text : text + pad;
  if (n != 0) Z(e).m.Mem().WriteBlock(heap.Chars(target), text.data(), n);
}

}  // namespace

void RegisterRandomFileHandlers(Engine& e) {
  e.RegisterToken(916, &SelectRandomChannel);
  e.RegisterToken(1002, &SelectRandomChannel);
  e.RegisterToken(917, &FieldAtAddress);
  e.RegisterToken(918, &FieldAs);
  e.RegisterToken(919, &RecordNumber);
  e.RegisterToken(1000, &GetRecord);
  e.RegisterToken(1001, &PutRecord);
  e.RegisterToken(483, &SetAligned<false>);
  e.RegisterToken(484, &SetAligned<true>);
}

}  // namespace zel::engine
