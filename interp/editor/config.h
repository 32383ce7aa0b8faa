// ZELBASIC's settings and the reader of ZELBASIC.CFG: two-letter keys, one per
// line, a later line overriding an earlier one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zel::editor {

// EditorColours, in order: program text; menu bar, status line, popups and
// dialogs; marked block lines; hot letter in the highlighted menu item; hot
// letter of the other items; the highlighted menu item.
using EditorColours = std::array<uint8_t, 6>;
inline constexpr EditorColours kColourColours = {0x0E, 0x17, 0x0F, 0x0E, 0x1E, 0x07};
inline constexpr EditorColours kMonoColours = {0x0F, 0x70, 0x70, 0x0F, 0x7F, 0x07};
inline constexpr EditorColours kMonoEgaVgaColours = {0x07, 0x07, 0x70, 0x07, 0x01, 0x70};

inline constexpr size_t kConfigLineLimit = 200;  // bytes per read, the terminator included
inline constexpr size_t kProgramNameLimit = 127;

struct Settings {
  bool confirmNewNames = false;    // CN
  bool lowerCaseNames = true;      // LN
  bool noEnhancedKeyboard = false; // KB
  bool printFormFeed = false;      // FF
  bool printLineNumbers = false;   // NU
  bool printPagePause = false;     // PW
  bool tallEditorScreen = false;   // LS
  uint16_t printLineLength = 78;   // LL
  uint16_t printPageLength = 0;    // PL
  std::string defaultProgramName = "NONAME.ZEL";  // NN
  EditorColours editorColours = kColourColours;   // CO
  bool enhancedKeyboard = false;   // decided by DetectEnhancedKeyboard
};

// c - '0' for digits, c - '7' when that is 0..15 (so 'A'..'F', and ':'..'@'
// give 3..9), c - 'W' when that is 0..15 ('a'..'f', and 'W'..'`' give 0..9).
std::optional<uint8_t> HexDigitValue(char c);

// The flag after a key: 1 when the first character after the blanks is '+'.
bool ReadPlusFlag(const std::string& line, size_t keyPos);
// The unsigned 16-bit number after a key (wrapping, no sign); no digits give 0.
uint16_t ReadDecimal(const std::string& line, size_t keyPos);

// Applies one line as read (at most 199 bytes, a CR LF or LF possibly at its end).
void ApplyConfigLine(Settings& s, const std::string& line);

}  // namespace zel::editor
