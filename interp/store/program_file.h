// The ProgramFile: its byte image of the ProgramStore (plain and protected),
// the checked reading of an image, SaveProgram, SaveProtected, LoadProgram with
// the backup of an old file, and the editor's load and save wrappers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/store/names.h"

namespace zel {
class Interp;
}

namespace zel::store {

// "RIR-EROVA MS-DOS" 1Ah 01h 01h 01h; bit 7 of the first byte marks a
// protected file.
inline constexpr std::array<uint8_t, 20> kProgramFileHeader = {
    'R', 'I', 'R', '-', 'E', 'R', 'O', 'V', 'A', ' ', 'M', 'S', '-', 'D', 'O', 'S', 0x1A, 0x01, 0x01, 0x01,
};
inline constexpr uint8_t kProtectedBit = 0x80;
// An old file of at least this many bytes is kept as the .BAK file.
inline constexpr int32_t kBackupMinimumBytes = 100;
// Token numbers 0-1063 are valid in a file; anything above is a damaged record.
inline constexpr uint16_t kHighestFileToken = 1063;

// What a load gives back: 0 success, 1 no file, 2 no program file.
enum LoadResult : uint8_t { kLoaded = 0, kCannotOpen = 1, kNotAProgramFile = 2 };

// One line entry as a file holds it: offsets from the first code and text byte.
struct FileLineEntry {
  uint16_t code = 0;
  uint16_t text = 0;
  uint16_t kind = 1;
};

struct FileBlock {
  bool folded = false;
  uint16_t lines = 0;
  std::vector<uint16_t> code;  // token numbers with their operands
  std::vector<uint8_t> text;
  std::vector<FileLineEntry> entries;  // lines + 1 when lines > 0
};

struct FileNameTable {
  uint16_t count = 0;
  std::vector<uint8_t> bytes;  // the table's whole allocation
};

// A program file read and checked, before anything of it reaches the store.
struct ProgramImage {
  bool protectedFile = false;
  std::array<FileNameTable, kNameCategories> names{};
  std::array<uint8_t, 26> defaultTypes{};
  std::vector<FileBlock> blocks;
};

enum class ImageStatus : uint8_t { kSound, kNotAProgramFile, kDamaged };

// Reads an image and checks everything in it: record tags, counts against
// sizes, name entries within their tables, default types 0-5, the line table
// (ordered offsets inside the parts, kinds 1-4), and every line's code as
// whole tokens 0-1063 with their operands.
ImageStatus ReadProgramImage(const std::vector<uint8_t>& bytes, ProgramImage& out);

// The bytes of the store as a program file; every block up to the last entry
// in use gets its record (a block without memory an empty one).
std::vector<uint8_t> WriteProgramImage(Interp& z, bool protectedFile);

// The name with its extension replaced by BAK.
std::string BackupName(const std::string& name);
// Renames an existing file of at least 100 bytes to its backup name, replacing
// an older backup.
void MakeBackup(Interp& z, const std::string& finalName);

// Saves under the ProgramNameBuffer (extension .ZEL by ForceExtension). True
// when the file was created and every write and the close succeeded.
bool SaveProgram(Interp& z);
// The protected variant (PSAVE); true on success as well.
bool SaveProtected(Interp& z);
// Loads the file named in the ProgramNameBuffer. A file that cannot be opened
// or lacks the header leaves the store as it was; a damaged file empties the
// store and restarts the editor (RestartTrapJump); -8 and 122 while building
// come through the ErrorTrap with LoadInProgress set. A protected file runs at
// once and ends ZELBASIC.
LoadResult LoadProgram(Interp& z);

// The editor's wrappers: the chosen name becomes the EditorFileName and the
// ProgramNameBuffer, the outcome goes to the status line.
void LoadCurrentProgram(Interp& z, const std::string& name);
void SaveCurrentProgram(Interp& z, const std::string& name);
// Saves under the EditorFileName (File Save, Save+Quit).
void SaveCurrentProgram(Interp& z);

}  // namespace zel::store
