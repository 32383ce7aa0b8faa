// The program file as the editor's start-up and file commands reach it: the
// header that identifies a program file, loading, saving and the ASCII merge.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zel {
class Interp;
}

namespace zel::store {

// "RIR-EROVA MS-DOS" 1Ah 01h 01h 01h; bit 7 of the first byte marks a
// protected file.
inline constexpr std::array<uint8_t, 20> kProgramFileHeader = {
    'R', 'I', 'R', '-', 'E', 'R', 'O', 'V', 'A', ' ', 'M', 'S', '-', 'D', 'O', 'S', 0x1A, 0x01, 0x01, 0x01,
};

// Loads the chosen program file; it becomes the EditorFileName.
void LoadCurrentProgram(Interp& z, const std::string& name);
// Saves the program under the EditorFileName; ProgramChanged is cleared on success.
void SaveCurrentProgram(Interp& z);
// Merges a listing file at the cursor (default extension .LST).
void MergeListFile(Interp& z, const std::string& name);

}  // namespace zel::store
