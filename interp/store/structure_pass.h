// The structure pass: matches the block statements of one ProgramBlock's code,
// patches their jump targets, local slots and frame sizes in place, fills the
// procedure, function and label tables and links the DATA chain.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::store {

// The texts the editor shows for structure error codes 1-22 (0: none).
inline constexpr std::array<const char*, 23> kStructureMessages = {
    "",
    "IF - ENDIF",
    "IF - ENDIF",
    "SELECT/CASE ?",
    "ENDSELECT ?",
    "FOR - NEXT",
    "FOR - NEXT",
    "DO - LOOP",
    "DO - LOOP",
    "WHILE ?",
    "WEND ?",
    "REPEAT ?",
    "UNTIL ?",
    "EXIT ???",
    "NEXT - FOR",
    "PROCEDURE - RETURN",
    "X",
    "Redefinition",
    "some error",
    "FUNCTION - RETURN",
    "FUNCTION - ENDFUNC",
    "TRY - CATCH",
    "OLD: ON ERROR/RESUME --> TRY/CATCH",
};

// Entries of the StructureStack (8 bytes each in the 8000-byte buffer).
inline constexpr unsigned kStructureStackEntries = 1000;

// Control-stack frame of a FOR loop by variable type (0 '#', 1 '%', 3 '&',
// 4 '|') and form (TO, TO ... STEP, DOWNTO); the engine pushes frames of these
// sizes. The byte loop with STEP keeps a word step and its marker like the
// 16-bit one: 6 bytes.
inline constexpr int16_t kForFrames[6][3] = {
    {10, 18, 10},  // #
    {6, 10, 6},    // %
    {0, 0, 0},     // ! (no FOR)
    {4, 6, 4},     // &
    {4, 6, 4},     // |
    {0, 0, 0},     // $ (no FOR)
};
constexpr int16_t ForFrameSize(unsigned type, unsigned form) { return kForFrames[type][form]; }

// The code reported for an unmatched block token.
int StructureErrorCode(uint16_t token);

namespace detail {
// Global form and local twin of every variable instruction, as ranges.
struct TwinRange {
  uint16_t global;
  uint16_t twin;
  uint16_t count;
};
constexpr TwinRange kTwinRanges[] = {
    {36, 687, 11}, {89, 699, 1},  {158, 701, 45}, {204, 747, 4},  {208, 746, 1},  {213, 782, 5},
    {218, 751, 4}, {222, 787, 5}, {227, 698, 1},  {245, 755, 6},  {257, 761, 18}, {424, 779, 1},
    {425, 780, 1}, {436, 781, 1},
};
constexpr uint16_t kTwinLimit = 792;

constexpr std::array<int16_t, kTwinLimit> BuildTwinTable() {
  std::array<int16_t, kTwinLimit> t{};
  for (const TwinRange& r : kTwinRanges) {
    for (uint16_t i = 0; i < r.count; ++i) {
      t[r.global + i] = static_cast<int16_t>(r.twin + i);
      t[r.twin + i] = static_cast<int16_t>(-(r.global + i));
    }
  }
  return t;
}
constexpr std::array<int16_t, kTwinLimit> kLocalTwinTable = BuildTwinTable();
}  // namespace detail

// The LocalTwinTable entry of a token: its local twin (positive), minus its
// global form when it is itself the twin (negative), 0 when it has none.
constexpr int16_t LocalTwin(uint16_t token) {
  return token < detail::kTwinLimit ? detail::kLocalTwinTable[token] : int16_t{0};
}

class StructurePass {
 public:
  explicit StructurePass(Interp& z) : z_(z) {}

  // The start of a structure check: DATA chain head null, tail at the head.
  void StartRun();
  // Checks and patches one block whose code starts at code and ends with the
  // end-of-code word. 0 when sound, else a structure error code 1-22 with
  // ErrorPosition() set. -8 through the ErrorTrap when its tables cannot be had.
  int CheckProgramStructure(pc::FarPtr code);

  pc::FarPtr ErrorPosition() const { return errorPos_; }
  pc::FarPtr DataChainTail() const { return dataTail_; }
  // Where the data segment keeps the chain head.
  pc::FarPtr DataChainHead() const;

 private:
  struct Fail {
    int code;
  };
  struct Entry {
    uint16_t pos;
    int32_t token;
  };

  uint16_t R(uint16_t off) const;
  void W(uint16_t off, uint16_t v);
  void SetHandler(uint16_t tokenPos, uint16_t token);
  size_t OperandWordsAt(uint16_t token, uint16_t opStart) const;

  // The StructureStack in the shared buffer.
  void Push(uint16_t pos, int32_t token);
  Entry At(unsigned depth) const;  // 0 = top
  void Put(unsigned depth, Entry e);
  Entry Pop();
  unsigned Depth() const { return depth_; }
  uint16_t PopStructure(int32_t expected);
  void PatchExitJumps(uint16_t target);
  [[noreturn]] void FailAt(int code) { throw Fail{code}; }

  // LocalSlotTable access: half 0 is the current body, half 1 the saved copy.
  int16_t LocalSlot(unsigned type, uint16_t index, unsigned half = 0) const;
  void SetLocalSlot(unsigned type, uint16_t index, int16_t slot, unsigned half = 0);
  void AllocateSlotTables();
  void ReleaseSlotTables();
  // Writes the slot of the variable at varOp into slotOp; true when local.
  bool ResolveOne(unsigned type, uint16_t varOp, uint16_t slotOp);
  uint16_t ResolveVariableSlot(uint16_t tokenPos, uint16_t opStart, uint16_t token, unsigned type);
  void SwitchLocalGlobal(uint16_t tokenPos, uint16_t opStart, uint16_t token);

  void Walk();
  void Loops(uint16_t token, uint16_t opStart);
  void ExitIf(uint16_t tokenPos, uint16_t opStart, uint16_t token);
  void Header(uint16_t token, uint16_t opStart, unsigned category);
  pc::FarPtr AreaEntry(unsigned category, uint16_t operand) const;

  Interp& z_;
  uint16_t seg_ = 0;
  uint16_t pos_ = 0;  // the code word being examined
  pc::FarPtr stack_;
  pc::FarPtr ownStack_;  // allocated when the editor's buffer is not there
  unsigned depth_ = 0;
  int16_t localAreaSize_ = 0;
  int16_t loopAdjustment_ = 0;
  int16_t savedLocalAreaSize_ = 0;
  int16_t savedLoopAdjustment_ = 0;
  std::array<pc::FarPtr, 6> slotTables_{};
  std::array<uint16_t, 6> slotCounts_{};
  pc::FarPtr dataTail_;
  pc::FarPtr errorPos_;
};

}  // namespace zel::store
