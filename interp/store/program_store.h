// The ProgramStore: the block table, the ProgramBlocks with their LineEntry
// tables, text and code parts in DOS memory, the current position, and the
// AreaTable of the program's variable areas.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "interp/store/names.h"

namespace zel {
class Interp;
}

namespace zel::store {

inline constexpr unsigned kBlockTableEntries = 320;
// A block can be inserted only while this entry is empty: at most 317 blocks.
inline constexpr unsigned kLastInsertableEntry = 316;
inline constexpr uint32_t kMaxBlockBytes = 0xFE00;
inline constexpr uint16_t kLineTableOffset = 4;
inline constexpr uint16_t kEmptyBlockBytes = 16;
inline constexpr uint16_t kEmptyBlockAllocation = 32;

enum LineKind : uint8_t { kPlainLine = 1, kOpensStructure = 2, kClosesStructure = 3, kReopensStructure = 4 };

struct BlockEntry {
  pc::FarPtr block;    // segment:0000, null while the block has no memory
  uint16_t alloc = 0;  // allocation in bytes (a multiple of 32); bits 0-3 are flags
  uint16_t lines = 0;

  uint16_t AllocBytes() const { return static_cast<uint16_t>(alloc & 0xFFF0); }
  bool Folded() const { return (alloc & 1) != 0; }
};

// A checked line as the store takes it: its compressed text (without rounding),
// its code (handler words, without the statement-start word), its kind and
// whether it is a PROCEDURE or FUNCTION header.
struct StoredLine {
  std::vector<uint8_t> text;
  std::vector<uint16_t> code;
  uint8_t kind = kPlainLine;
  bool blockHeader = false;
};

class ProgramStore {
 public:
  explicit ProgramStore(Interp& z) : z_(z) {}

  // --- the block table ------------------------------------------------------
  unsigned LastBlockIndex() const { return lastBlock_; }
  const BlockEntry& Entry(unsigned b) const { return table_[b]; }
  uint16_t LineCount() const { return lineCount_; }
  void SetFolded(unsigned b, bool folded);

  // --- the current position (LocateLine) -------------------------------------
  void LocateLine(uint16_t n);
  unsigned CurrentBlock() const { return current_; }
  uint16_t LineInBlock() const { return lineInBlock_; }
  int IndentLevel() const { return indentLevel_; }
  pc::FarPtr CurrentCode() const { return currentCode_; }
  pc::FarPtr CurrentText() const { return currentText_; }
  // The global number of the first line of block b.
  uint16_t FirstLineOfBlock(unsigned b) const;

  // --- reading a block --------------------------------------------------------
  uint16_t CodeSize(unsigned b) const;
  uint16_t TextSize(unsigned b) const;
  uint16_t EntryCodeOffset(unsigned b, unsigned j) const;
  uint16_t EntryTextOffset(unsigned b, unsigned j) const;
  uint8_t EntryKind(unsigned b, unsigned j) const;
  std::vector<uint8_t> LineTextBytes(unsigned b, unsigned j) const;
  std::vector<uint16_t> LineCodeWords(unsigned b, unsigned j) const;

  // --- line operations at the current position --------------------------------
  // Each checks capacity and allocates before it changes anything: a failure
  // (122 or -8 through the ErrorTrap) leaves the store as it was.
  void InsertLine(const StoredLine& line);   // at the append position
  void ReplaceLine(const StoredLine& line);  // the current line
  void DeleteLine();                         // the current line
  void InsertEmptyLine();                    // an empty plain line at the current position

  // --- the editor's view of lines (FetchLine, CommitEditLine) ------------------
  // Line n's editable text: indentation, stored text, names.
  std::string ExpandLineText();
  void FetchLine(uint16_t n);
  void CommitEditLine();

  void ClearProgramStore();
  [[noreturn]] void ClearProgramAndRestart();

  // --- variable areas and the pass before a run --------------------------------
  void ResizeVariableAreas();
  // 0, or the first block's structure error code (its position below).
  int CheckStructure();
  pc::FarPtr structureErrorPosition;
  pc::FarPtr Area(unsigned category) const { return areas_[category]; }
  uint16_t AreaNameCount(unsigned category) const { return areaNameCounts_[category]; }

  // --- the primitives, on the current block ----------------------------------
  void ReserveBlockSpace(uint32_t n);
  void ShrinkBlock();
  void MoveBlockContents(uint16_t from, int32_t n);
  void InsertLineEntries(int n);
  void ResizeLineCode(int n);
  void ResizeLineText(int n);
  void SetLinePointers();
  void MergeWithPreviousBlock();
  // A new empty entry without memory after the current one, made current at
  // line 0 (122 through the ErrorTrap when the table is full).
  void InsertBlock() {
    RequireFreeTableEntry();
    InsertBlockEntry({}, 0);
  }

 private:
  uint16_t R16(unsigned b, uint32_t off) const;
  void W16(unsigned b, uint32_t off, uint16_t v);
  uint32_t UsedBytes(unsigned b) const;
  void LayOutEmptyBlock(pc::FarPtr block);
  void ReserveSpaceIn(unsigned b, uint32_t n);
  void ShrinkBlockIn(unsigned b);
  // A new table entry after the current one, with its memory already laid out;
  // it becomes current at line 0.
  void InsertBlockEntry(pc::FarPtr block, uint16_t alloc);
  void RemoveBlockEntry(unsigned b);
  void RequireFreeTableEntry() const;
  // Moves lines s.. of the current block into the prepared block.
  void SplitBlockInto(pc::FarPtr block, uint16_t alloc);
  pc::FarPtr AllocateBlock(uint32_t bytes, uint16_t& alloc);
  static std::vector<uint8_t> PaddedText(const StoredLine& line);
  std::vector<uint16_t> CodeWithStatementStart(const StoredLine& line) const;
  void WriteLine(const std::vector<uint8_t>& text, const std::vector<uint16_t>& code, uint8_t kind);

  Interp& z_;
  std::array<BlockEntry, kBlockTableEntries> table_{};
  unsigned lastBlock_ = 0;
  uint16_t lineCount_ = 0;
  unsigned current_ = 0;
  uint16_t lineInBlock_ = 0;
  int indentLevel_ = 0;
  pc::FarPtr currentCode_, currentText_;
  std::array<pc::FarPtr, kNameCategories> areas_{};
  std::array<uint16_t, kNameCategories> areaNameCounts_{};
};

}  // namespace zel::store
