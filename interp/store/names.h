// The 22 name categories and their NameTables (far blocks of length-prefixed
// names), with the default type of each initial letter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::store {

inline constexpr unsigned kNameCategories = 22;

// Slot shift of each category: a name's encoded reference is its number
// shifted left by it, the byte offset of its slot in its ProgramArea.
inline constexpr std::array<uint8_t, kNameCategories> kCategoryShift = {
    3, 2, 0, 1, 0, 2,  // scalar variables # % ! & | $
    4, 4, 4, 4, 4, 4,  // arrays of these types
    2,                 // procedures
    1,                 // record types
    3, 3, 3, 3, 3,     // record elements (three kinds), record variables, record arrays
    2, 2,              // functions (numeric, string)
    4,                 // labels
};

// Element size of each category's ProgramArea.
inline constexpr std::array<uint8_t, kNameCategories> kAreaElementSize = {
    8, 4, 1, 2, 1, 4, 16, 16, 16, 16, 16, 16, 4, 2, 8, 8, 8, 8, 8, 4, 4, 16,
};

// Type suffix characters of the scalar types 0-5.
inline constexpr std::array<char, 6> kTypeSuffix = {'#', '%', '!', '&', '|', '$'};

// The scalar type whose suffix a name of the category carries: categories 0-5
// themselves, the arrays 6-11 their element type; -1 for the others.
constexpr int CategoryScalarType(unsigned category) {
  if (category < 6) return static_cast<int>(category);
  if (category < 12) return static_cast<int>(category - 6);
  return -1;
}

struct NameTable {
  pc::FarPtr block;    // null while the table is empty
  uint16_t count = 0;  // names in the table
  uint16_t size = 0;   // allocated bytes
};

class NameTables {
 public:
  explicit NameTables(Interp& z) : z_(z) {}

  const NameTable& Table(unsigned category) const { return tables_[category]; }
  uint16_t Count(unsigned category) const { return tables_[category].count; }
  // The characters of name number index, empty when there is none.
  std::string NameText(unsigned category, uint16_t index) const;
  // Appends a name (grown by 16 bytes at a time; -8 through the ErrorTrap when
  // memory runs out) and returns its number.
  uint16_t AppendName(unsigned category, const std::string& name);
  // Frees every table and clears counts and sizes.
  void Clear();
  // Gives a table exactly these bytes (its whole allocation) and count, as a
  // program file holds them; -8 through the ErrorTrap when memory runs out.
  void LoadTable(unsigned category, uint16_t count, const std::vector<uint8_t>& bytes);

  // Default type 0-5 of names without suffix, by initial letter A-Z.
  uint8_t DefaultType(char letter) const;
  void SetDefaultType(char letter, uint8_t type);
  void ClearDefaultTypes() { defaultTypes_.fill(0); }

 private:
  Interp& z_;
  std::array<NameTable, kNameCategories> tables_{};
  std::array<uint8_t, 26> defaultTypes_{};
};

}  // namespace zel::store
