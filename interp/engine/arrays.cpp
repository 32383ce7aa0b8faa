// Arrays: descriptors, DimArray/EraseArray with their chunked data blocks,
// element addressing, and the handlers of the array instructions.
#include <cstring>

#include "interp/engine/arrays.h"

#include "interp/engine/engine.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/engine/operand_stack.h"
#include "interp/engine/string_heap.h"
#include "interp/interp.h"
#include "interp/store/tokens.h"

namespace zel::engine {

namespace {

// A chunk is a full 64 KB segment: 1000h paragraphs of 16 bytes.
constexpr uint32_t kChunkBytes = 0x10000;
constexpr uint16_t kChunkParagraphs = 0x1000;

// A descriptor as read once for one access.
struct Descriptor {
  uint8_t dimensions = 0;
  uint8_t chunks = 0;
  uint32_t count = 0;  // one dimension
  std::array<uint16_t, kMaxArrayDimensions> extents{};
  uint16_t data = 0;
};

Descriptor ReadDescriptor(pc::Memory& mem, pc::FarPtr d) {
  Descriptor r;
  r.dimensions = mem.Read8(d + array_field::kDimensions);
  r.chunks = mem.Read8(d + array_field::kChunks);
  // The 32-bit count and the first two 16-bit extents are the same four bytes. The number of
  // dimensions decides which reading is valid.
  r.count = mem.Read32(d + array_field::kSizes);
  for (unsigned k = 0; k < kMaxArrayDimensions; ++k) r.extents[k] = mem.Read16(d + (array_field::kSizes + 2 * k));
  r.data = mem.Read16(d + array_field::kData);
  return r;
}

// The product cannot overflow for an array made by DimArray, which multiplies only while the
// running product fits 16 bits. An array without dimensions counts as empty.
uint32_t CountOf(const Descriptor& d) {
  if (d.dimensions == 0) return 0;
  if (d.dimensions == 1) return d.count;
  uint32_t n = 1;
  for (unsigned k = 0; k < d.dimensions; ++k) n *= d.extents[k];
  return n;
}

// The byte at a 32-bit byte offset of the data: one block, or the chunk the
// offset's high word selects.
pc::FarPtr DataAt(pc::Memory& mem, uint8_t chunks, uint16_t data, uint32_t byteOffset) {
  if (chunks == 0) return pc::FarPtr(data, static_cast<uint16_t>(byteOffset));
  // The data segment here is the chunk table, one segment word per chunk. Offset 2000Ah reads the
  // word at byte 4 of the table and gives offset 000Ah in that chunk.
  const uint16_t seg = mem.Read16(pc::FarPtr(data, static_cast<uint16_t>(2 * (byteOffset >> 16))));
  return pc::FarPtr(seg, static_cast<uint16_t>(byteOffset));
}

// Booleans are packed eight to a byte: element 19 is bit 3 of byte 2. For the other types the bit
// number is 0 and has no meaning.
Reference Locate(pc::Memory& mem, uint8_t chunks, uint16_t data, unsigned type, uint32_t linear) {
  if (type == kBoolType) return {DataAt(mem, chunks, data, linear >> 3), static_cast<uint8_t>(linear & 7)};
  return {DataAt(mem, chunks, data, linear * kArrayElementBytes[type]), 0};
}

// The size is computed in 64 bits because a large count times the element size can pass 32 bits.
// Boolean sizes are rounded up, so 9 elements take 2 bytes.
uint64_t ByteSize(unsigned type, uint32_t count) {
  if (type == kBoolType) return (uint64_t{count} + 7) / 8;
  return uint64_t{count} * kArrayElementBytes[type];
}

// AllocArrayBlock: a block of n paragraphs filled with zeros, or for strings
// with descriptors of the shared empty string. Null when DOS has no memory.
pc::FarPtr AllocArrayBlock(Interp& z, uint32_t paragraphs, unsigned type) {
  if (paragraphs == 0) paragraphs = 1;
  pc::FarPtr p = FarAlloc(z.m, paragraphs * 16u);
  if (p.IsNull()) return p;
  pc::Memory& mem = z.m.Mem();
  const uint32_t bytes = paragraphs * 16u;
  if (type == kStringType) {
    const uint32_t empty = z.heap.EmptyEntry().ToDword();
    // The whole block is filled, including the padding after the last element, so a string element
    // is a valid descriptor before its first assignment.
    for (uint32_t i = 0; i < bytes; i += 4) mem.Write32(pc::FarPtr(p.seg, static_cast<uint16_t>(i)), empty);
  } else {
    mem.Fill(p, 0, bytes);
  }
  return p;
}

// Allocates the data of size bytes and records chunks and data; on failure
// everything taken is given back, the descriptor is cleared and -8 raised.
void AllocateData(Interp& z, pc::FarPtr d, unsigned type, uint64_t size) {
  pc::Memory& mem = z.m.Mem();
  // The callers below go on as if memory were there, so fail counts on RaiseError not returning.
  // Clearing the descriptor first leaves the array undimensioned for whoever catches the error.
  auto fail = [&]() {
    mem.Fill(d, 0, kArrayDescriptorBytes);
    RaiseError(z, -8);
  };
  if (size < kChunkBytes) {
    pc::FarPtr block = AllocArrayBlock(z, ParagraphsFor(static_cast<uint32_t>(size)), type);
    if (block.IsNull()) fail();
    mem.Write8(d + array_field::kChunks, 0);
    mem.Write16(d + array_field::kData, block.seg);
    return;
  }
  // Size 25000h gives 3 chunks: two full ones and a last one of 5000h bytes. At exactly 10000h the
  // last chunk has no data bytes, but AllocArrayBlock still gives it at least one paragraph.
  const uint64_t chunks = (size >> 16) + 1;
  if (chunks > kMaxArrayChunks) fail();
  pc::FarPtr table = FarAlloc(z.m, static_cast<uint32_t>(2 * chunks));
  if (table.IsNull()) fail();
  for (uint32_t k = 0; k < chunks; ++k) {
    const bool last = k + 1 == chunks;
    const uint32_t paragraphs = last ? ParagraphsFor(static_cast<uint32_t>(size & 0xFFFF)) : kChunkParagraphs;
    pc::FarPtr block = AllocArrayBlock(z, paragraphs, type);
    if (block.IsNull()) {
      // Only the first k table words have been written, so only those blocks are freed, and the
      // table after them because their segments are read from it.
      for (uint32_t i = 0; i < k; ++i) FarFree(z.m, pc::FarPtr(mem.Read16(table + 2 * i), 0));
      FarFree(z.m, table);
      fail();
    }
    mem.Write16(table + 2 * k, block.seg);
  }
  // The descriptor learns of the chunks only once all of them exist.
  mem.Write8(d + array_field::kChunks, static_cast<uint8_t>(chunks));
  mem.Write16(d + array_field::kData, table.seg);
}

// A second DIM would lose the only pointer to the old data, so the array has to be erased first.
void CheckNotDimensioned(Interp& z, pc::FarPtr d) {
  if (z.m.Mem().Read8(d + array_field::kDimensions) != 0) RaiseError(z, 7);
}

}  // namespace

pc::FarPtr ArrayDescriptorAddress(Interp& z, unsigned type, uint16_t offset) {
  return z.store.Area(kFirstArrayArea + type) + offset;
}

// Bound 10 gives 11 elements with option base 0 and 10 with base 1. The number of dimensions is
// written last, so the array does not count as dimensioned until its data is in place.
void DimArray(Interp& z, pc::FarPtr d, unsigned type, int32_t bound) {
  CheckNotDimensioned(z, d);
  pc::Memory& mem = z.m.Mem();
  const uint32_t count = static_cast<uint32_t>(bound) + 1u - z.vars.optionBase;
  mem.Fill(d, 0, kArrayDescriptorBytes);
  mem.Write32(d + array_field::kSizes, count);
  AllocateData(z, d, type, ByteSize(type, count));
  mem.Write8(d + array_field::kDimensions, 1);
}

// One dimension goes to the other DimArray because its count is stored in 32 bits. Otherwise the
// extents are gathered locally, so that error 10 leaves the descriptor untouched.
void DimArray(Interp& z, pc::FarPtr d, unsigned type, const int32_t* bounds, unsigned n) {
  if (n == 1) {
    DimArray(z, d, type, bounds[0]);
    return;
  }
  CheckNotDimensioned(z, d);
  std::array<uint16_t, kMaxArrayDimensions> extents{};
  uint32_t product = 0;
  for (unsigned k = n; k-- > 0;) {
    const auto bound = static_cast<uint32_t>(bounds[k]);
    if (bound > 0xFFFF) RaiseError(z, 10);
    const auto extent = static_cast<uint16_t>(bound + 1u - z.vars.optionBase);
    // The extent has wrapped to 0 when bound 65535 meets base 0, or when bound 0 meets base 1.
    if (extent == 0) RaiseError(z, 10);
    extents[k] = extent;
    if (k == n - 1) {
      product = extent;
    } else {
      // The running product must still fit 16 bits before it is multiplied.
      if (product > 0xFFFF) RaiseError(z, 10);
      product *= extent;
    }
  }
  pc::Memory& mem = z.m.Mem();
  mem.Fill(d, 0, kArrayDescriptorBytes);
  for (unsigned k = 0; k < n; ++k) mem.Write16(d + (array_field::kSizes + 2 * k), extents[k]);
  AllocateData(z, d, type, ByteSize(type, product));
  mem.Write8(d + array_field::kDimensions, static_cast<uint8_t>(n));
}

uint32_t ArrayElementCount(Interp& z, pc::FarPtr d) { return CountOf(ReadDescriptor(z.m.Mem(), d)); }

// Strings are released one by one before the blocks go, because the heap entries are reached only
// through the elements. The cleared descriptor makes a second erase return at once.
void EraseArray(Interp& z, pc::FarPtr d, unsigned type) {
  pc::Memory& mem = z.m.Mem();
  const Descriptor a = ReadDescriptor(mem, d);
  if (a.dimensions == 0) return;
  if (type == kStringType && a.data != 0) {
    const uint32_t n = CountOf(a);
    for (uint32_t i = 0; i < n; ++i) {
      pc::FarPtr e = Locate(mem, a.chunks, a.data, type, i).at;
      pc::FarPtr entry = mem.ReadFar(e);
      // The empty entry is shared, so it must not be overwritten; other entries get a null pointer
      // in their first four bytes.
      if (!entry.IsNull() && entry != z.heap.EmptyEntry()) mem.WriteFar(entry, pc::FarPtr());
      mem.WriteFar(e, z.heap.EmptyEntry());
    }
  }
  if (a.chunks == 0) {
    if (a.data != 0) FarFree(z.m, pc::FarPtr(a.data, 0));
  } else {
    for (unsigned k = 0; k < a.chunks; ++k) FarFree(z.m, pc::FarPtr(mem.Read16(pc::FarPtr(a.data, static_cast<uint16_t>(2 * k))), 0));
    // The table is freed last, since the loop reads the chunk segments from it.
    FarFree(z.m, pc::FarPtr(a.data, 0));
  }
  mem.Fill(d, 0, kArrayDescriptorBytes);
}

// A type's descriptors lie next to each other in its area, kArrayDescriptorBytes apart, one for
// each name. An area that was not allocated is skipped.
void EraseAllArrays(Interp& z) {
  for (unsigned t = 0; t < 6; ++t) {
    pc::FarPtr area = z.store.Area(kFirstArrayArea + t);
    if (area.IsNull()) continue;
    const uint32_t n = z.store.AreaNameCount(kFirstArrayArea + t);
    for (uint32_t k = 0; k < n; ++k) EraseArray(z, area + kArrayDescriptorBytes * k, t);
  }
}

Reference ArrayElement(Interp& z, pc::FarPtr d, unsigned type, int32_t index) {
  pc::Memory& mem = z.m.Mem();
  if (mem.Read8(d + array_field::kDimensions) != 1) RaiseError(z, 8);
  // The subtraction is unsigned, so an index below the base becomes huge and fails the one test
  // that follows: index 0 with base 1 gives FFFFFFFFh and error 9.
  const uint32_t j = static_cast<uint32_t>(index) - z.vars.optionBase;
  if (j >= mem.Read32(d + array_field::kSizes)) RaiseError(z, 9);
  return Locate(mem, mem.Read8(d + array_field::kChunks), mem.Read16(d + array_field::kData), type, j);
}

Reference ArrayElement(Interp& z, pc::FarPtr d, unsigned type, const int32_t* indices, unsigned n) {
  pc::Memory& mem = z.m.Mem();
  const uint8_t dimensions = mem.Read8(d + array_field::kDimensions);
  if (n != dimensions) RaiseError(z, 11);
  if (n == 1) return ArrayElement(z, d, type, indices[0]);
  uint32_t linear = 0;
  // Running from the last index to the first makes the first index vary fastest. With extents 11
  // and 5 and base 0, indices (3, 2) give 2, then 2 * 11 + 3 = element 25.
  for (unsigned k = n; k-- > 0;) {
    const auto raw = static_cast<uint32_t>(indices[k]);
    if (raw > 0xFFFF) RaiseError(z, 9);
    // Index 0 with base 1 wraps to FFFFh, which no 16-bit extent exceeds, so the next test rejects
    // it. Negative indices already failed the test above.
    const auto i = static_cast<uint16_t>(raw - z.vars.optionBase);
    const uint16_t extent = mem.Read16(d + (array_field::kSizes + 2 * k));
    if (i >= extent) RaiseError(z, 9);
    linear = linear * extent + i;
  }
  return Locate(mem, mem.Read8(d + array_field::kChunks), mem.Read16(d + array_field::kData), type, linear);
}

namespace {

pc::Memory& Mem(Engine& e) { return e.Z().m.Mem(); }

template <unsigned kType>
pc::FarPtr DescriptorOperand(Engine& e) {
  return ArrayDescriptorAddress(e.Z(), kType, e.FetchWord());
}

// The element of an instruction: the descriptor operand and one index from
// the stack, or the operands descriptor and count with that many indices.
// The one-index element as ArrayElement finds it, with the descriptor and
// the chunk table read through the engine's RAM window (the hot path).
template <unsigned kType>
Reference Element1(Engine& e) {
  const uint16_t descriptor = e.FetchWord();
  const int32_t index = e.ops.PopLong();
  // The descriptor's fields from one span when it lies in plain RAM.
  uint8_t dimensions;
  uint8_t chunks;
  uint32_t count;
  uint16_t data;
  const uint8_t* b = e.AreaBytes(kFirstArrayArea + kType, descriptor, array_field::kData + 2);
  pc::FarPtr d;
  // The full address d is worked out only when the area gives no direct bytes. The field-by-field
  // branch below is reached only after that, so d is set wherever it is used.
  if (b == nullptr) {
    d = ArrayDescriptorAddress(e.Z(), kType, descriptor);
    b = e.DataSpan(d, array_field::kData + 2);
  }
  if (b != nullptr) {
    dimensions = b[array_field::kDimensions];
    chunks = b[array_field::kChunks];
    std::memcpy(&count, b + array_field::kSizes, 4);
    std::memcpy(&data, b + array_field::kData, 2);
  } else {
    dimensions = e.ReadData<uint8_t>(d + array_field::kDimensions);
    chunks = e.ReadData<uint8_t>(d + array_field::kChunks);
    count = e.ReadData<uint32_t>(d + array_field::kSizes);
    data = e.ReadData<uint16_t>(d + array_field::kData);
  }
  // These checks and the address below must stay in step with ArrayElement: same error numbers,
  // same boolean packing, same chunk lookup.
  if (dimensions != 1) RaiseError(e.Z(), 8);
  const uint32_t j = static_cast<uint32_t>(index) - e.Z().vars.optionBase;
  if (j >= count) RaiseError(e.Z(), 9);
  const uint32_t byteOffset = kType == kBoolType ? j >> 3 : j * kArrayElementBytes[kType];
  const auto bit = static_cast<uint8_t>(kType == kBoolType ? j & 7 : 0);
  if (chunks == 0) return {pc::FarPtr(data, static_cast<uint16_t>(byteOffset)), bit};
  const uint16_t seg = e.ReadData<uint16_t>(pc::FarPtr(data, static_cast<uint16_t>(2 * (byteOffset >> 16))));
  return {pc::FarPtr(seg, static_cast<uint16_t>(byteOffset)), bit};
}
// The count is checked before any index is popped because indices has room for kMaxArrayDimensions
// only. The last index lies on top of the stack, so the array is filled from its end.
template <unsigned kType>
Reference ElementN(Engine& e) {
  pc::FarPtr d = DescriptorOperand<kType>(e);
  const uint16_t n = e.FetchWord();
  if (n == 0 || n > kMaxArrayDimensions) RaiseError(e.Z(), 11);
  std::array<int32_t, kMaxArrayDimensions> indices{};
  for (unsigned k = n; k-- > 0;) indices[k] = e.ops.PopLong();
  return ArrayElement(e.Z(), d, kType, indices.data(), n);
}

template <unsigned kType>
Reference ElementOf(Engine& e, bool several) {
  return several ? ElementN<kType>(e) : Element1<kType>(e);
}

// The host bytes of a one-index element of a one-block array of a numeric
// type with whole bytes (# % & |), found without taking or changing
// anything; null where the general way must run (it also raises the errors).
template <unsigned kType>
[[gnu::always_inline]] inline uint8_t* ElementBytes(Engine& e, uint16_t descriptor, uint64_t indexEntry) {
  constexpr uint32_t kBytes = kArrayElementBytes[kType];
  const uint8_t* b = e.AreaBytes(kFirstArrayArea + kType, descriptor, array_field::kData + 2);
  if (b == nullptr || b[array_field::kDimensions] != 1) return nullptr;
  uint32_t count;
  uint16_t data;
  std::memcpy(&count, b + array_field::kSizes, 4);
  std::memcpy(&data, b + array_field::kData, 2);
  // Only the low 32 bits of the entry are the index. As in ArrayElement, an index below the base
  // wraps and fails the comparison, but here that gives null and the general way raises the error.
  const uint32_t j = static_cast<uint32_t>(indexEntry) - e.Z().vars.optionBase;
  if (j >= count) return nullptr;
  const uint32_t byteOffset = j * kBytes;
  if (b[array_field::kChunks] != 0) {
    // The chunk's segment from the chunk table; elements never straddle a chunk.
    const uint8_t* chunk = e.DataSpan(pc::FarPtr(data, static_cast<uint16_t>(2 * (byteOffset >> 16))), 2);
    if (chunk == nullptr) return nullptr;
    // From here data is the chunk's own segment, so one return serves both layouts; the cast keeps
    // the offset within the chunk.
    std::memcpy(&data, chunk, 2);
  }
  return e.DataSpan(pc::FarPtr(data, static_cast<uint16_t>(byteOffset)), kBytes);
}
// The same for the element an instruction names by its descriptor operand.
template <unsigned kType>
[[gnu::always_inline]] inline uint8_t* ElementBytesAt(Engine& e, uint64_t indexEntry) {
  // The descriptor word is only looked at. The caller takes it once the element is found, so on
  // null the general way still finds its operand in place.
  const uint8_t* w = e.PeekWords(1);
  if (w == nullptr) return nullptr;
  return ElementBytes<kType>(e, WordAt(w), indexEntry);
}
// Boolean elements need a bit number and string elements need the heap's bookkeeping, so those two
// types do not qualify.
template <unsigned kType>
constexpr bool kWholeBytes = kType == 0 || kType == 1 || kType == 3 || kType == 4;

template <unsigned kType, bool kSeveral>
[[gnu::noinline]] void ReadElementThrough(Engine& e);
template <unsigned kType, bool kSeveral>
[[gnu::noinline]] void WriteElementThrough(Engine& e);

// The hot forms look first and call nothing on their fast path.
template <unsigned kType, bool kSeveral>
void ReadElement(Engine& e) {
  if constexpr (!kSeveral && kWholeBytes<kType>) {
    // The value replaces the index in its own entry, so the stack depth does not change and no
    // room has to be checked.
    if (uint64_t* s = e.ops.TopEntries(1)) {
      if (const uint8_t* h = ElementBytesAt<kType>(e, s[0])) {
        if constexpr (kType == 0) {
          std::memcpy(&s[0], h, 8);
        } else if constexpr (kType == 1) {
          uint32_t v;
          std::memcpy(&v, h, 4);
          s[0] = v;
        } else if constexpr (kType == 3) {
          int16_t v;
          std::memcpy(&v, h, 2);
          // The sign is extended to 32 bits and the upper half of the entry is zero: FFFFh becomes
          // 00000000FFFFFFFFh.
          s[0] = static_cast<uint32_t>(int32_t{v});
        } else {
          s[0] = *h;
        }
        e.TakeWords(1);
        return;
      }
    }
  }
  ReadElementThrough<kType, kSeveral>(e);
}
template <unsigned kType, bool kSeveral>
void WriteElement(Engine& e) {
  if constexpr (!kSeveral && kWholeBytes<kType>) {
    // The index lies below the value: s[0] is the index and s[1] the value. Neither is dropped
    // until the element has been found, so the general way can start afresh.
    if (const uint64_t* s = e.ops.TopEntries(2)) {
      if (uint8_t* h = ElementBytesAt<kType>(e, s[0])) {
        const uint64_t v = s[1];
        std::memcpy(h, &v, kArrayElementBytes[kType]);  // the low bytes: little-endian host
        e.TakeWords(1);
        e.ops.Drop(2);
        e.EndOfStatement();
        return;
      }
    }
  }
  WriteElementThrough<kType, kSeveral>(e);
}

template <unsigned kType, bool kSeveral>
void ReadElementThrough(Engine& e) {
  Reference r = ElementOf<kType>(e, kSeveral);
  if constexpr (kType == 0) {
    e.ops.PushRaw(e.ReadData<uint64_t>(r.at));
  } else if constexpr (kType == 1) {
    e.ops.PushLong(static_cast<int32_t>(e.ReadData<uint32_t>(r.at)));
  } else if constexpr (kType == kBoolType) {
    e.ops.PushBool(((e.ReadData<uint8_t>(r.at) >> r.bit) & 1) != 0);
  } else if constexpr (kType == 3) {
    e.ops.PushLong(static_cast<int16_t>(e.ReadData<uint16_t>(r.at)));
  } else if constexpr (kType == 4) {
    e.ops.PushLong(e.ReadData<uint8_t>(r.at));
  } else {
    e.ops.PushFar(r.at);  // strings: the element's descriptor
  }
}

template <unsigned kType, bool kSeveral>
void WriteElementThrough(Engine& e) {
  // The value lies above the indices, so it has to be popped before ElementOf takes them.
  const uint64_t v = e.ops.PopRaw();
  Reference r = ElementOf<kType>(e, kSeveral);
  const auto n = static_cast<uint32_t>(v);
  if constexpr (kType == 0) {
    e.WriteData<uint64_t>(r.at, v);
  } else if constexpr (kType == 1) {
    e.WriteData<uint32_t>(r.at, n);
  } else if constexpr (kType == kBoolType) {
    const auto mask = static_cast<uint8_t>(1u << r.bit);
    // The byte is read and written back because it also holds up to seven neighbouring elements.
    const uint8_t b = e.ReadData<uint8_t>(r.at);
    e.WriteData<uint8_t>(r.at, static_cast<uint8_t>(n != 0 ? (b | mask) : (b & ~mask)));
  } else if constexpr (kType == 3) {
    e.WriteData<uint16_t>(r.at, static_cast<uint16_t>(n));
  } else if constexpr (kType == 4) {
    e.WriteData<uint8_t>(r.at, static_cast<uint8_t>(n));
  } else {
    // The low half of the entry is the far address of the source string's descriptor. Strings go
    // through the heap instead of being copied as four bytes.
    e.Z().heap.AssignString(r.at, pc::FarPtr::FromDword(n));
  }
}

template <unsigned kType, bool kSeveral>
void ElementReference(Engine& e) {
  PushReference(e.ops, ElementOf<kType>(e, kSeveral));
}

template <unsigned kType>
void Dim1(Engine& e) {
  pc::FarPtr d = DescriptorOperand<kType>(e);
  DimArray(e.Z(), d, kType, e.ops.PopLong());
}
// The count is checked before the bounds are popped, as in ElementN, but a bad one raises error 10
// here and 11 there.
template <unsigned kType>
void DimN(Engine& e) {
  pc::FarPtr d = DescriptorOperand<kType>(e);
  const uint16_t n = e.FetchWord();
  if (n == 0 || n > kMaxArrayDimensions) RaiseError(e.Z(), 10);
  std::array<int32_t, kMaxArrayDimensions> bounds{};
  for (unsigned k = n; k-- > 0;) bounds[k] = e.ops.PopLong();
  DimArray(e.Z(), d, kType, bounds.data(), n);
}

template <unsigned kType>
void Erase(Engine& e) {
  EraseArray(e.Z(), DescriptorOperand<kType>(e), kType);
}

// The token fixes the type and the entry carries it with the descriptor's address, so handlers
// such as ArrayFill and SwapArrays need no version per type.
template <unsigned kType>
void PushArrayReference(Engine& e) {
  e.ops.PushRaw(ArrayReferenceEntry({DescriptorOperand<kType>(e), kType}));
}

ArrayReference PopArrayReference(Engine& e) { return ArrayReferenceOfEntry(e.ops.PopRaw()); }

// DIM?(a())
void DimCount(Engine& e) {
  ArrayReference a = PopArrayReference(e);
  e.ops.PushLong(static_cast<int32_t>(ArrayElementCount(e.Z(), a.descriptor)));
}

// ARRAYFILL a(), v: v is a double for #, a truth value for !, else an integer.
void ArrayFill(Engine& e) {
  const uint64_t v = e.ops.PopRaw();
  ArrayReference a = PopArrayReference(e);
  pc::Memory& mem = Mem(e);
  const Descriptor d = ReadDescriptor(mem, a.descriptor);
  const uint32_t count = CountOf(d);
  // Nothing happens for an undimensioned array, nor for a string array.
  if (count == 0 || a.type == kStringType) return;
  const auto n = static_cast<uint32_t>(v);
  if (a.type == kBoolType) {
    const auto bytes = static_cast<uint32_t>(ByteSize(kBoolType, count));
    // Filling whole bytes also sets the spare bits of the last one: 9 elements write 16 bits.
    // CountOf does not count the spare ones.
    for (uint32_t i = 0; i < bytes; ++i) mem.Write8(DataAt(mem, d.chunks, d.data, i), n != 0 ? 0xFF : 0);
    return;
  }
  // Each element is located anew, so the fill crosses from chunk to chunk without special
  // handling. Narrow types keep the low bits: 70000 is stored as 4464 in a 16-bit element.
  for (uint32_t i = 0; i < count; ++i) {
    pc::FarPtr p = Locate(mem, d.chunks, d.data, a.type, i).at;
    switch (a.type) {
      case 0: mem.Write64(p, v); break;
      case 1: mem.Write32(p, n); break;
      case 3: mem.Write16(p, static_cast<uint16_t>(n)); break;
      default: mem.Write8(p, static_cast<uint8_t>(n)); break;
    }
  }
}

// DELETE and INSERT work on one-dimensional arrays in a single block.
uint32_t CheckShiftable(Engine& e, const Descriptor& d, int32_t index) {
  if (d.dimensions != 1) RaiseError(e.Z(), 8);
  if (d.chunks != 0) RaiseError(e.Z(), 35);
  const uint32_t j = static_cast<uint32_t>(index) - e.Z().vars.optionBase;
  // This also rejects an array with no elements, so PopShiftPlace can take count - 1 without
  // wrapping.
  if (j >= d.count) RaiseError(e.Z(), 9);
  return j;
}

// The operands of INSERT and DELETE below their value: the array (its
// descriptor read) and the index, checked as the place j of a single block.
struct ShiftPlace {
  ArrayReference a;
  Descriptor d;
  uint32_t j;
  uint32_t last;
};

// The index is on top, with the array reference under it. InsertElement pops its value before it
// calls this.
ShiftPlace PopShiftPlace(Engine& e) {
  const int32_t index = e.ops.PopLong();
  const ArrayReference a = PopArrayReference(e);
  const Descriptor d = ReadDescriptor(e.Z().m.Mem(), a.descriptor);
  const uint32_t j = CheckShiftable(e, d, index);
  return {a, d, j, d.count - 1};
}

bool ReadBit(pc::Memory& mem, uint16_t data, uint32_t i) {
  return ((mem.Read8(pc::FarPtr(data, static_cast<uint16_t>(i >> 3))) >> (i & 7)) & 1) != 0;
}
void WriteBit(pc::Memory& mem, uint16_t data, uint32_t i, bool on) {
  pc::FarPtr p(data, static_cast<uint16_t>(i >> 3));
  const auto mask = static_cast<uint8_t>(1u << (i & 7));
  const uint8_t b = mem.Read8(p);
  mem.Write8(p, static_cast<uint8_t>(on ? (b | mask) : (b & ~mask)));
}

// A 16-bit offset is enough because an array in a single block is smaller than 64 KB.
pc::FarPtr ElementInBlock(const Descriptor& d, unsigned type, uint32_t i) {
  return pc::FarPtr(d.data, static_cast<uint16_t>(i * kArrayElementBytes[type]));
}

// This leaves the element valid but empty, so it can be overwritten, moved or assigned to
// afterwards without losing track of a heap string.
void ReleaseString(Interp& z, pc::FarPtr descriptor) {
  pc::Memory& mem = z.m.Mem();
  pc::FarPtr entry = mem.ReadFar(descriptor);
  if (!entry.IsNull() && entry != z.heap.EmptyEntry()) mem.WriteFar(entry, pc::FarPtr());
  mem.WriteFar(descriptor, z.heap.EmptyEntry());
}

// Writes a value of the array's type to element i of a single block.
void StoreInBlock(Interp& z, const Descriptor& d, unsigned type, uint32_t i, uint64_t v) {
  pc::Memory& mem = z.m.Mem();
  const auto n = static_cast<uint32_t>(v);
  if (type == kBoolType) {
    WriteBit(mem, d.data, i, n != 0);
    return;
  }
  pc::FarPtr p = ElementInBlock(d, type, i);
  switch (type) {
    case 0: mem.Write64(p, v); break;
    case 1: mem.Write32(p, n); break;
    case 3: mem.Write16(p, static_cast<uint16_t>(n)); break;
    case 4: mem.Write8(p, static_cast<uint8_t>(n)); break;
    default: z.heap.AssignString(p, pc::FarPtr::FromDword(n)); break;
  }
}

// With 5 elements, deleting place 1 moves places 2 to 4 down to 1 to 3 and clears place 4. The
// element count stays the same.
void DeleteElement(Engine& e) {
  const auto [a, d, j, last] = PopShiftPlace(e);
  Interp& z = e.Z();
  pc::Memory& mem = z.m.Mem();
  if (a.type == kBoolType) {
    // Going upwards reads each bit before the next step overwrites it; InsertElement goes
    // downwards for the same reason.
    for (uint32_t i = j; i < last; ++i) WriteBit(mem, d.data, i, ReadBit(mem, d.data, i + 1));
    WriteBit(mem, d.data, last, false);
    return;
  }
  const unsigned size = kArrayElementBytes[a.type];
  // The deleted string has to be released before the move overwrites its descriptor, the only way
  // to its heap entry.
  if (a.type == kStringType) ReleaseString(z, ElementInBlock(d, a.type, j));
  if (last > j) mem.Move(ElementInBlock(d, a.type, j), ElementInBlock(d, a.type, j + 1), size_t(last - j) * size);
  if (a.type == kStringType) {
    // The moved descriptors have new addresses, and Rehome is called for each of them.
    for (uint32_t i = j; i < last; ++i) z.heap.Rehome(ElementInBlock(d, a.type, i));
    // The last place is set to empty without a release: its old string now belongs to the place
    // before it, or was released above when j is last.
    mem.WriteFar(ElementInBlock(d, a.type, last), z.heap.EmptyEntry());
  } else {
    mem.Fill(ElementInBlock(d, a.type, last), 0, size);
  }
}

// With 5 elements, inserting at place 1 moves places 1 to 3 up to 2 to 4, and the old place 4
// falls out. The value is stored only after the shift.
void InsertElement(Engine& e) {
  uint64_t v = e.ops.PopRaw();
  const auto [a, d, j, last] = PopShiftPlace(e);
  Interp& z = e.Z();
  pc::Memory& mem = z.m.Mem();
  if (a.type == kBoolType) {
    for (uint32_t i = last; i > j; --i) WriteBit(mem, d.data, i, ReadBit(mem, d.data, i - 1));
  } else {
    const unsigned size = kArrayElementBytes[a.type];
    if (a.type == kStringType) {
      // A value that is one of the elements about to move (or to fall out) is
      // copied first, so that v is the text it held before the shift.
      const pc::FarPtr source = pc::FarPtr::FromDword(static_cast<uint32_t>(v));
      // Only offsets from place j to the last are affected by the shift; a string below j keeps
      // both its place and its text. Descriptors are 4 bytes, hence the factor.
      if (source.seg == d.data && source.off >= j * 4 && source.off <= last * 4 && !z.heap.IsTemporary(source)) {
        const uint16_t n = z.heap.Length(source);
        const pc::FarPtr copy = z.heap.AllocTempString(n);
        // Both character addresses are asked for after AllocTempString, so they are right even if
        // that call moves strings.
        if (n != 0) z.heap.CopyChars(z.heap.Chars(copy), z.heap.Chars(source), n);
        v = copy.ToDword();
      }
      // The string that falls out is released before the move writes over its descriptor.
      ReleaseString(z, ElementInBlock(d, a.type, last));
    }
    if (last > j) mem.Move(ElementInBlock(d, a.type, j + 1), ElementInBlock(d, a.type, j), size_t(last - j) * size);
    if (a.type == kStringType) {
      for (uint32_t i = j + 1; i <= last; ++i) z.heap.Rehome(ElementInBlock(d, a.type, i));
      // After the move, places j and j + 1 name the same heap entry. Place j is made empty so that
      // the assignment in StoreInBlock does not act on the string that j + 1 now holds.
      mem.WriteFar(ElementInBlock(d, a.type, j), z.heap.EmptyEntry());
    }
  }
  StoreInBlock(z, d, a.type, j, v);
}

// SWAP a(), b(): the descriptors change places; the data stays.
void SwapArrays(Engine& e) {
  ArrayReference b = PopArrayReference(e);
  ArrayReference a = PopArrayReference(e);
  if (a.type != b.type) RaiseError(e.Z(), 30);
  pc::Memory& mem = Mem(e);
  uint8_t x[kArrayDescriptorBytes];
  uint8_t y[kArrayDescriptorBytes];
  mem.ReadBlock(a.descriptor, x, kArrayDescriptorBytes);
  mem.ReadBlock(b.descriptor, y, kArrayDescriptorBytes);
  mem.WriteBlock(a.descriptor, y, kArrayDescriptorBytes);
  mem.WriteBlock(b.descriptor, x, kArrayDescriptorBytes);
}

// Token 381: two boolean elements given by references exchange their bits.
void SwapBoolElements(Engine& e) {
  Reference b = PopReference(e.ops);
  Reference a = PopReference(e.ops);
  pc::Memory& mem = Mem(e);
  const bool va = ((mem.Read8(a.at) >> a.bit) & 1) != 0;
  const bool vb = ((mem.Read8(b.at) >> b.bit) & 1) != 0;
  // Both old bits are known before the first write, and put reads its byte afresh, because the two
  // elements may share one: a copy of the byte taken earlier would undo the first write.
  auto put = [&](Reference r, bool on) {
    const auto mask = static_cast<uint8_t>(1u << r.bit);
    const uint8_t byte = mem.Read8(r.at);
    mem.Write8(r.at, static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask)));
  };
  put(a, vb);
  put(b, va);
}

