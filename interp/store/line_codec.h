// The stored line text codec: normalized text to StoredLineText (blank runs,
// DFh escapes, three-byte name references) and back to editable text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::store {

class NameTables;

// One name occurrence in the normalized text, as the line checker records it.
struct NamePosition {
  uint16_t position = 0;  // offset of the name's first character (wider than
                          // the checker's byte so that long lines keep their names)
  uint8_t length = 0;    // characters of the name, without its suffix
  uint16_t category = 0;
  uint16_t reference = 0;  // encoded reference (number << category shift)
};

inline constexpr size_t kEditBufferChars = 240;

// The compressed bytes of a line, without the terminating 00h (the compressed
// length is the size of the result).
std::vector<uint8_t> CompressLineText(const std::string& normalized, const std::vector<NamePosition>& names);

// Editable text of stored bytes: 2 x level blanks of indentation (none for a
// level of 0 or below), the characters, the names with their current spelling
// and a type suffix unless the type is the default type of the initial letter.
// The result never exceeds the EditBuffer's 240 characters.
std::string ExpandStoredText(const std::vector<uint8_t>& stored, int level, const NameTables& names);

}  // namespace zel::store
