// Program store operations: locating lines, the block primitives, line insert,
// replace and delete with the block splits and merges they cause, and the
// variable areas. Every operation that can fail checks and allocates first.
#include "interp/store/program_store.h"

#include <algorithm>
#include <initializer_list>

#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "interp/store/structure_pass.h"

namespace zel::store {

namespace {

// Keeps the program as a table of far-memory blocks, each holding two sizes, a table of six-byte
// line entries, the text and last the code. Line operations act at a cursor of block and line,
// which LocateLine can set. An edit reserves room first, then resizes entries, text and code,
// renews the cached line pointers and writes the line. A header line begins a block of its own, so
// edits can split a block or merge it with the one before. Reserving or shrinking drops
// structureValid, and CheckStructure sets it again after a pass without errors.
constexpr uint32_t RoundUp32(uint32_t n) { return (n + 31u) & ~31u; }
constexpr uint16_t U16(int64_t v) { return static_cast<uint16_t>(v); }
constexpr uint32_t EntryOffset(unsigned j) { return kLineTableOffset + 6u * j; }

}  // namespace

// --- reading -------------------------------------------------------------------

uint16_t ProgramStore::R16(unsigned b, uint32_t off) const { return z_.m.Mem().Read16(table_[b].block + off); }
void ProgramStore::W16(unsigned b, uint32_t off, uint16_t v) { z_.m.Mem().Write16(table_[b].block + off, v); }

// A block begins with its code size at offset 0 and its text size at offset 2. An entry's three
// words are code offset, text offset and kind, with the offsets counted from the start of the
// block.
uint16_t ProgramStore::CodeSize(unsigned b) const { return table_[b].block.IsNull() ? 0 : R16(b, 0); }
uint16_t ProgramStore::TextSize(unsigned b) const { return table_[b].block.IsNull() ? 0 : R16(b, 2); }
uint16_t ProgramStore::EntryCodeOffset(unsigned b, unsigned j) const { return R16(b, EntryOffset(j)); }
uint16_t ProgramStore::EntryTextOffset(unsigned b, unsigned j) const { return R16(b, EntryOffset(j) + 2); }
uint8_t ProgramStore::EntryKind(unsigned b, unsigned j) const {
  return static_cast<uint8_t>(R16(b, EntryOffset(j) + 4));
}

uint32_t ProgramStore::UsedBytes(unsigned b) const {
  if (table_[b].block.IsNull()) return 0;
  // The end-of-code word lies right behind these bytes and is not counted, which is why the code
  // that sizes an allocation adds 2.
  return uint32_t(CodeSize(b)) + TextSize(b) + 6u * table_[b].lines + kEmptyBlockBytes;
}

std::vector<uint8_t> ProgramStore::LineTextBytes(unsigned b, unsigned j) const {
  // Entry j + 1 exists for the last line too, since the table carries two entries more than there
  // are lines.
  uint16_t from = EntryTextOffset(b, j);
  uint16_t to = EntryTextOffset(b, j + 1);
  std::vector<uint8_t> out(to > from ? to - from : 0);
  if (!out.empty()) z_.m.Mem().ReadBlock(table_[b].block + from, out.data(), out.size());
  return out;
}

std::vector<uint16_t> ProgramStore::LineCodeWords(unsigned b, unsigned j) const {
  uint16_t from = EntryCodeOffset(b, j);
  uint16_t to = EntryCodeOffset(b, j + 1);
  std::vector<uint16_t> out;
  for (uint32_t off = from; off + 1 < to; off += 2) out.push_back(R16(b, off));
  return out;
}

uint16_t ProgramStore::FirstLineOfBlock(unsigned b) const {
  uint32_t n = 0;
  for (unsigned i = 0; i < b && i <= lastBlock_; ++i) n += table_[i].lines;
  return U16(n);
}

void ProgramStore::SetFolded(unsigned b, bool folded) {
  if (b > lastBlock_) return;
  // Bit 0 of alloc holds the folded mark. Sizes from RoundUp32 are multiples of 32, so their low
  // bits are free; code that stores a new size has to carry the low four bits over, as
  // ReserveSpaceIn does.
  table_[b].alloc = folded ? U16(table_[b].alloc | 1) : U16(table_[b].alloc & ~1u);
}

// --- the current position ----------------------------------------------------------

void ProgramStore::LocateLine(uint16_t n) {
  if (n < lineCount_) {
    unsigned b = 0;
    uint16_t rem = n;
    // Blocks without lines are passed over as well. With blocks of 0, 5 and 3 lines, n = 6 leaves
    // a rest of 6, then 1, and ends at index 1 of the third block. The test n < lineCount_ makes
    // sure the loop stops.
    while (rem >= table_[b].lines) {
      rem = U16(rem - table_[b].lines);
      ++b;
    }
    current_ = b;
    lineInBlock_ = rem;
    SetLinePointers();
    // Indentation is counted from the start of the block over the lines before this one; a line
    // that reopens a structure leaves the level as it is.
    int level = 0;
    for (unsigned j = 0; j < rem; ++j) {
      uint8_t kind = EntryKind(b, j);
      if (kind == kOpensStructure) ++level;
      if (kind == kClosesStructure) --level;
    }
    indentLevel_ = level;
  } else {
    current_ = lastBlock_;
    lineInBlock_ = table_[lastBlock_].lines;
    currentCode_ = currentText_ = pc::FarPtr(table_[lastBlock_].block.seg, 0);
    indentLevel_ = 0;
  }
}

void ProgramStore::SetLinePointers() {
  const BlockEntry& e = table_[current_];
  if (e.block.IsNull()) {
    currentCode_ = currentText_ = {};
    return;
  }
  currentCode_ = pc::FarPtr(e.block.seg, EntryCodeOffset(current_, lineInBlock_));
  currentText_ = pc::FarPtr(e.block.seg, EntryTextOffset(current_, lineInBlock_));
}

// --- block memory -----------------------------------------------------------------

void ProgramStore::LayOutEmptyBlock(pc::FarPtr block) {
  pc::Memory& mem = z_.m.Mem();
  mem.Write16(block, 0);
  mem.Write16(block + 2, 0);
  // Even an empty block has two entries, one that marks the end and one behind it. The loops that
  // run over lines + 2 entries rely on this pair.
  for (unsigned j = 0; j < 2; ++j) {
    mem.Write16(block + EntryOffset(j), kEmptyBlockBytes);
    mem.Write16(block + (EntryOffset(j) + 2), kEmptyBlockBytes);
    mem.Write16(block + (EntryOffset(j) + 4), kPlainLine);
  }
}

pc::FarPtr ProgramStore::AllocateBlock(uint32_t bytes, uint16_t& alloc) {
  uint32_t size = RoundUp32(std::max<uint32_t>(bytes, kEmptyBlockBytes) + 2);
  if (size > kMaxBlockBytes) engine::RaiseError(z_, 122);
  pc::FarPtr block = engine::FarAlloc(z_.m, size);
  if (block.IsNull()) engine::RaiseError(z_, -8);
  LayOutEmptyBlock(block);
  alloc = U16(size);
  return block;
}

void ProgramStore::ReserveSpaceIn(unsigned b, uint32_t n) {
  z_.editor.structureValid = false;
  BlockEntry& e = table_[b];
  if (e.block.IsNull()) {
    pc::FarPtr block;
    z_.life.ResizeFarBlock(block, kEmptyBlockAllocation);
    e.block = block;
    e.alloc = kEmptyBlockAllocation;
    LayOutEmptyBlock(block);
  }
  if (n == 0) return;
  // If the bytes in use and the n wanted come to 70, the end-of-code word makes it 72 and rounding
  // gives 96.
  uint32_t needed = RoundUp32(UsedBytes(b) + n + 2);
  if (e.AllocBytes() >= needed) return;
  if (needed > kMaxBlockBytes) engine::RaiseError(z_, 122);
  pc::FarPtr block = e.block;
  // The resize works on a local copy and the entry is updated only after it returns, so an error
  // raised inside leaves the entry as it was.
  z_.life.ResizeFarBlock(block, U16(needed));
  e.block = block;
  e.alloc = U16(needed | (e.alloc & 0xF));
  if (b == current_) SetLinePointers();
}

void ProgramStore::ReserveBlockSpace(uint32_t n) { ReserveSpaceIn(current_, n); }

void ProgramStore::ShrinkBlockIn(unsigned b) {
  z_.editor.structureValid = false;
  BlockEntry& e = table_[b];
  if (e.block.IsNull()) return;
  uint32_t needed = RoundUp32(UsedBytes(b) + 2);
  if (needed >= e.AllocBytes()) return;
  // Shrinking in place does not fail on DOS; should it, the larger block stays.
  pc::FarPtr block = engine::FarRealloc(z_.m, e.block, needed);
  if (block.IsNull()) return;
  e.block = block;
  e.alloc = U16(needed | (e.alloc & 0xF));
}

void ProgramStore::ShrinkBlock() {
  ShrinkBlockIn(current_);
  SetLinePointers();
}

void ProgramStore::MoveBlockContents(uint16_t from, int32_t n) {
  const BlockEntry& e = table_[current_];
  int32_t alloc = e.AllocBytes();
  pc::FarPtr base = e.block;
  // Opening a gap pushes bytes at the end of the allocation out, so room must be reserved
  // beforehand. With 96 bytes allocated, from = 40 and n = 6, 50 bytes move from 40 to 46; with n
  // = -6, 50 bytes move from 46 to 40.
  if (n > 0) {
    int32_t count = alloc - from - n;
    if (count > 0) z_.m.Mem().Move(base + uint32_t(from + n), base + from, size_t(count));
  } else if (n < 0) {
    int32_t count = alloc - from + n;
    if (count > 0) z_.m.Mem().Move(base + from, base + uint32_t(from - n), size_t(count));
  }
}

void ProgramStore::InsertLineEntries(int n) {
  if (n == 0) return;
  BlockEntry& e = table_[current_];
  unsigned i = lineInBlock_;
  if (n > 0) {
    MoveBlockContents(U16(EntryOffset(i)), 6 * n);
    // After the move the old entry i stands at i + n. The new entries take over its offsets, which
    // makes them lines of zero length until the resizing calls give them room.
    uint16_t code = EntryCodeOffset(current_, i + unsigned(n));
    uint16_t text = EntryTextOffset(current_, i + unsigned(n));
    for (unsigned k = 0; k < unsigned(n); ++k) {
      W16(current_, EntryOffset(i + k), code);
      W16(current_, EntryOffset(i + k) + 2, text);
      W16(current_, EntryOffset(i + k) + 4, kPlainLine);
    }
  } else {
    MoveBlockContents(U16(EntryOffset(i)), 6 * n);
  }
  e.lines = U16(e.lines + n);
  lineCount_ = U16(lineCount_ + n);
  // Text and code lie behind the table, so a change of 6 * n bytes in the table shifts the offsets
  // in every entry, the two closing ones included.
  for (unsigned j = 0; j < unsigned(e.lines) + 2u; ++j) {
    W16(current_, EntryOffset(j), U16(EntryCodeOffset(current_, j) + 6 * n));
    W16(current_, EntryOffset(j) + 2, U16(EntryTextOffset(current_, j) + 6 * n));
  }
}

void ProgramStore::ResizeLineCode(int n) {
  if (n == 0) return;
  const BlockEntry& e = table_[current_];
  unsigned i = lineInBlock_;
  W16(current_, 0, U16(CodeSize(current_) + n));
  // The change is made at the start of the line's code, so the line keeps its own offset and only
  // later entries shift. When a line is replaced, its old bytes are no longer in place and the
  // whole line has to be written again.
  MoveBlockContents(EntryCodeOffset(current_, i), n);
  for (unsigned j = i + 1; j < unsigned(e.lines) + 2u; ++j)
    W16(current_, EntryOffset(j), U16(EntryCodeOffset(current_, j) + n));
}

void ProgramStore::ResizeLineText(int n) {
  if (n == 0) return;
  const BlockEntry& e = table_[current_];
  unsigned i = lineInBlock_;
  W16(current_, 2, U16(TextSize(current_) + n));
  MoveBlockContents(EntryTextOffset(current_, i), n);
  for (unsigned j = i + 1; j < unsigned(e.lines) + 2u; ++j)
    W16(current_, EntryOffset(j) + 2, U16(EntryTextOffset(current_, j) + n));
  // The code lies behind the text, so every code offset moves, that of the current line included.
  for (unsigned j = 0; j < unsigned(e.lines) + 2u; ++j)
    W16(current_, EntryOffset(j), U16(EntryCodeOffset(current_, j) + n));
}

// --- the block table ---------------------------------------------------------------

void ProgramStore::RequireFreeTableEntry() const {
  if (lastBlock_ >= kLastInsertableEntry) engine::RaiseError(z_, 122);
}

void ProgramStore::InsertBlockEntry(pc::FarPtr block, uint16_t alloc) {
  // The copy runs from the back so that no entry is overwritten before it has moved up. The new
  // entry starts with 0 lines and the line pointers are null, so the caller has to fill in both.
  for (unsigned b = lastBlock_; b > current_; --b) table_[b + 1] = table_[b];
  ++lastBlock_;
  table_[current_ + 1] = BlockEntry{block, alloc, 0};
  ++current_;
  lineInBlock_ = 0;
  currentCode_ = currentText_ = {};
}

void ProgramStore::RemoveBlockEntry(unsigned b) {
  for (unsigned i = b; i < lastBlock_; ++i) table_[i] = table_[i + 1];
  table_[lastBlock_] = BlockEntry{};
  --lastBlock_;
  if (current_ > b) --current_;
}

void ProgramStore::MergeWithPreviousBlock() {
  if (lineInBlock_ != 0 || current_ == 0) return;
  pc::Memory& mem = z_.m.Mem();
  unsigned b = current_;
  unsigned p = b - 1;
  pc::FarPtr from = table_[b].block;
  uint16_t n = table_[b].lines;
  uint16_t textBytes = TextSize(b);
  uint16_t codeBytes = CodeSize(b);
  uint16_t textStart = U16(kEmptyBlockBytes + 6u * n);
  uint16_t codeStart = U16(textStart + textBytes);

  current_ = p;
  lineInBlock_ = table_[p].lines;
  uint16_t e = lineInBlock_;
  ReserveBlockSpace(uint32_t(textBytes) + codeBytes + 6u * n);
  InsertLineEntries(n);
  ResizeLineText(textBytes);
  ResizeLineCode(codeBytes);
  pc::FarPtr to = table_[p].block;
  // The gap offsets are read only after all three resizing calls, since those shift them.
  uint16_t textGap = EntryTextOffset(p, e);
  uint16_t codeGap = EntryCodeOffset(p, e);
  if (!from.IsNull()) {
    mem.Move(to + textGap, from + textStart, textBytes);
    mem.Move(to + codeGap, from + codeStart, codeBytes);
    // Copying n + 2 entries overwrites the previous block's closing pair, so the merged table ends
    // with the pair of the block that joins it. A code offset of 120 with codeStart 100 and
    // codeGap 300 becomes 320.
    for (unsigned k = 0; k < unsigned(n) + 2u; ++k) {
      uint16_t code = mem.Read16(from + EntryOffset(k));
      uint16_t text = mem.Read16(from + (EntryOffset(k) + 2));
      uint16_t kind = mem.Read16(from + (EntryOffset(k) + 4));
      W16(p, EntryOffset(e + k), U16(code - codeStart + codeGap));
      W16(p, EntryOffset(e + k) + 2, U16(text - textStart + textGap));
      W16(p, EntryOffset(e + k) + 4, kind);
    }
  }
  // InsertLineEntries added n to the line count, but these lines have only changed blocks.
  lineCount_ = U16(lineCount_ - n);
  engine::FarFree(z_.m, from);
  RemoveBlockEntry(b);
  SetLinePointers();
}

void ProgramStore::SplitBlockInto(pc::FarPtr block, uint16_t alloc) {
  pc::Memory& mem = z_.m.Mem();
  unsigned b = current_;
  uint16_t s = lineInBlock_;
  uint16_t lines = table_[b].lines;
  uint16_t n2 = U16(lines - s);
  uint16_t ts = EntryTextOffset(b, s), cs = EntryCodeOffset(b, s);
  uint16_t t2 = U16(EntryTextOffset(b, lines) - ts);
  uint16_t c2 = U16(EntryCodeOffset(b, lines) - cs);
  uint16_t newText = U16(kEmptyBlockBytes + 6u * n2);
  uint16_t newCode = U16(newText + t2);
  // The tail is copied into the new block before the old one is cut, because the cutting shifts
  // the bytes and entries it is read from.
  mem.Write16(block, c2);
  mem.Write16(block + 2, t2);
  for (unsigned k = 0; k < unsigned(n2) + 2u; ++k) {
    unsigned j = s + k;
    mem.Write16(block + EntryOffset(k), U16(EntryCodeOffset(b, j) - cs + newCode));
    mem.Write16(block + (EntryOffset(k) + 2), U16(EntryTextOffset(b, j) - ts + newText));
    mem.Write16(block + (EntryOffset(k) + 4), R16(b, EntryOffset(j) + 4));
  }
  mem.Move(block + newText, table_[b].block + ts, t2);
  mem.Move(block + newCode, table_[b].block + cs, c2);

  ResizeLineText(-int(t2));
  ResizeLineCode(-int(c2));
  // The entries go last: until then entry s still marks where the tail's text and code begin.
  // Offsets of the removed lines have no meaning in between, but their entries disappear here.
  InsertLineEntries(-int(n2));
  lineCount_ = U16(lineCount_ + n2);
  // Shrinking works on current_, so it has to come before InsertBlockEntry moves the cursor to the
  // new block.
  ShrinkBlock();
  InsertBlockEntry(block, alloc);
  table_[current_].lines = n2;
  SetLinePointers();
}

// --- lines -----------------------------------------------------------------------------

std::vector<uint8_t> ProgramStore::PaddedText(const StoredLine& line) {
  // Text is kept at an even length so that the code behind it starts at an even offset: 5 bytes
  // are stored as 6.
  std::vector<uint8_t> text = line.text;
  // The padding byte is the terminator the compressed text ends with.
  if (text.size() % 2) text.push_back(0);
  return text;
}

std::vector<uint16_t> ProgramStore::CodeWithStatementStart(const StoredLine& line) const {
  std::vector<uint16_t> code;
  if (line.code.empty()) return code;
  code.push_back(z_.engine.HandlerWordOfToken(engine::kStatementStartToken));
  code.insert(code.end(), line.code.begin(), line.code.end());
  return code;
}

void ProgramStore::WriteLine(const std::vector<uint8_t>& text, const std::vector<uint16_t>& code, uint8_t kind) {
  pc::Memory& mem = z_.m.Mem();
  mem.WriteBlock(currentText_, text.data(), text.size());
  for (size_t k = 0; k < code.size(); ++k) mem.Write16(currentCode_ + uint32_t(2 * k), code[k]);
  W16(current_, EntryOffset(lineInBlock_) + 4, kind);
}

void ProgramStore::InsertLine(const StoredLine& line) {
  std::vector<uint8_t> text = PaddedText(line);
  std::vector<uint16_t> code = CodeWithStatementStart(line);
  uint32_t codeBytes = 2u * uint32_t(code.size());
  uint32_t need = uint32_t(text.size()) + codeBytes + 6u;
  if (line.blockHeader) {
    // The new block gets its memory before the table changes.
    RequireFreeTableEntry();
    uint16_t alloc = 0;
    // The size asked for equals what ReserveBlockSpace works out below for the still empty block,
    // so that call finds enough room and raises nothing after the table has changed.
    pc::FarPtr block = AllocateBlock(kEmptyBlockBytes + need, alloc);
    InsertBlockEntry(block, alloc);
  }
  ReserveBlockSpace(need);
  InsertLineEntries(1);
  ResizeLineText(int(text.size()));
  ResizeLineCode(int(codeBytes));
  SetLinePointers();
  WriteLine(text, code, line.kind);
}

void ProgramStore::ReplaceLine(const StoredLine& line) {
  std::vector<uint8_t> text = PaddedText(line);
  std::vector<uint16_t> code = CodeWithStatementStart(line);
  unsigned b = current_;
  uint16_t i = lineInBlock_;
  uint16_t lines = table_[b].lines;
  int oldText = EntryTextOffset(b, i + 1u) - EntryTextOffset(b, i);
  int oldCode = EntryCodeOffset(b, i + 1u) - EntryCodeOffset(b, i);
  int dText = int(text.size()) - oldText;
  int dCode = int(2 * code.size()) - oldCode;
  bool merge = !line.blockHeader && i == 0 && b != 0;
  // A header on the first line of the main program opens a block of its own
  // too, as it does when it is the first line typed: block 0 stays the main
  // program and every header begins a block.
  bool split = line.blockHeader && (i != 0 || b == 0);

  if (split) RequireFreeTableEntry();
  uint16_t oldAlloc = table_[b].alloc;
  // The whole new size is reserved, not just the difference; ShrinkBlock gives the surplus back.
  ReserveBlockSpace(uint32_t(text.size()) + 2u * uint32_t(code.size()));
  pc::FarPtr splitBlock;
  uint16_t splitAlloc = 0;
  try {
    if (split) {
      // The sizes are those after the replacement, the tail's present length plus the change. A
      // tail of 60 text bytes whose first line grows from 10 to 14 needs 64.
      uint32_t n2 = uint32_t(lines - i);
      uint32_t t2 = uint32_t(EntryTextOffset(b, lines) - EntryTextOffset(b, i) + dText);
      uint32_t c2 = uint32_t(EntryCodeOffset(b, lines) - EntryCodeOffset(b, i) + dCode);
      splitBlock = AllocateBlock(kEmptyBlockBytes + 6u * n2 + t2 + c2, splitAlloc);
    }
    if (merge) {
      uint32_t t = uint32_t(TextSize(b) + dText);
      uint32_t c = uint32_t(CodeSize(b) + dCode);
      ReserveSpaceIn(b - 1, t + c + 6u * lines);
    }
  } catch (const ErrorTrapJump&) {
    // Give the block its old allocation back (a shrink, which cannot fail).
    if (table_[b].alloc != oldAlloc) {
      pc::FarPtr block = engine::FarRealloc(z_.m, table_[b].block, oldAlloc & 0xFFF0);
      if (!block.IsNull()) {
        table_[b].block = block;
        table_[b].alloc = oldAlloc;
      }
    }
    SetLinePointers();
    // Up to this point allocations may have changed but no line has, so the program reads as
    // before when the error goes on to the caller.
    throw;
  }
  ResizeLineCode(dCode);
  ResizeLineText(dText);
  // ShrinkBlock also renews the line pointers, which WriteLine needs after the two resizes.
  ShrinkBlock();
  WriteLine(text, code, line.kind);
  // Merging and splitting copy the line along with its block, so they come after it has been
  // written.
  if (merge) MergeWithPreviousBlock();
  if (split) SplitBlockInto(splitBlock, splitAlloc);
}

void ProgramStore::DeleteLine() {
  unsigned b = current_;
  uint16_t i = lineInBlock_;
  if (i >= table_[b].lines) return;
  int text = EntryTextOffset(b, i + 1u) - EntryTextOffset(b, i);
  int code = EntryCodeOffset(b, i + 1u) - EntryCodeOffset(b, i);
  bool merge = i == 0 && b != 0;
  if (merge) {
    // The rest of the block joins the previous one: room for it first.
    uint32_t rest = uint32_t(TextSize(b) - text) + uint32_t(CodeSize(b) - code) + 6u * (table_[b].lines - 1u);
    ReserveSpaceIn(b - 1, rest);
  }
  // Text and code go before the entry, because their start is read from entry i; once that is
  // removed, i names the next line.
  ResizeLineText(-text);
  ResizeLineCode(-code);
  InsertLineEntries(-1);
  ShrinkBlock();
  if (merge) MergeWithPreviousBlock();
}

void ProgramStore::InsertEmptyLine() {
  // An empty line placed before the first line of a later block goes to the end of the block in
  // front, so that the header line stays first in its own block.
  if (lineInBlock_ == 0 && current_ != 0) {
    --current_;
    lineInBlock_ = table_[current_].lines;
  }
  ReserveBlockSpace(6);
  InsertLineEntries(1);
  W16(current_, EntryOffset(lineInBlock_) + 4, kPlainLine);
  SetLinePointers();
}

// --- clearing and the variable areas ----------------------------------------------------

void ProgramStore::ClearProgramStore() {
  for (unsigned b = 0; b <= lastBlock_; ++b) engine::FarFree(z_.m, table_[b].block);
  table_.fill(BlockEntry{});
  z_.names.ClearDefaultTypes();
  z_.engine.ClearVariables();
  // The names have to be cleared before ResizeVariableAreas, which sizes the areas by the name
  // counts.
  z_.names.Clear();
  ResizeVariableAreas();
  lastBlock_ = 0;
  current_ = 0;
  lineInBlock_ = 0;
  lineCount_ = 0;
  indentLevel_ = 0;
  z_.editor.currentLine = 0;
  z_.editor.topLine = 0;
  currentCode_ = currentText_ = {};
}

void ProgramStore::ClearProgramAndRestart() {
  ClearProgramStore();
  throw RestartTrapJump{};
}

void ProgramStore::ResizeVariableAreas() {
  pc::Memory& mem = z_.m.Mem();
  for (unsigned c = 0; c < kNameCategories; ++c) {
    uint32_t element = kAreaElementSize[c];
    uint32_t newSize = uint32_t(z_.names.Count(c)) * element;
    uint32_t oldSize = uint32_t(areaNameCounts_[c]) * element;
    pc::FarPtr fresh;
    if (newSize != 0) {
      if (newSize > 0x10000u) engine::RaiseError(z_, -8);
      fresh = engine::FarAlloc(z_.m, newSize);
      if (fresh.IsNull()) engine::RaiseError(z_, -8);
      // When a category grows from 3 to 5 names, the first three elements are copied over the
      // zeros and the last two stay zero.
      mem.Fill(fresh, 0, newSize);
      if (!areas_[c].IsNull()) mem.Move(fresh, areas_[c], std::min(oldSize, newSize));
    }
    engine::FarFree(z_.m, areas_[c]);
    areas_[c] = fresh;
    areaNameCounts_[c] = z_.names.Count(c);
  }
  z_.engine.AreasMoved();
  // The string descriptors moved with their area: new ones get the empty
  // string, moved ones take their heap entries' back-pointers along.
  pc::FarPtr strings = areas_[5];
  for (uint32_t k = 0; k < areaNameCounts_[5]; ++k) {
    pc::FarPtr slot = strings + 4u * k;
    if (mem.Read32(slot) == 0) {
      mem.WriteFar(slot, z_.heap.EmptyEntry());
    } else {
      z_.heap.Rehome(slot);
    }
  }
}

int ProgramStore::CheckStructure() {
  ResizeVariableAreas();
  for (unsigned c : {12u, 19u, 20u, 21u}) {
    if (!areas_[c].IsNull()) z_.m.Mem().Fill(areas_[c], 0, size_t(areaNameCounts_[c]) * kAreaElementSize[c]);
  }
  StructurePass pass(z_);
  pass.StartRun();
  structureErrorPosition = {};
  if (table_[0].block.IsNull() || CodeSize(0) == 0) return 0;
  for (unsigned b = 0; b <= lastBlock_; ++b) {
    if (table_[b].block.IsNull()) continue;
    // UsedBytes is the offset just behind the code, where the allocation keeps two bytes free. The
    // word is written in all blocks before the pass starts on the first.
    uint32_t end = UsedBytes(b);
    W16(b, end, z_.engine.HandlerWordOfToken(engine::kEndOfCodeToken));
  }
  for (unsigned b = 0; b <= lastBlock_; ++b) {
    if (table_[b].block.IsNull() || CodeSize(b) == 0) continue;
    int code = pass.CheckProgramStructure(pc::FarPtr(table_[b].block.seg, EntryCodeOffset(b, 0)));
    if (code != 0) {
      structureErrorPosition = pass.ErrorPosition();
      return code;
    }
  }
  z_.editor.structureValid = true;
  return 0;
}

}  // namespace zel::store