// Token 1010 (an array argument): the caller's descriptor is copied onto the
// operand stack in two entries, with its reference on top.
void ArrayArgument(Engine& e) {
  const uint64_t ref = e.ops.PopRaw();
  ArrayReference a = ArrayReferenceOfEntry(ref);
  pc::Memory& mem = Mem(e);
  // ArrayParameter pops these in the opposite order: the reference, the high eight bytes, then the
  // low eight.
  e.ops.PushRaw(mem.Read64(a.descriptor));
  e.ops.PushRaw(mem.Read64(a.descriptor + 8));
  e.ops.PushRaw(ref);
}

// Token 1011 (an array parameter; operand: its frame offset): the formal array
// takes over the caller's data for the call; the ArrayParameterFrame gives it
// back at the return.
void ArrayParameter(Engine& e) {
  const uint16_t slot = e.FetchWord();
  ArrayReference formal = PopArrayReference(e);
  const int16_t code = e.ops.PopTypeCode();
  // Type codes 6 to 11 stand for array types 0 to 5, so code 8 matches type 2. The range is tested
  // before the subtraction.
  if (code < 6 || code > 11 || static_cast<unsigned>(code - 6) != formal.type) RaiseError(e.Z(), 41);
  ArrayReference caller = PopArrayReference(e);
  const uint64_t high = e.ops.PopRaw();
  const uint64_t low = e.ops.PopRaw();
  if (caller.type != formal.type) RaiseError(e.Z(), 41);
  // An array passed to itself already has its data, and clearing the caller's descriptor below
  // would wipe the formal one. The test comes after the pops so that the stack is left balanced.
  if (caller.descriptor == formal.descriptor) return;
  pc::Memory& mem = Mem(e);
  pc::FarPtr f = e.control.At(static_cast<uint16_t>(e.control.Top() + slot));
  uint8_t saved[kArrayDescriptorBytes];
  mem.ReadBlock(formal.descriptor, saved, kArrayDescriptorBytes);
  // The frame takes 26 bytes from the slot: the formal descriptor's address at 0, its saved
  // content at 4, the caller's descriptor address at 20 and the marker at 24.
  mem.WriteFar(f, formal.descriptor);
  mem.WriteBlock(f + 4, saved, kArrayDescriptorBytes);
  mem.WriteFar(f + 20, caller.descriptor);
  mem.Write16(f + 24, static_cast<uint16_t>(marker::kArrayParameter));
  mem.Write64(formal.descriptor, low);
  mem.Write64(formal.descriptor + 8, high);
  // Only the formal descriptor may own the data during the call. If the caller's kept it too,
  // erasing both would free the same blocks twice.
  mem.Fill(caller.descriptor, 0, kArrayDescriptorBytes);
}

// A negative reference token means that the type has none and nothing is registered for it.
template <unsigned kType>
void RegisterType(Engine& e, uint16_t read1, uint16_t write1, uint16_t dim1, uint16_t erase, uint16_t dimN,
                  uint16_t readN, uint16_t writeN, uint16_t push, int reference1, int referenceN) {
  e.RegisterToken(read1, &ReadElement<kType, false>);
  e.RegisterToken(write1, &WriteElement<kType, false>);
  e.RegisterToken(dim1, &Dim1<kType>);
  e.RegisterToken(erase, &Erase<kType>);
  e.RegisterToken(dimN, &DimN<kType>);
  e.RegisterToken(readN, &ReadElement<kType, true>);
  e.RegisterToken(writeN, &WriteElement<kType, true>);
  e.RegisterToken(push, &PushArrayReference<kType>);
  if (reference1 >= 0) e.RegisterToken(static_cast<uint16_t>(reference1), &ElementReference<kType, false>);
  if (referenceN >= 0) e.RegisterToken(static_cast<uint16_t>(referenceN), &ElementReference<kType, true>);
}

}  // namespace

// Called with an index that has not been pushed yet, this looks at the instructions that follow
// and carries out a whole store, compare-and-jump or read at once. It returns false before
// anything is taken, so the caller can still push the index and let the instructions run singly.
[[gnu::always_inline]] inline bool LongIndexRun(Engine& e, int32_t index) {
  using namespace index_run;
  uint32_t bytes;
  const uint8_t* p = e.CodeAhead(bytes);
  if (bytes < 6) return false;
  const uint8_t kind = kKinds[WordAt(p)];
  // The store is three words: the constant's token, the write token and the descriptor offset. The
  // constant comes from the token alone, through kSmallValues.
  if (kind != kReadLong1) {
    // a%(i%) = constant
    if (kind < kSmall0 || kind >= kCompare0 || WordAt(p + 2) != kWriteLong1Word) return false;
    uint8_t* h = ElementBytes<1>(e, WordAt(p + 4), static_cast<uint32_t>(index));
    if (h == nullptr) return false;
    const int32_t value = kSmallValues[kind - kSmall0];
    std::memcpy(h, &value, 4);
    e.TakeWords(3);
    e.EndOfStatement();
    return true;
  }
  const uint8_t* h = ElementBytes<1>(e, WordAt(p + 2), static_cast<uint32_t>(index));
  if (h == nullptr) return false;
  int32_t x;
  std::memcpy(&x, h, 4);
  // IF a%(i%) = constant: the comparison and its conditional jump
  if (bytes >= 14) {
    // Compare and jump need seven words: read token and descriptor at 0 and 2, comparison at 4,
    // its 32-bit constant at 6, jump token at 10 and target at 12.
    const uint8_t compare = kKinds[WordAt(p + 4)];
    if (compare >= kCompare0 && compare < kJumpIfFalse && kKinds[WordAt(p + 10)] == kJumpIfFalse) {
      int32_t k;
      std::memcpy(&k, p + 6, 4);
      const uint16_t target = WordAt(p + 12);
      // All seven words are taken before the jump is decided, so when the comparison holds,
      // execution goes on right behind the jump.
      e.TakeWords(7);
      if (!Holds(compare - kCompare0, x, k)) e.JumpToStatement(target);
      return true;
    }
  }
  // The plain read is the only form that adds a stack entry, so only here is room needed.
  if (e.ops.Full()) return false;
  e.ops.PushLong(x);
  e.TakeWords(2);
  return true;
}

void LongIndexRunOrPush(Engine& e, int32_t index) {
  if (!LongIndexRun(e, index)) e.ops.PushLong(index);
}

// The numbers follow the order of RegisterType's parameters and do not always rise: for strings
// dimN is 434, while readN and writeN are 432 and 433.
void RegisterArrayHandlers(Engine& e) {
  // read1 write1 dim1 erase dimN readN writeN push ref1 refN
  RegisterType<0>(e, 356, 357, 358, 359, 384, 385, 386, 462, 376, 387);
  RegisterType<1>(e, 360, 361, 362, 363, 388, 389, 390, 463, 377, 391);
  RegisterType<2>(e, 364, 365, 366, 367, 392, 393, 394, 464, 378, 395);
  RegisterType<3>(e, 368, 369, 370, 371, 396, 397, 398, 465, 379, 399);
  RegisterType<4>(e, 372, 373, 374, 375, 400, 401, 402, 466, 380, 403);
  // Strings: the element read (428, 432) is also its reference.
  RegisterType<5>(e, 428, 429, 430, 431, 434, 432, 433, 467, -1, -1);
  e.RegisterToken(381, &SwapBoolElements);
  e.RegisterToken(532, &ArrayFill);
  e.RegisterToken(533, &DimCount);
  e.RegisterToken(994, &InsertElement);
  e.RegisterToken(995, &DeleteElement);
  e.RegisterToken(1020, &SwapArrays);
  e.RegisterToken(1010, &ArrayArgument);
  e.RegisterToken(1011, &ArrayParameter);
}

}  // namespace zel::engine
